#pragma once

#include <QHash>
#include <QString>

// Which tables changed since their list last loaded them: editors mark a table changed
// when they save, a list marks it refreshed when it reloads and reloads itself when it
// is shown while its table is marked changed. Names match without regard to case; a
// name never marked counts as not changed.
class TStatusIntf
{
public:
    void MarkChanged(const QString &table);
    void MarkRefreshed(const QString &table);
    bool IsChanged(const QString &table) const;

private:
    QHash<QString, bool> m_changed; // by case-folded name
};
