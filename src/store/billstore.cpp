/*
 * Two queries the bill pages run on the local database: one marks a bill's goods lines deleted,
 * and one reads a goods row's stock quantity.
 */
#include "store/billstore.h"

#include "common/rowkinds.h"
#include "store/dataintf.h"

using namespace Qt::StringLiterals;

int MarkBillLinesDeleted(TDataIntf &data, const QString &batchId)
{
    // The ExecSql result is returned as the line count.
    return data.ExecSql(u"update goodsdetail set changeflag=?, updatetime=0 where batchid=?"_s,
                        {int(ChangeFlag::Deleted), batchId});
}

std::optional<double> LocalStockOnHand(const TDataIntf &data, const QString &goodsId)
{
    QSqlQuery query = data.Select(
        u"select goodsnum from goodsinfo where id=? and "_s + NotDeletedSql(), {goodsId});
    if (!query.next()) {
        CheckRowsEnded(query);
        return std::nullopt;
    }
    // A row whose goodsnum is NULL gives nothing rather than zero.
    if (query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toDouble();
}
