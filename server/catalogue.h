#pragma once

#include "common/wiretables.h"

#include <QList>
#include <QString>

// The service stores the unit's tables as the shared vocabulary describes them: a column's
// kind decides its SQL type, how a value is read from a request row and how it is written
// into a reply row.
using TColumnKind = TWireKind;
using TColumnDef = TWireColumn;
using TTableDef = TWireTable;

// The unit's tables as the service holds them. Names are the client's names.
class TCatalogue
{
public:
    static const QList<TTableDef> &tables() { return WireTables(); }
    // Exact, lower-case names only: a request names a table as the client does.
    static const TTableDef *table(const QString &name);
};
