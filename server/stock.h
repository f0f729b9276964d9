#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The moving-average cost of one goods as its movements pass, the one rule of the service
// (posting) and of the store's check (its recomputation from the journal): what comes in at a
// unit cost moves the average, (stock x cost + quantity x unit cost) / (stock + quantity),
// or sets it when the stock was zero or below; what goes out leaves at the average and
// leaves it as it was.
struct TMovingCost
{
    double stock = 0;
    double cost = 0;

    void move(double quantity, double unitCost);
};

// Stock movements of one write request. Each bill line adds the difference between its new
// and its previous effect; apply() moves every goods row in id order (so two requests never
// lock goods rows in opposite orders) with goodsnum = goodsnum + delta, sets its cost, and
// journals each movement, with the unit cost it went at, for the stock change query and the
// check.
class TStockLedger
{
public:
    TStockLedger(QSqlDatabase db, const QString &unitid) : m_db(db), m_unitid(unitid) {}

    // A movement; what comes in goes at `cost` when given (a purchase's price, a return's
    // source cost), else at the current average, as everything that goes out does. Returns
    // the unit cost it went at.
    double add(const QString &goodsid, double delta, double price, const QString &batchid,
               const QString &lineid, std::optional<double> cost = std::nullopt);
    // The goods' average with this request's movements so far.
    double currentCost(const QString &goodsid);
    // The stock a new goods row arrives with, at the cost it starts at (its purchase price):
    // journaled without bill and line (so the stock change query, which lists the bills'
    // movements, leaves it out), also when there is none, since the journal's walk of the
    // average starts there; not moved again, so that every goods row's stock is the sum of
    // its journal.
    void addOpening(const QString &goodsid, double quantity, double price);
    void apply(qint64 stamp);
    // The movement of each goods over the request, ordered by goods id.
    QMap<QString, double> perGoods() const;

private:
    struct Move
    {
        QString goodsid;
        double delta;
        double price;
        double cost;
        QString batchid;
        QString lineid;
    };
    TMovingCost &running(const QString &goodsid);
    void journal(qint64 stamp, const QString &now, int seq, const Move &move);

    QSqlDatabase m_db;
    QString m_unitid;
    QList<Move> m_moves;
    QList<Move> m_openings;
    QHash<QString, TMovingCost> m_running; // goods moved here: stored stock and cost, then moves
};

// "禁止负库存" (BusiSwitch::ForbidNegativeCode): the unit keeps no goods below zero. Refuses
// (TRefusal) the request's movements that would take a goods' stock below zero there, naming each
// goods and its shortfall; a movement that leaves a stock as it was, or raises it, always passes.
void RefuseNegativeStock(QSqlDatabase db, const QString &unitid, const TStockLedger &ledger);
