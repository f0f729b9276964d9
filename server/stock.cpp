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

namespace {

constexpr double Tolerance = 1e-9;

} // namespace

void TMovingCost::move(double quantity, double unitCost)
{
    if (quantity > 0) {
        cost = stock <= Tolerance ? unitCost
                                  : (stock * cost + quantity * unitCost) / (stock + quantity);
    }
    stock += quantity;
}

TMovingCost &TStockLedger::running(const QString &goodsid)
{
    auto it = m_running.find(goodsid);
    if (it != m_running.end())
        return *it;
    TMovingCost stored;
    TSql q(m_db, u"SELECT COALESCE(goodsnum, 0), COALESCE(goodscost, 0) FROM goodsinfo "
                 "WHERE unitid = ? AND id = ?"_s);
    q.bind(m_unitid).bind(goodsid).exec();
    if (q.next())
        stored = {q.value(0).toDouble(), q.value(1).toDouble()};
    q.query().finish();
    return *m_running.insert(goodsid, stored);
}

double TStockLedger::currentCost(const QString &goodsid)
{
    return goodsid.isEmpty() ? 0.0 : running(goodsid).cost;
}

double TStockLedger::add(const QString &goodsid, double delta, double price, const QString &batchid,
                         const QString &lineid, std::optional<double> cost)
{
    if (goodsid.isEmpty() || delta == 0.0)
        return 0.0;
    TMovingCost &goods = running(goodsid);
    const double unitCost = delta > 0 && cost ? *cost : goods.cost;
    goods.move(delta, unitCost);
    m_moves.append({goodsid, delta, price, unitCost, batchid, lineid});
    return unitCost;
}

void TStockLedger::addOpening(const QString &goodsid, double quantity, double price)
{
    if (goodsid.isEmpty())
        return;
    m_openings.append({goodsid, quantity, price, price, u""_s, u""_s});
}

QMap<QString, double> TStockLedger::perGoods() const
{
    QMap<QString, double> moves; // ordered by goods id
    for (const Move &m : std::as_const(m_moves))
        moves[m.goodsid] += m.delta;
    return moves;
}

void TStockLedger::apply(qint64 stamp)
{
    const QMap<QString, double> moves = perGoods();
    for (auto it = moves.cbegin(); it != moves.cend(); ++it) {
        TSqlRows::execute(m_db,
                          u"UPDATE goodsinfo SET goodsnum = COALESCE(goodsnum, 0) + ?, "
                          "goodscost = ?, goodsnumtime = ? WHERE unitid = ? AND id = ?"_s,
                          {it.value(), running(it.key()).cost, stamp, m_unitid, it.key()});
    }
    // the journal in the order the average was walked: openings come before any bill of
    // their goods
    const QString now = TRowJson::formatDateTime(QDateTime::currentDateTime());
    int seq = 0;
    for (const Move &m : std::as_const(m_openings))
        journal(stamp, now, seq++, m);
    for (const Move &m : std::as_const(m_moves))
        journal(stamp, now, seq++, m);
    m_openings.clear();
    m_moves.clear();
    m_running.clear();
}

void TStockLedger::journal(qint64 stamp, const QString &now, int seq, const Move &m)
{
    TSqlRows::execute(m_db,
                      u"INSERT INTO goodsnumlog (id, unitid, changeflag, updatetime, createdate, "
                      "goodsid, batchid, lineid, goodsnum, goodsprice, goodsamt, goodscost, seq) "
                      "VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
                      {TCounters::newRowId(), m_unitid, stamp, now, m.goodsid, m.batchid, m.lineid,
                       m.delta, m.price, m.delta * m.price, m.cost, seq});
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
