/*
 * Turns a chart request and the service's reply into figures to draw: a title, categories, bar and
 * line series and a note. Finance has no goods or partner grouping, and short ranges start by day.
 * Goods and partner groupings give one horizontal series of amounts. Day and month groupings give
 * this period's bars with the previous period as lines, and finance shows income and expense.
 */
#include "charts/chartfigures.h"

#include "common/rowkinds.h"

#include <QJsonArray>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int DaysOfAMonth = 31;

QString dayText(const QDate &day)
{
    return day.toString(u"yyyy-MM-dd"_s);
}

QString moneyText(double amount)
{
    return QString::number(amount, 'f', 2);
}

// A day's key "2026-03-01" as "03-01" when the range stays within one year; a month as it is.
QString categoryOf(const QString &key, bool oneYear)
{
    // A month key such as 2026-03 is 7 long and stays whole. Over several years, days keep their
    // year so that equal dates of different years stay apart.
    return oneYear && key.size() == 10 ? key.mid(5) : key;
}

QList<double> valuesOf(const QJsonArray &rows, const QString &member)
{
    QList<double> values;
    values.reserve(rows.size());
    for (const QJsonValue &row : rows)
        values.append(row[member].toDouble());
    return values;
}

} // namespace

bool TChartAsk::finance() const
{
    return source == u"finadetail"_s;
}

QString TChartAsk::subject() const
{
    return finance() ? u"收支"_s : BillKindName(kind);
}

QList<TChartGrouping> ChartGroupings(const TChartAsk &ask)
{
    // Example: a 10-day range gives Day, Month, Goods, Partner; a 60-day one gives Month, Day,
    // Goods, Partner after the swap.
    QList<TChartGrouping> list{TChartGrouping::Day, TChartGrouping::Month};
    if (!ask.finance())
        list << TChartGrouping::Goods << TChartGrouping::Partner;
    if (StartingGrouping(ask) == TChartGrouping::Month)
        std::swap(list[0], list[1]);
    return list;
}

TChartGrouping StartingGrouping(const TChartAsk &ask)
{
    // March 1 to March 31 is 30 days and starts by day; March 1 to April 1 is 31 and starts by
    // month.
    return ask.from.daysTo(ask.to) < DaysOfAMonth ? TChartGrouping::Day : TChartGrouping::Month;
}

QString GroupingKey(TChartGrouping grouping)
{
    switch (grouping) {
    case TChartGrouping::Day:
        return u"day"_s;
    case TChartGrouping::Month:
        return u"month"_s;
    case TChartGrouping::Goods:
        return u"goods"_s;
    case TChartGrouping::Partner:
        return u"customer"_s;
    }
    return {};
}

QString GroupingCaption(TChartGrouping grouping, const TChartAsk &ask)
{
    switch (grouping) {
    case TChartGrouping::Day:
        return u"按日"_s;
    case TChartGrouping::Month:
        return u"按月"_s;
    case TChartGrouping::Goods:
        return u"商品前10名"_s;
    case TChartGrouping::Partner:
        // the partners of purchases and their returns are suppliers
        return BillTradeKind(ask.kind) == PurchaseBill ? u"供应商前10名"_s : u"客户前10名"_s;
    }
    return {};
}

std::optional<TChartFigures> ReadChartFigures(const TChartAsk &ask, TChartGrouping grouping,
                                              const QJsonObject &reply)
{
    const QJsonValue data = reply.value(u"data"_s);
    // Without an array under data there is nothing to draw, and the caller gets no figures.
    if (!data.isArray())
        return std::nullopt;
    const QJsonArray rows = data.toArray();
    TChartFigures figures;
    figures.title = u"%1（%2）  %3 至 %4"_s.arg(ask.subject(), GroupingCaption(grouping, ask),
                                                dayText(ask.from), dayText(ask.to));

    if (grouping == TChartGrouping::Goods || grouping == TChartGrouping::Partner) {
        // across: the largest on top, where a category axis ends
        figures.across = true;
        TChartSeries amounts{u"%1金额"_s.arg(ask.subject()), {}};
        // Walking backwards makes the reply's first row the last category.
        for (qsizetype at = rows.size() - 1; at >= 0; --at) {
            figures.categories.append(rows[at][u"name"_s].toString());
            amounts.values.append(rows[at][u"amount"_s].toDouble());
        }
        figures.bars.append(amounts);
        // A kind that has a return kind gets a note that its amounts are net of those returns.
        if (ReturnKindOf(ask.kind) != 0)
            figures.note = u"金额已扣除%1。"_s.arg(BillKindName(ReturnKindOf(ask.kind)));
        return figures;
    }

    const bool oneYear = ask.from.year() == ask.to.year();
    for (const QJsonValue &row : rows)
        figures.categories.append(categoryOf(row[u"key"_s].toString(), oneYear));
    const QString before = u"%1 至 %2"_s.arg(reply.value(u"previousfrom"_s).toString(),
                                             reply.value(u"previousto"_s).toString());
    if (ask.finance()) {
        figures.bars = {{u"收入"_s, valuesOf(rows, u"income"_s)},
                        {u"支出"_s, valuesOf(rows, u"expense"_s)}};
        figures.lines = {{u"上期收入"_s, valuesOf(rows, u"previncome"_s)},
                         {u"上期支出"_s, valuesOf(rows, u"prevexpense"_s)}};
        figures.note = u"上期：%1。"_s.arg(before);
        return figures;
    }
    const int returnKind = ReturnKindOf(ask.kind);
    figures.bars = {{returnKind ? u"%1净额"_s.arg(ask.subject()) : u"%1金额"_s.arg(ask.subject()),
                     valuesOf(rows, u"amount"_s)}};
    figures.lines = {{u"上期"_s, valuesOf(rows, u"previous"_s)}};
    figures.note = u"上期：%1。"_s.arg(before);
    if (returnKind) {
        const double returns = reply.value(u"returns"_s).toDouble();
        // Prepended so the net formula comes before the previous period. The returns total is
        // shown with two decimals, 1234.5 as 1234.50.
        figures.note.prepend(u"净额 = %1 − %2（本期%2 %3 元）；"_s.arg(
            ask.subject(), BillKindName(returnKind), moneyText(returns)));
    }
    return figures;
}
