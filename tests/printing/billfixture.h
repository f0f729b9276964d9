#pragma once

#include "common/memtable.h"

#include <QDate>
#include <memory>

// A bill as the bill editor holds it: the header table (one row) and the line table with
// the editor's fields, blank filler lines included.
struct TBillLine
{
    QString goodsno;
    QString goodsname;
    QString goodsspeci;
    QString goodsunit;
    double goodsnum = 0;
    double goodsprice = 0;
};

struct TBillFixture
{
    std::unique_ptr<TMemTable> header = std::make_unique<TMemTable>();
    std::unique_ptr<TMemTable> lines = std::make_unique<TMemTable>();

    // A bill of `kind` with `goods` lines and blank lines up to `rows` in all; the header's
    // total and capitals follow the lines.
    static TBillFixture Make(int kind, const QList<TBillLine> &goods, int rows = 6,
                             QDate date = QDate(2026, 3, 5));
    // Two lines: 1234.56 (3 × 411.52) and 7 (2 × 3.5).
    static TBillFixture TwoLines(int kind = 1);
};
