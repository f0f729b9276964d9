#pragma once

#include <QHash>
#include <QString>

// Which tables changed since their list last loaded them: editors mark a table changed
// when they save, a list marks it refreshed when it reloads and reloads itself when it
// is shown while its table is marked changed. Names match without regard to case; a
// name never marked counts as not changed.
//
// Several lists can show one table (purchases and sales, income and expense): the change
// count tells each list on its own whether the table changed since it last loaded, so that
// the first of them to reload does not hide the change from the others.
class TStatusIntf
{
public:
    void MarkChanged(const QString &table);
    void MarkRefreshed(const QString &table);
    bool IsChanged(const QString &table) const;
    // How often the table was marked changed so far.
    quint64 ChangeCount(const QString &table) const;

private:
    QHash<QString, bool> m_changed;    // by case-folded name
    QHash<QString, quint64> m_changes; // by case-folded name
};
