#include "common/rowkinds.h"

using namespace Qt::StringLiterals;

const TBillKindInfo *BillKindInfo(int kind)
{
    static const TBillKindInfo kinds[] = {
        {PurchaseBill, u"采购"_s, u"商品采购单"_s, u"CG"_s, +1},
        {SaleBill, u"销售"_s, u"商品销售单"_s, u"XS"_s, -1},
    };
    for (const TBillKindInfo &info : kinds)
        if (info.kind == kind)
            return &info;
    return nullptr;
}

QString BillKindName(int kind)
{
    const TBillKindInfo *info = BillKindInfo(kind);
    return info ? info->name : BillKindInfo(SaleBill)->name;
}

int BillStockDirection(int kind)
{
    const TBillKindInfo *info = BillKindInfo(kind);
    return info ? info->stockDirection : BillKindInfo(SaleBill)->stockDirection;
}

QString NotDeletedSql(QStringView alias)
{
    const QString column = alias.isEmpty() ? u"changeflag"_s : alias.toString() + u".changeflag"_s;
    return u"%1 <> %2"_s.arg(column).arg(int(ChangeFlag::Deleted));
}
