#pragma once

#include "importing/importtable.h"
#include "importing/tableimportwriter.h"
#include "masterdata/masterlistform.h"

class TDataGrid;

// The import of the goods, customer and account lists: one row writer set up with the
// family's values, the list's grid columns as the import grid's columns, and the dialog.

// The writer's values for a family: its table, name, pinyin and number fields, the opening
// balance read as a number and dated on the day of the import, "goodsnumtime" set to 0 for
// goods.
TImportTableRules ImportRulesOf(const TMasterFamily &family);

// The list's grid columns as the family imports them: the balance column (余额) fills the
// opening balance, which the service owns the balance from.
QList<TImportColumn> FamilyImportColumns(const TMasterFamily &family, const TDataGrid &grid);

// The grid's columns in the order shown, with their field names and titles.
QList<TImportColumn> GridImportColumns(const TDataGrid &grid);

// The lists' import: "导入管理" for the list, its rows written and uploaded with the
// family's rules, the progress in the main window's status pane, the list reloaded when
// the dialog closes and again when the service has stored the rows.
TListImportHandler MasterListImportHandler();
