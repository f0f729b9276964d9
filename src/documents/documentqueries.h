#pragma once

#include <QDate>
#include <QString>

// What each document list and query page asks the service for: the table (or joined view)
// it reads, how its condition is made, its order and the column its totals add up.
struct TDocumentQuery
{
    QString table{};       // "goodsbatch", "finadetail", "[querydetail]", "[goodsnumchange]"
    QString kindTerm{};    // "RepType=%1 and " with the page's kind in place of %1; may be empty
    QString dateColumn{};  // the column the date range applies to
    QString nameColumn{};  // the column the name box filters on; empty: the page has none
    QString order{};       // sent as "orderby" when not empty
    QString amountField{}; // the column of the total line and the footer sum
    // The to-date of a range on a creation time is sent as the next day, so the whole last
    // day is included.
    bool toDateIsNextDay = false;

    // The condition for the kind, the range and the name box's text (trimmed; empty: no
    // name filter). Dates in the fixed form, the name quoted so that it stays one value.
    QString condition(int kind, const QDate &from, const QDate &to, const QString &name = {}) const;
};

TDocumentQuery BatchListQuery();
TDocumentQuery FinaDetailListQuery();
TDocumentQuery QueryBatchQuery();
TDocumentQuery QueryDetailQuery();
TDocumentQuery QueryFinaDetailQuery();
TDocumentQuery GoodsNumChangeQuery();
