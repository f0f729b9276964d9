#include "server/stock.h"

#include "common/rowkinds.h"
#include "server/busiparams.h"
#include "server/numbering.h"
#include "server/reply.h"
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

QMap<QString, double> TStockLedger::perGoods() const
{
    QMap<QString, double> moves; // ordered by goods id
    for (const Move &m : std::as_const(m_moves))
        moves[m.goodsid] += m.delta;
    return moves;
}

void TStockLedger::apply(QSqlDatabase db, const QString &unitid, qint64 stamp)
{
    const QMap<QString, double> moves = perGoods();
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        TSqlRows::execute(db,
                          u"UPDATE goodsinfo SET goodsnum = COALESCE(goodsnum, 0) + ?, "
                          "goodsnumtime = ? WHERE unitid = ? AND id = ?"_s,
                          {it.value(), stamp, unitid, it.key()});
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
    TSqlRows::execute(db,
                      u"INSERT INTO goodsnumlog (id, unitid, changeflag, updatetime, createdate, "
                      "goodsid, batchid, lineid, goodsnum, goodsprice, goodsamt) "
                      "VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                      {TCounters::newRowId(), unitid, stamp, now, m.goodsid, m.batchid, m.lineid,
                       m.delta, m.price, m.delta * m.price});
}

void RefuseNegativeStock(QSqlDatabase db, const QString &unitid, const TStockLedger &ledger)
{
    const QMap<QString, double> moves = ledger.perGoods();
    bool anyOut = false;
    for (double delta : moves)
        anyOut = anyOut || delta < 0;
    if (!anyOut ||
        !BusiSwitch::IsOn(db, unitid, BusiSwitch::StockRuleKey, BusiSwitch::ForbidNegativeCode))
        return;
    QStringList shortages;
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        if (it.value() >= 0)
            continue;
        TSql q(db, u"SELECT goodsname, COALESCE(goodsnum, 0) FROM goodsinfo "
                   "WHERE unitid = ? AND id = ?"_s);
        q.bind(unitid).bind(it.key()).exec();
        if (!q.next())
            continue; // goods that do not exist are another check's matter
        const QString name = q.value(0).toString();
        const double after = q.value(1).toDouble() + it.value();
        q.query().finish();
        if (after < -1e-9)
            shortages << u"%1 差%2"_s.arg(name, QString::number(-after, 'g', 12));
    }
    if (!shortages.isEmpty())
        throw TRefusal(u"已设置禁止负库存，库存不足：%1"_s.arg(shortages.join(u"、"_s)));
}
