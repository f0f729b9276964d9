#pragma once

#include "common/memtable.h"
#include "common/rowkinds.h"
#include "grid/datagrid.h"

#include <QList>
#include <QString>

// The in-memory fields of the documents' rows, as the editors hold them: the bill header
// (goodsbatch), the bill line (goodsdetail) and the finance entry (finadetail). Text sizes
// are those of the rows the service stores; bookkeeping fields are hidden.

QList<TFieldDef> BillHeaderFields();
QList<TFieldDef> BillLineFields();
// The caption of what was paid with a bill of the kind (goodsbatch.payamt): "本次收款" on the
// customer's bills (sales and their returns), "本次付款" on the supplier's.
QString BillPaidCaption(int kind);
QList<TFieldDef> FinaDetailFields();

// The columns of the bill line grid, left to right: caption, width in pixels at 96 dpi,
// whether shown before the user changes the layout, whether read-only.
QList<TGridColumn> BillLineColumns();

// The numeric line fields a user types into, in the order their handlers are treated.
QStringList LineInputFields();
