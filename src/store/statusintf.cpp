/*
 * Keeps a changed flag and a change count for each table, both keyed by case-folded name.
 * MarkRefreshed clears the flag but never lowers the count.
 */
#include "store/statusintf.h"

void TStatusIntf::MarkChanged(const QString &table)
{
    const QString name = table.toCaseFolded();
    m_changed.insert(name, true);
    ++m_changes[name];
}

void TStatusIntf::MarkRefreshed(const QString &table)
{
    m_changed.insert(table.toCaseFolded(), false);
}

bool TStatusIntf::IsChanged(const QString &table) const
{
    return m_changed.value(table.toCaseFolded(), false);
}

quint64 TStatusIntf::ChangeCount(const QString &table) const
{
    return m_changes.value(table.toCaseFolded(), 0);
}
