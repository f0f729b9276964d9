#pragma once

#include "common/memtable.h"
#include "common/wiretables.h"

#include <QList>
#include <QStringList>
#include <QStringView>

// The client's in-memory fields of the shared tables: each field takes its kind, size and
// caption from the table vocabulary, so that an editor holds what the service stores.

// The field of a column: texts keep their size (GBK bytes here, characters on the service:
// never more than the service takes); whole numbers take the narrowest kind their codes fit;
// money is a currency field; the caption is the column's label. Shown, editable.
TFieldDef WireField(const TWireColumn &column);

// The fields of these columns of a table, in the order given (names must exist).
QList<TFieldDef> WireFields(QStringView table, const QStringList &columns);

// The table's bookkeeping fields, hidden: createdate, changeflag, updatetime, id, unitid (the
// order in which the editors have always held them).
QList<TFieldDef> WireBookkeepingFields(QStringView table);

// The columns that hold purchase prices and costs (goodspricein, goodscost): a user who may
// not see costs is never shown them, in any grid, editor, print or export.
const QStringList &CostFields();
// Whether the program withholds the cost fields from the person logged in: set at each login,
// read by every grid, editor and print made from then on.
void WithholdCosts(bool withhold);
bool CostsWithheld();
// A field not to be shown to the person logged in (a cost field while costs are withheld).
bool IsWithheldField(QStringView field);
