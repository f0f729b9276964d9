#pragma once

#include "printing/reportdata.h"

class TMemTable;
struct TPreparedReport;

// What bill templates are given: the header as dataset "表" (one row) and the lines as
// dataset "商品", with the aliases template authors see, and the functions szzf (amount in
// capitals) and szzf2 (capital digits of the amount in cents).

// The template key of a bill kind: "sj1" for purchase bills, "sj2" for sale bills, "sj3" and
// "sj4" for their returns.
QString BillTemplateKey(int billKind);
// The title of a printed bill of that kind: "商品采购单", "采购退货单", ...
QString BillTitle(int billKind);

QList<TReportDataset> BillDatasets(const TMemTable &header, const TMemTable &lines);
// The datasets' names with the aliases offered to template authors, for the designer.
QList<QPair<QString, QStringList>> BillDatasetAliases();
TReportFunctions BillReportFunctions();
// What the designer's picker offers: the built-in functions and the bill functions.
QStringList BillDesignerFunctions();

// A voided bill prints as it was, with "已作废" in large red letters across every page.
bool IsVoidedBill(const TMemTable &header);
void MarkVoided(TPreparedReport &report);
