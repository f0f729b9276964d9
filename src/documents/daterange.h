#pragma once

#include <QDate>
#include <QList>
#include <QString>

// The date range menu of the document lists and query pages.
struct TDateRangeEntry
{
    int tag = 0;     // 1 today ... 10 everything
    QString caption; // "今天", "昨天", ...
    bool separatorAfter = false;
};

struct TDateRange
{
    QDate from;
    QDate to;
};

// The ten entries in menu order, with the separators after "前天" and "最近30天".
QList<TDateRangeEntry> DateRangeEntries();

// The range an entry stands for, counted from `today`; weeks start on Monday, "全部" is
// 2000-01-01 to 2050-12-30. An unknown tag gives today to today.
TDateRange DateRangeOf(int tag, const QDate &today);
