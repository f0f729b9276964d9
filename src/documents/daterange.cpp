/*
 * Maps a date-range menu tag to its first and last day, both inclusive, counted back from the
 * given day.
 */
#include "documents/daterange.h"

using namespace Qt::StringLiterals;

QList<TDateRangeEntry> DateRangeEntries()
{
    return {{1, u"今天"_s, false},    {2, u"昨天"_s, false},    {3, u"前天"_s, true},
            {4, u"最近3天"_s, false}, {5, u"最近7天"_s, false}, {6, u"最近30天"_s, true},
            {7, u"本周"_s, false},    {8, u"本月"_s, false},    {9, u"本年"_s, false},
            {10, u"全部"_s, false}};
}

TDateRange DateRangeOf(int tag, const QDate &today)
{
    switch (tag) {
    case 2:
        return {today.addDays(-1), today.addDays(-1)};
    case 3:
        return {today.addDays(-2), today.addDays(-2)};
    case 4:
        // Three days including today, so two back through today; tags 5 and 6 follow the same rule
        // with 6 and 29 days back.
        return {today.addDays(-2), today};
    case 5:
        return {today.addDays(-6), today};
    case 6:
        return {today.addDays(-29), today};
    case 7:
        // dayOfWeek runs from 1 for Monday to 7 for Sunday, so on a Wednesday (3) the range starts
        // two days back, on the Monday.
        return {today.addDays(1 - today.dayOfWeek()), today};
    case 8:
        return {QDate(today.year(), today.month(), 1), today};
    case 9:
        return {QDate(today.year(), 1, 1), today};
    case 10:
        return {QDate(2000, 1, 1), QDate(2050, 12, 30)};
    default:
        return {today, today};
    }
}
