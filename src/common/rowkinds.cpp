#include "common/rowkinds.h"

using namespace Qt::StringLiterals;

QString BillKindName(int kind)
{
    return kind == PurchaseBill ? u"采购"_s : u"销售"_s;
}

int BillStockDirection(int kind)
{
    return kind == PurchaseBill ? 1 : -1;
}
