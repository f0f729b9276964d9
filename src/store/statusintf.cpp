#include "store/statusintf.h"

void TStatusIntf::MarkChanged(const QString &table)
{
    m_changed.insert(table.toCaseFolded(), true);
}

void TStatusIntf::MarkRefreshed(const QString &table)
{
    m_changed.insert(table.toCaseFolded(), false);
}

bool TStatusIntf::IsChanged(const QString &table) const
{
    return m_changed.value(table.toCaseFolded(), false);
}
