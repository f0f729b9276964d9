#pragma once

#include "common/memtable.h"

#include <QStringList>

// Gives the table one field of the default kind per name: the rows a test fills by hand when
// only the names matter. False when the table refuses the fields.
inline bool MakePlainTable(TMemTable &table, const QStringList &names)
{
    QList<TFieldDef> defs;
    for (const QString &name : names) {
        TFieldDef def;
        def.name = name;
        defs.append(def);
    }
    return table.setFieldDefs(defs);
}
