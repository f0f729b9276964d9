#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class TMemTable;

// What a list's total line adds up: what went in, what went out, and the net.
struct TListSums
{
    double in = 0;
    double out = 0; // a positive number: how much went out
    double net() const { return in - out; }
};

// How a list's total line and its footer add up its rows. A list that holds both directions
// (income and expense, stock in and out) never adds them together: every row counts signed,
// and the total line shows what went in, what went out and the net.
struct TListTotals
{
    // The hidden column in which a list keeps each row's sign (+1, -1) once its rows are
    // loaded, so that the kind column may show its caption instead of its code.
    static inline const QString SignField = QStringLiteral("rowsign");

    QString field{};      // the column added up
    bool money = true;    // two decimals and "元"; otherwise a quantity
    QString inCaption{};  // both directions: the captions of in, out and the net;
    QString outCaption{}; // none: the list holds one direction, shown as "合计金额"
    QString netCaption{};
    // The kind column and the kind whose rows go out (count negative); without a kind column
    // the added column carries its sign itself (a stock movement's quantity).
    QString kindField{};
    int outKind = 0;

    bool bothDirections() const { return !inCaption.isEmpty(); }
    // +1 or -1: how a row of this kind counts.
    int signOfKind(const QVariant &kind) const;
    // Fills SignField of every row from its kind (before the kind is turned into a caption).
    void markSigns(TMemTable &rows) const;
    // The sums of the rows, each row's value times its sign (SignField; +1 without it).
    TListSums sums(const TMemTable &rows) const;
    // The total line: "合计金额：55.00元", or in, out and net of a list of both directions.
    QString text(const TListSums &sums) const;
    // A number as the total line and the footer show it: money with two decimals.
    QString number(double value) const;
};

// What each document list and query page asks the service for: the table (or joined view)
// it reads, how its condition is made, its order and the column its totals add up.
struct TDocumentQuery
{
    QString table{};      // "goodsbatch", "finadetail", "[querydetail]", "[goodsnumchange]"
    QString kindTerm{};   // "RepType=%1 and " with the page's kind in place of %1; may be empty
    QString dateColumn{}; // the column the date range applies to
    QString nameColumn{}; // the column the name box filters on; empty: the page has none
    // The column of the rows' state (TBillState), shown and chosen on the page; empty: the
    // rows have none.
    QString stateColumn{};
    QString order{};      // sent as "orderby" when not empty
    TListTotals totals{}; // what the total line and the footer sum add up
    // The to-date of a range on a creation time is sent as the next day, so the whole last
    // day is included.
    bool toDateIsNextDay = false;
    // The source the service sums for the page's chart ("图表"); empty: the page has none.
    QString chartSource{};

    // The condition for the kind, the range, the name box's text (trimmed; empty: no name
    // filter) and the state chosen (AnyState: every state). Dates in the fixed form, the name
    // quoted so that it stays one value.
    static constexpr int AnyState = -1;
    QString condition(int kind, const QDate &from, const QDate &to, const QString &name = {},
                      int state = AnyState) const;
    // The terms of the name box and the state chosen alone (the chart takes the kind and the
    // range apart); empty when neither filters.
    QString filterCondition(const QString &name = {}, int state = AnyState) const;
};

TDocumentQuery BatchListQuery();
TDocumentQuery FinaDetailListQuery();
// The finance entries that name a partner (payments), of the page's pay type.
TDocumentQuery PaymentListQuery();
TDocumentQuery QueryBatchQuery();
TDocumentQuery QueryDetailQuery();
TDocumentQuery QueryFinaDetailQuery();
TDocumentQuery GoodsNumChangeQuery();
// The pages of money owed, whose rows come from an operation of their own: what their total
// line and footer add up.
TDocumentQuery StatementQuery();
TDocumentQuery DebtsQuery();
