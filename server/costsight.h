#pragma once

#include "common/rowkinds.h"

#include <QString>

// What a user who sees no costs (userinfo.hidecost) is never sent: the goods' purchase
// price and cost, a line's and a movement's unit cost, and the bills of the purchase kinds
// (their prices are purchase prices). Lists, downloads, replies and the margin all ask here.
namespace CostSight {

inline bool conceals(const QString &table, const QString &column)
{
    if (column == u"goodscost")
        return table == u"goodsinfo" || table == u"goodsdetail" || table == u"goodsnumlog";
    return table == u"goodsinfo" && column == u"goodspricein";
}

inline bool isPurchaseKind(int reptype)
{
    return reptype == PurchaseBill || reptype == PurchaseReturn;
}

// The condition on a bill kind column that keeps the kinds such a user sees.
inline QString shownKindsSql(const QString &column)
{
    return QStringLiteral("%1 IN (%2, %3)").arg(column).arg(int(SaleBill)).arg(int(SaleReturn));
}

inline QString purchaseRefusal()
{
    return QStringLiteral("您的账号不能查看进价和成本，不能操作采购单和采购退货单！");
}

} // namespace CostSight
