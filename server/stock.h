#pragma once

#include <QList>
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
    void apply(QSqlDatabase db, const QString &unitid, qint64 stamp);

private:
    struct Move
    {
        QString goodsid;
        double delta;
        double price;
        QString batchid;
        QString lineid;
    };
    QList<Move> m_moves;
};
