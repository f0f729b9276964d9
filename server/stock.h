#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

// Stock movements of one write request. Each bill line adds the difference between its new
// and its previous effect; apply() moves every goods row in id order (so two requests never
// lock goods rows in opposite orders) with goodsnum = goodsnum + delta and journals each
// movement for the stock change query.
class TStockLedger
{
public:
    void add(const QString &goodsid, double delta, double price, const QString &batchid,
             const QString &lineid);
    // The stock a new goods row arrives with: journaled without bill and line (so the stock
    // change query, which lists the bills' movements, leaves it out) and not moved again,
    // so that every goods row's stock is the sum of its journal.
    void addOpening(const QString &goodsid, double quantity, double price);
    void apply(QSqlDatabase db, const QString &unitid, qint64 stamp);
    // The movement of each goods over the request, ordered by goods id.
    QMap<QString, double> perGoods() const;

private:
    struct Move
    {
        QString goodsid;
        double delta;
        double price;
        QString batchid;
        QString lineid;
    };
    static void journal(QSqlDatabase db, const QString &unitid, qint64 stamp, const QString &now,
                        const Move &move);

    QList<Move> m_moves;
    QList<Move> m_openings;
};

// "禁止负库存" (BusiSwitch::ForbidNegativeCode): the unit keeps no goods below zero. Refuses
// (TRefusal) the request's movements that would take a goods' stock below zero there, naming each
// goods and its shortfall; a movement that leaves a stock as it was, or raises it, always passes.
void RefuseNegativeStock(QSqlDatabase db, const QString &unitid, const TStockLedger &ledger);
