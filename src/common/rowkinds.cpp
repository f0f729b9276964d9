/*
 * Turns the coded bill kinds, bill states and history actions into names, stock and debt
 * directions and return links, all read from one static table of the four bill kinds. An unknown
 * kind falls back to the sale bill's name and direction, and NotDeletedSql builds the filter for
 * rows not flagged deleted.
 */
#include "common/rowkinds.h"

using namespace Qt::StringLiterals;

const TBillKindInfo *BillKindInfo(int kind)
{
    static const TBillKindInfo kinds[] = {
        {PurchaseBill, u"采购"_s, u"商品采购单"_s, u"CG"_s, +1, 0},
        {SaleBill, u"销售"_s, u"商品销售单"_s, u"XS"_s, -1, 0},
        {PurchaseReturn, u"采购退货"_s, u"采购退货单"_s, u"CT"_s, -1, PurchaseBill},
        {SaleReturn, u"销售退货"_s, u"销售退货单"_s, u"XT"_s, +1, SaleBill},
    };
    for (const TBillKindInfo &info : kinds)
        if (info.kind == kind)
            return &info;
    return nullptr;
}

int ReturnKindOf(int kind)
{
    // Scans each kind for one whose returnOf names this kind: SaleBill (2) gives SaleReturn (4),
    // and a return gives 0.
    for (int k = PurchaseBill; k <= SaleReturn; ++k)
        if (const TBillKindInfo *info = BillKindInfo(k); info && info->returnOf == kind)
            return k;
    return 0;
}

int BillTradeKind(int kind)
{
    const TBillKindInfo *info = BillKindInfo(kind);
    // A return maps to the bill it takes back (PurchaseReturn 3 gives PurchaseBill 1); any other
    // number comes back as given.
    return info && info->returnOf ? info->returnOf : kind;
}

QString BillStateName(int state)
{
    switch (state) {
    case BillApproved:
        return u"已审核"_s;
    case BillVoided:
        return u"已作废"_s;
    default:
        return u"未审核"_s;
    }
}

QString HistoryActionName(int action)
{
    switch (action) {
    case HistoryCreated:
        return u"新增"_s;
    case HistoryDeleted:
        return u"删除"_s;
    case HistoryStateChanged:
        return u"状态"_s;
    default:
        return u"修改"_s;
    }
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
    // With alias "a" this gives "a.changeflag <> 3".
    return u"%1 <> %2"_s.arg(column).arg(int(ChangeFlag::Deleted));
}

int BillDebtDirection(int kind)
{
    // goods out are owed for by the partner, goods in by the shop
    return -BillStockDirection(kind);
}
