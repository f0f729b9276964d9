#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What a list's chart shows: the list's source on the service, its bill kind, its date range,
// its condition beyond the kind and the range (in the service's condition grammar) and its
// 过滤 rows.
struct TChartAsk
{
    QString source{}; // "goodsbatch", "[querydetail]", "finadetail"
    int kind = 0;     // the bill kind (TBillKind); 0 for finance entries
    QDate from{};
    QDate to{};
    QString condition{};
    QJsonArray filter{}; // the list's 过滤 rows as the list sends them

    bool finance() const;
    // "销售", "采购退货", "收支"
    QString subject() const;
};

// How the service groups the amounts.
enum class TChartGrouping
{
    Day,
    Month,
    Goods,
    Partner,
};

// The groupings a source offers, first the one a range starts with.
QList<TChartGrouping> ChartGroupings(const TChartAsk &ask);
// By day for a range of a month or less, otherwise by month.
TChartGrouping StartingGrouping(const TChartAsk &ask);
// "day", "month", "goods", "customer": the grouping's name on the wire.
QString GroupingKey(TChartGrouping grouping);
// "按日", "按月", "商品前10名", "客户前10名" (a purchase's partners "供应商前10名").
QString GroupingCaption(TChartGrouping grouping, const TChartAsk &ask);

// One named row of values, one value a category.
struct TChartSeries
{
    QString name;
    QList<double> values;
};

// A chart as it is drawn: categories along one axis, bars of one or more series, lines
// over the same categories (the period before), laid across when `across` (a top list,
// its first category on top).
struct TChartFigures
{
    QString title{};
    QStringList categories{};
    QList<TChartSeries> bars{};
    QList<TChartSeries> lines{};
    bool across = false;
    QString note{}; // what a person should know beside the bars (returns, the period before)
};

// The figures of a "getchart" reply's envelope; nothing when it holds no rows array.
std::optional<TChartFigures> ReadChartFigures(const TChartAsk &ask, TChartGrouping grouping,
                                              const QJsonObject &reply);
