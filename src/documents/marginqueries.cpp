/*
 * Fixed data and small calculations of the margin page: the five groupings with their naming
 * columns, the union of those columns, the figure names, the goods/customer condition, the rate
 * and the cost-rule text. The lists are function-local statics, so the references returned stay
 * valid.
 */
#include "documents/marginqueries.h"

#include "service/conditiontext.h"

#include <cmath>

using namespace Qt::StringLiterals;

const QList<TMarginGrouping> &MarginGroupings()
{
    static const QList<TMarginGrouping> all{
        {u"bill"_s, u"按单据"_s, {u"busidate"_s, u"batchno"_s, u"reptype"_s, u"custname"_s}},
        {u"goods"_s, u"按商品"_s, {u"goodsno"_s, u"goodsname"_s}},
        {u"customer"_s, u"按客户"_s, {u"custname"_s}},
        {u"day"_s, u"按日"_s, {u"day"_s}},
        {u"month"_s, u"按月"_s, {u"month"_s}},
    };
    return all;
}

const TMarginGrouping &MarginGrouping(const QString &by)
{
    for (const TMarginGrouping &grouping : MarginGroupings())
        if (grouping.by == by)
            return grouping;
    // An unknown or empty name falls back to the bill grouping, so a caller always gets a
    // grouping.
    return MarginGroupings().constFirst();
}

QStringList MarginKeyFields()
{
    QStringList fields;
    for (const TMarginGrouping &grouping : MarginGroupings())
        for (const QString &field : grouping.keyFields)
            if (!fields.contains(field))
                fields.append(field);
    return fields;
}

const QStringList &MarginFigures()
{
    static const QStringList figures{u"quantity"_s, u"sales"_s, u"cost"_s, u"margin"_s, u"rate"_s};
    return figures;
}

QString MarginCondition(const QString &goodsId, const QString &custId)
{
    QStringList terms;
    if (!goodsId.isEmpty())
        terms << u"b.goodsid = %1"_s.arg(ConditionText(goodsId));
    if (!custId.isEmpty())
        terms << u"a.custid = %1"_s.arg(ConditionText(custId));
    return terms.join(u" and "_s);
}

double MarginRate(double margin, double sales)
{
    // Example: margin 25 and sales 80 give 3125 hundredths, so 31.25; sales of 0.004 count as none
    // and give 0.
    return std::abs(sales) < 0.005 ? 0.0 : std::round(margin / sales * 10000.0) / 100.0;
}

QString MarginCostRule()
{
    return u"成本按单据过账时的移动平均成本计，补录以前日期的单据不会改变之后单据的成本。"_s;
}

TDocumentQuery MarginQuery()
{
    return {.totals = {.field = u"margin"_s}};
}
