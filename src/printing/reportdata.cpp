/*
 * Finds a template's field names in a dataset's table, and keeps the application functions
 * templates may call, matched by name in any case.
 */
#include "printing/reportdata.h"

#include "common/memtable.h"
#include "common/wirefields.h"

int TReportDataset::fieldFor(const QString &aliasOrName) const
{
    if (!table)
        return -1;
    // a cost the person may not see prints as nothing, whatever the template names
    for (const auto &[field, alias] : aliases) {
        if (alias == aliasOrName)
            return IsWithheldField(field) ? -1 : table->fieldIndex(field);
    }
    return IsWithheldField(aliasOrName) ? -1 : table->fieldIndex(aliasOrName);
}

void TReportFunctions::add(Entry entry)
{
    // A name already present in any case is replaced where it stands, so adding "SZZF" after
    // "szzf" leaves one entry at the first position.
    for (Entry &existing : m_entries) {
        if (existing.name.compare(entry.name, Qt::CaseInsensitive) == 0) {
            existing = std::move(entry);
            return;
        }
    }
    m_entries.append(std::move(entry));
}

const TReportFunctions::Entry *TReportFunctions::find(const QString &name) const
{
    for (const Entry &entry : m_entries) {
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}
