#include "sync/localcosts.h"

#include "store/dataintf.h"

using namespace Qt::StringLiterals;

namespace {

// the cursor of a download from the start (an empty id, not a null one: the column takes none)
TDataIntf::TDownloadCursor fromTheStart()
{
    return {.updatetime = 0, .maxid = u""_s};
}

// the mark's row among the download cursors: updatetime 1 while the copy holds no costs
const QString ClearedMark = u"~costscleared"_s;

} // namespace

bool LocalCostsCleared(const TDataIntf &store)
{
    return store.ReadDownloadCursor(ClearedMark).updatetime != 0;
}

bool FitLocalCostsToUser(TDataIntf &store, bool seesCost)
{
    if (!seesCost) {
        TStoreTransaction tx(store);
        store.ExecSql(u"update goodsinfo set goodspricein=null, goodscost=null "
                      "where goodspricein is not null or goodscost is not null"_s);
        store.ExecSql(u"update goodsdetail set goodscost=null where goodscost is not null"_s);
        store.SaveDownloadCursor(ClearedMark, {.updatetime = 1, .maxid = u""_s});
        tx.commit();
        return false;
    }
    if (!LocalCostsCleared(store))
        return false;
    // the goods rows came without their costs: bring every row again, stock and cost with it
    TStoreTransaction tx(store);
    for (const QString &name : {u"goodsinfo"_s, u"goodsnum"_s})
        store.SaveDownloadCursor(name, fromTheStart());
    store.SaveDownloadCursor(ClearedMark, fromTheStart());
    tx.commit();
    return true;
}
