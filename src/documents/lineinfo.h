#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QTimer;
class TDataIntf;
class TRegCheck;

// What the bill editor tells about the goods of the current line: the stock on hand in the
// local copy, and the price this counterpart last paid (sale) or was charged (purchase) on
// an earlier bill of the same kind, read from the service's bill line query once the user has
// stayed on the line for a moment (scanning a row of goods asks nothing). Replies for a line
// the user has left meanwhile are dropped.
class TLineInfo : public QObject
{
    Q_OBJECT

public:
    static constexpr int PriceDelayMs = 250;

    TLineInfo(const TDataIntf *data, TRegCheck *operations, QObject *parent = nullptr);

    // Starts telling about the goods for the counterpart on a bill of the kind; the bill's
    // own lines do not count as an earlier price. An empty goods id clears the text.
    void showGoods(const QString &goodsId, const QString &goodsName, const QString &custId,
                   int kind, const QString &billId);
    QString text() const { return m_text; }
    // The local stock of the goods shown last, if it has one.
    std::optional<double> stockOnHand() const { return m_stock; }

signals:
    void textChanged(const QString &text);

private:
    void askPrice();
    void priceArrived(quint64 request, const QString &text, int code);
    void compose();

    const TDataIntf *m_data;
    TRegCheck *m_operations;
    QTimer *m_priceDelay = nullptr; // one question once the user stays on a line
    quint64 m_request = 0;
    QString m_goodsId;
    QString m_custId;
    QString m_goodsName;
    QString m_billId;
    int m_kind = 1;
    std::optional<double> m_stock;
    std::optional<double> m_lastPrice;
    bool m_priceKnown = false; // the service answered for the goods shown
    QString m_text;
};
