// Synchronisation of the client's local tables: download in parts, upload of changed rows.
#include "common/rowkinds.h"
#include "common/wirelimits.h"
#include "server/costsight.h"
#include "server/jsonout.h"
#include "server/operations.h"
#include "server/rows.h"
#include "server/service.h"
#include "server/store.h"
#include "server/unitwrite.h"

#include <QJsonArray>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QStringList DownloadTables{u"goodsinfo"_s,   u"custinfo"_s,  u"finainfo"_s,
                                 u"syscfg"_s,      u"imageinfo"_s, u"goodsbatch"_s,
                                 u"goodsdetail"_s, u"finadetail"_s};
const QStringList UploadTables{u"goodsinfo"_s, u"custinfo"_s, u"finainfo"_s, u"syscfg"_s,
                               u"imageinfo"_s};

qint64 readStamp(const QJsonValue &value)
{
    const double number = value.toDouble();
    bool ok = !value.isDouble() || std::abs(number) <= double(TValueBounds::MaxWhole);
    const qint64 stamp = value.isDouble() ? qint64(ok ? number : 0)
                                          : value.toString(u"0"_s).trimmed().toLongLong(&ok);
    if (!ok || stamp < 0)
        throw TRefusal(u"同步参数错误！"_s);
    return stamp;
}

} // namespace

TReply opDownload(TCall &call)
{
    const QString table = call.text(u"table"_s);
    const qint64 after = readStamp(call.request.body.value(u"updatetime"_s));
    const QString afterId = call.text(u"id"_s).left(40);
    const int part = call.core.options().partSize;
    const bool stock = table == u"goodsnum"_s;
    if (!stock && !DownloadTables.contains(table))
        throw TRefusal(u"不能同步表[%1]！"_s.arg(table.left(40)));
    const TTableDef &def = *TCatalogue::table(stock ? u"goodsinfo"_s : table);
    // Stock rows carry no updatetime, so they cannot move the client's goods cursor.
    const QString stampColumn = stock ? u"goodsnumtime"_s : u"updatetime"_s;
    // The cost comes with the stock that moves it; a user who sees no costs gets neither
    // the cost columns nor the bills of the purchase kinds.
    const bool hideCost = call.session.hidesCost;
    const QString columns =
        stock ? u"id, goodsnum, goodsnumtime, changeflag, goodscost"_s : TRows::selectList(def);
    QString filter = stock ? u" AND "_s + NotDeletedSql() : QString();
    if (hideCost && table == u"goodsbatch"_s)
        filter += u" AND "_s + CostSight::shownKindsSql(u"reptype"_s);
    else if (hideCost && table == u"goodsdetail"_s)
        filter += u" AND EXISTS (SELECT 1 FROM goodsbatch h WHERE h.unitid = goodsdetail.unitid "
                  "AND h.id = goodsdetail.batchid AND "_s +
                  CostSight::shownKindsSql(u"h.reptype"_s) + u")"_s;
    // The members of each row: name as written, kind and column in the statement.
    struct TMember
    {
        QByteArray key;
        TColumnKind kind;
        int index;
    };
    QList<TMember> members;
    if (stock) {
        members = {{TJsonRows::key(u"id"_s), TColumnKind::Text, 0},
                   {TJsonRows::key(u"goodsnum"_s), TColumnKind::Double, 1},
                   {TJsonRows::key(u"goodsnumtime"_s), TColumnKind::Integer, 2},
                   {TJsonRows::key(u"changeflag"_s), TColumnKind::Integer, 3}};
        if (!hideCost)
            members.append({TJsonRows::key(u"goodscost"_s), TColumnKind::Double, 4});
    } else {
        for (int i = 0; i < def.columns.size(); ++i) {
            const TColumnDef &c = def.columns.at(i);
            if (c.name != u"userpwd"_s && !(hideCost && CostSight::conceals(def.name, c.name)))
                members.append({TJsonRows::key(c.name), c.kind, i});
        }
    }
    TSqlRows q(
        call.core.store().connection(),
        u"SELECT %1 FROM %2 WHERE unitid = ? AND (%3 > ? OR (%3 = ? AND id > ?))%4 ORDER BY %3, id LIMIT ?"_s
            .arg(columns, def.name, stampColumn, filter),
        {call.session.unitid, after, after, afterId, qlonglong(part + 1)});
    TJsonRows rows;
    bool more = false;
    while (q.next()) {
        if (rows.rows() == part) {
            more = true;
            break;
        }
        rows.beginRow();
        for (const TMember &m : std::as_const(members))
            rows.member(m.key, m.kind, q, m.index);
        rows.endRow();
    }
    TReply reply(TReply::Style::Direct);
    reply.set(u"more"_s, more).setRaw(u"data"_s, rows.finish());
    return reply;
}

TReply opUpload(TCall &call)
{
    call.requireWriter();
    const QString table = call.text(u"table"_s);
    if (!UploadTables.contains(table))
        throw TRefusal(u"不能上传表[%1]！"_s.arg(table.left(40)));
    const QJsonArray rows = call.request.body.value(u"data"_s).toArray();
    if (rows.size() > WireLimits::MaxRowsPerSave)
        throw TRefusal(u"一次上传的数据太多！"_s);
    QList<QJsonObject> objects;
    for (const QJsonValue &row : rows)
        objects.append(row.toObject());
    QJsonArray ids;
    qint64 stamp = 0;
    call.core.store().write([&] {
        TTransaction tx(call.core.store(), TTransaction::Mode::Write);
        TUnitWrite write(tx, call.session.unitid);
        write.setWriter(call.session.userid, call.session.username, call.session.computer);
        write.setHidesCost(call.session.hidesCost);
        write.preload(*TCatalogue::table(table), rowIds(objects));
        for (const QJsonValue &row : rows) {
            if (!row.isObject())
                throw TRefusal(u"数据格式错误！"_s);
            ids.append(
                write.save(*TCatalogue::table(table), row.toObject()).value(u"id"_s).toString());
        }
        write.finish();
        tx.commit();
        stamp = write.stamp();
    });
    TReply reply(TReply::Style::Direct);
    reply.set(u"updatetime"_s, stamp).set(u"data"_s, ids);
    return reply;
}
