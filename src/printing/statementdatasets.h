#pragma once

#include "printing/reportdata.h"

class TMemTable;

// What the statement template (key "dzd", 对账单) is given: its header as dataset "表" (one
// row: the partner, the range, the side, the balances at the start and the end) and its
// rows as dataset "明细", with the aliases template authors see.

QString StatementTemplateKey();

// The header's fields, for the page that fills it.
namespace StatementHeader {
inline const QString CustNo = QStringLiteral("custno");
inline const QString CustName = QStringLiteral("custname");
inline const QString FromDate = QStringLiteral("fromdate");
inline const QString ToDate = QStringLiteral("todate");
inline const QString Side = QStringLiteral("side"); // "应收" or "应付"
inline const QString Opening = QStringLiteral("opening");
inline const QString Closing = QStringLiteral("closing");
inline const QString PrintDate = QStringLiteral("printdate");
} // namespace StatementHeader

// An empty one-row-to-be table with the header's fields.
void SetStatementHeaderFields(TMemTable &header);

QList<TReportDataset> StatementDatasets(const TMemTable &header, const TMemTable &rows);
QList<QPair<QString, QStringList>> StatementDatasetAliases();
