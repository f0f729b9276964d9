#include "server/stock.h"

#include "server/numbering.h"
#include "server/rowjson.h"
#include "server/store.h"

#include <QDateTime>
#include <QMap>
#include <algorithm>

using namespace Qt::StringLiterals;

void TStockLedger::add(const QString &goodsid, double delta, double price, const QString &batchid,
                       const QString &lineid)
{
    if (goodsid.isEmpty() || delta == 0.0)
        return;
    m_moves.append({goodsid, delta, price, batchid, lineid});
}

void TStockLedger::addOpening(const QString &goodsid, double quantity, double price)
{
    if (goodsid.isEmpty() || quantity == 0.0)
        return;
    m_openings.append({goodsid, quantity, price, u""_s, u""_s});
}

void TStockLedger::apply(QSqlDatabase db, const QString &unitid, qint64 stamp)
{
    QMap<QString, double> perGoods; // ordered by goods id
    for (const Move &m : std::as_const(m_moves))
        perGoods[m.goodsid] += m.delta;
    for (auto it = perGoods.cbegin(); it != perGoods.cend(); ++it) {
        TSql(db, u"UPDATE goodsinfo SET goodsnum = COALESCE(goodsnum, 0) + ?, goodsnumtime = ? "
                 "WHERE unitid = ? AND id = ?"_s)
            .bind(it.value())
            .bind(stamp)
            .bind(unitid)
            .bind(it.key())
            .exec();
    }
    const QString now = TRowJson::formatDateTime(QDateTime::currentDateTime());
    for (const Move &m : std::as_const(m_openings))
        journal(db, unitid, stamp, now, m);
    for (const Move &m : std::as_const(m_moves))
        journal(db, unitid, stamp, now, m);
    m_openings.clear();
    m_moves.clear();
}

void TStockLedger::journal(QSqlDatabase db, const QString &unitid, qint64 stamp, const QString &now,
                           const Move &m)
{
    TSql(db, u"INSERT INTO goodsnumlog (id, unitid, changeflag, updatetime, createdate, goodsid, "
             u"batchid, "
             "lineid, goodsnum, goodsprice, goodsamt) VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)"_s)
        .bindAll({TCounters::newRowId(), unitid, stamp, now, m.goodsid, m.batchid, m.lineid,
                  m.delta, m.price, m.delta * m.price})
        .exec();
}
