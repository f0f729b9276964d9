#pragma once

#include "documents/documentqueries.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The margin (毛利) as the page asks for it and shows it. The service sums the sale bills and
// sale returns of a range (a return taken off) by one grouping; each row names its group and
// carries the five figures below.

// One grouping: what the service calls it, the page's caption for it, and the columns that
// name a row of it (the first one carries "合计" in the footer).
struct TMarginGrouping
{
    QString by;      // "bill", "goods", "customer", "day", "month"
    QString caption; // "按单据", …
    QStringList keyFields;
};

const QList<TMarginGrouping> &MarginGroupings();
// The grouping the service calls `by`; the first (by bill) for an unknown one.
const TMarginGrouping &MarginGrouping(const QString &by);
// Every column that names a row of some grouping, each once, in the page's order.
QStringList MarginKeyFields();
// "quantity", "sales", "cost", "margin", "rate".
const QStringList &MarginFigures();

// The condition a margin request carries for the goods and customer chosen (empty ids: no
// condition of that kind); empty when neither is chosen.
QString MarginCondition(const QString &goodsId, const QString &custId);

// The margin rate of a total as the service gives it: margin as a percentage of sales, two
// decimals, 0 without sales.
double MarginRate(double margin, double sales);

// The help line of the margin page: how line costs are taken.
QString MarginCostRule();

// The to-date box and the total line: what the page's total line sums.
TDocumentQuery MarginQuery();
