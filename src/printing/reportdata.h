#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

class TMemTable;

// A dataset a template can use: an in-memory table under a name, with the aliases template
// authors see. A field is found by its alias first, then by its own name (hidden fields are
// reachable only that way); a cost withheld from the person (IsWithheldField) is never found.
// Rows are the rows the table's filter shows, in table order.
struct TReportDataset
{
    QString name;                           // "表", "商品"
    const TMemTable *table = nullptr;       // not owned; must outlive the preparation
    QList<QPair<QString, QString>> aliases; // field name → alias, in the order offered
    QStringList hidden;                     // fields not offered to template authors

    // The field number for an alias or a field name, -1 when there is none.
    int fieldFor(const QString &aliasOrName) const;
};

// Application functions templates may call (szzf, szzf2), by name without regard to case.
class TReportFunctions
{
public:
    using Function = std::function<QVariant(const QVariantList &args)>;

    struct Entry
    {
        QString name;
        QString declaration; // "function szzf(num: Double): String;"
        QString category;
        QString description;
        Function function;
    };

    void add(Entry entry);
    // nullptr when no function has that name.
    const Entry *find(const QString &name) const;
    const QList<Entry> &entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
};
