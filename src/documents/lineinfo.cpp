/*
 * Keeps the one-line hint about the current bill line's goods. showGoods resets the state, reads
 * the local stock at once and starts a short single-shot timer. On timeout askPrice queries the
 * service, and priceArrived takes the newest price that is not from this bill. A request counter
 * bumped on each showGoods lets late replies be dropped, and compose emits textChanged only when
 * the text really changes.
 */
#include "documents/lineinfo.h"

#include "documents/billfields.h"
#include "service/conditiontext.h"
#include "service/regcheck.h"
#include "store/billstore.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QString numberText(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

TLineInfo::TLineInfo(const TDataIntf *data, TRegCheck *operations, QObject *parent)
    : QObject(parent), m_data(data), m_operations(operations), m_priceDelay(new QTimer(this))
{
    m_priceDelay->setSingleShot(true);
    m_priceDelay->setInterval(PriceDelayMs);
    connect(m_priceDelay, &QTimer::timeout, this, &TLineInfo::askPrice);
}

void TLineInfo::showGoods(const QString &goodsId, const QString &goodsName, const QString &custId,
                          int kind, const QString &billId)
{
    // Bumping the counter first makes any reply still in flight for the previous line fail the
    // check in priceArrived.
    ++m_request;
    m_priceDelay->stop();
    m_goodsId = goodsId;
    m_custId = custId;
    m_goodsName = goodsName;
    m_billId = billId;
    m_kind = kind;
    m_stock.reset();
    m_lastPrice.reset();
    m_priceKnown = false;
    // An empty goods id clears the name too, so compose yields an empty text.
    if (goodsId.isEmpty()) {
        m_goodsName.clear();
        compose();
        return;
    }
    if (m_data && m_data->IsOpen()) {
        try {
            m_stock = LocalStockOnHand(*m_data, goodsId);
        } catch (const TStoreError &) {
            m_stock.reset(); // the hint is only a hint: without the local copy it has no stock
        }
    }
    compose();
    // Because each call stops the timer first, moving through lines faster than PriceDelayMs asks
    // only about the line the user stops on; without a service or a counterpart no price is ever
    // asked.
    if (m_operations && !custId.isEmpty())
        m_priceDelay->start();
}

void TLineInfo::askPrice()
{
    // The counter is captured now, so the reply is matched against the line it was asked for.
    const quint64 request = m_request;
    TSelectTableParam where;
    where.wherestr = u"a.custid = %1 and b.goodsid = %2 and a.reptype = %3"_s.arg(
        ConditionText(m_custId), ConditionText(m_goodsId), QString::number(BillTradeKind(m_kind)));
    where.orderby = u"a.busidate desc, a.createdate desc"_s;
    m_operations->selecttable(
        u"[querydetail]"_s, where.whereText(),
        TReplyHandler(this, [this, request](const QString &, const QString &, const QString &text,
                                            int code) { priceArrived(request, text, code); }));
}

void TLineInfo::priceArrived(quint64 request, const QString &text, int code)
{
    if (request != m_request || code != 200)
        return;
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    if (reply.value(u"status").toInt(-1) < 0)
        return;
    for (const QJsonValue &row : reply.value(u"data").toArray()) {
        // Rows come newest first; lines of the bill being edited are skipped, so the first other
        // row gives the last price.
        if (row[u"batchid"].toString() == m_billId)
            continue;
        m_lastPrice = row[u"goodsprice"].toDouble();
        break;
    }
    // Set even when no row qualified, so the text then shows 无 rather than leaving the price part
    // out.
    m_priceKnown = true;
    compose();
}

void TLineInfo::compose()
{
    QString text;
    if (!m_goodsName.isEmpty()) {
        text = u"[%1] 库存：%2"_s.arg(m_goodsName, m_stock ? numberText(*m_stock) : u"未知"_s);
        if (m_priceKnown) {
            const QString who =
                BillTradeKind(m_kind) == PurchaseBill ? u"该供应商上次进价"_s : u"该客户上次售价"_s;
            text += u"　%1：%2"_s.arg(who, m_lastPrice ? numberText(*m_lastPrice) : u"无"_s);
        }
    }
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}
