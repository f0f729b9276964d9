/*
 * Copies the current row of one TMemTable into another by column name, for every shared column or
 * only a listed subset. Both entry points pass a name filter to one template. The template first
 * pairs the columns, then writes them while a guard holds the target's hooks off for exactly those
 * columns.
 */
#include "common/copyfields.h"

#include "common/memtable.h"

namespace {

// Copies the target fields that `wanted` accepts and the source also has.
template <typename Wanted>
bool copyMatching(TMemTable &target, const TMemTable &source, Wanted wanted)
{
    if (!target.isEditing() || target.currentRow() < 0 || source.currentRow() < 0)
        return false;
    QStringList copied;
    QList<QPair<int, int>> pairs; // target field, source field
    for (int field = 0; field < target.fieldCount(); ++field) {
        const QString name = target.fieldDef(field).name;
        const int from = source.fieldIndex(name);
        if (from < 0 || !wanted(name))
            continue;
        copied.append(name);
        pairs.append({field, from});
    }
    THookGuard detached(target, copied, FieldHooks);
    bool all = true;
    for (const auto &[field, from] : pairs)
        all = target.setValue(field, source.value(from)) && all;
    return all;
}

} // namespace

bool CopyFields(TMemTable &target, const TMemTable &source)
{
    return copyMatching(target, source, [](const QString &) { return true; });
}

bool CopyListedFields(TMemTable &target, const TMemTable &source, const QString &names)
{
    QStringList listed = names.split(u',', Qt::SkipEmptyParts);
    for (QString &name : listed)
        name = name.trimmed();
    return copyMatching(target, source, [&listed](const QString &name) {
        return listed.contains(name, Qt::CaseInsensitive);
    });
}
