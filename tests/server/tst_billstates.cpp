// Bills post as a whole with their header; their states (approved, voided) lock them and
// reverse their stock; returns take back no more than their source line. Over the real
// service on a loopback port, on SQLite and on PostgreSQL.
#include "serviceprocess.h"
#include "wireclient.h"

#include <QJsonArray>
#include <QTest>
#include <array>
#include <thread>

using namespace Qt::StringLiterals;
using namespace WireRows;

namespace {

// Keeps the id that lines and stock lookups use together with the name the lines carry beside it;
// addGoods also uses the name as the goods number.
struct TGoods
{
    QString id;
    QString name;
};

// A bill line of `quantity` of the goods, moving stock in `direction`.
QJsonObject line(const QString &batchid, const TGoods &goods, double quantity, int direction,
                 int recno = 1, const QString &sourceLine = {})
{
    // The amount follows the fixed price of 4: a line of 3 carries goodsamt 12. recno sets the
    // line order the service reports back, and sourceLine stays empty except on returns, where it
    // holds the returned line's id.
    return {{u"id"_s, newId()},        {u"batchid"_s, batchid},
            {u"goodsid"_s, goods.id},  {u"goodsname"_s, goods.name},
            {u"goodsnum"_s, quantity}, {u"goodsnumdir"_s, direction},
            {u"goodsprice"_s, 4.0},    {u"goodsamt"_s, quantity * 4},
            {u"recno"_s, recno},       {u"sourcelineid"_s, sourceLine},
            {u"changeflag"_s, 1}};
}

// The reptype values used below are 1 and 2 for purchases and sales, 3 for a return against a
// purchase and 4 for one against a sale, with sourceid naming that bill; occuramt stays 40
// whatever the lines add up to.
QJsonObject header(const QString &id, int reptype, const QString &sourceid = {})
{
    return {{u"id"_s, id},
            {u"reptype"_s, reptype},
            {u"busidate"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
            {u"occuramt"_s, 40.0},
            {u"sourceid"_s, sourceid},
            {u"changeflag"_s, 1}};
}

// A fresh id on each call, so every test books a new entry of 12.5.
QJsonObject financeEntry()
{
    return {{u"id"_s, newId()},
            {u"paytype"_s, 1},
            {u"busidate"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
            {u"finaname"_s, u"现金"_s},
            {u"occuramt"_s, 12.5},
            {u"changeflag"_s, 1}};
}

using TResult = TWireClient::Result;

} // namespace

// All test functions share one service; each registers its own unit through newUnit, so the bills,
// goods and parameters of one test are kept apart from the others.
class TstBillStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedHeaderLeavesNothing();
    void returnableOverPartialReturns();
    void returnRefusals_data();
    void returnRefusals();
    void approvedAndVoidedBillsAreLocked();
    void rights_data();
    void rights();
    void autoApprove();
    void voidReversesStockExactly();
    void concurrentReturnsOfOneLine();
    void headerlessLinesAndOldWriteLogArePruned();
    void storeOfThePreviousRelease();

private:
    std::unique_ptr<TWireClient> newUnit();
    std::unique_ptr<TWireClient> addUser(TWireClient &boss, const QString &name, int right);
    TGoods addGoods(TWireClient &client, const QString &name, double stock);
    // Lines first, then the header, as the bill editor sends them; the first refusal.
    TResult saveBill(TWireClient &client, const QJsonObject &head, const QJsonArray &lines);
    TResult setState(TWireClient &client, const QString &table, const QString &id, int state);
    TResult setParameter(TWireClient &client, const QString &code, const QString &text);
    QJsonObject stored(TWireClient &client, const QString &table, const QString &id);
    double stockOf(TWireClient &client, const TGoods &goods);
    // The quantity still returnable of each line of the bill, in line order.
    QList<double> returnable(TWireClient &client, const QString &batchid);
    int rowsOf(TWireClient &client, const QString &source, const QJsonObject &where);
    // The operator's check; its output in *out.
    int check(QByteArray *out = nullptr);

    std::unique_ptr<TServiceProcess> m_service;
    int m_units = 0;
};

void TstBillStates::initTestCase()
{
    if (TServiceProcess::usesPostgres() && !TServiceProcess::postgresAvailable())
        QSKIP("no PostgreSQL cluster (QUELMOR_TEST_PG_URL); run the tests under "
              "scripts/with-postgres.sh");
    // One service for the whole run; the pruning and previous-release tests stop and restart it,
    // which changes its port.
    m_service = std::make_unique<TServiceProcess>();
    QVERIFY2(m_service->start(), m_service->log().constData());
}

void TstBillStates::cleanupTestCase()
{
    if (m_service)
        m_service->stop();
}

// Each unit gets a new name from the counter; an empty result from registerUnit counts as failure
// and gives nullptr, which callers check with QVERIFY. The boss logs in again with these
// credentials after a restart.
std::unique_ptr<TWireClient> TstBillStates::newUnit()
{
    auto client = std::make_unique<TWireClient>(m_service->port());
    if (client->registerUnit(u"退货商店%1"_s.arg(++m_units), u"boss"_s, u"secret-1"_s).isEmpty())
        return nullptr;
    return client;
}

// The boss saves the user row, then a new connection logs in with the password "pw-" plus the
// name; nullptr when either step is refused.
std::unique_ptr<TWireClient> TstBillStates::addUser(TWireClient &boss, const QString &name,
                                                    int right)
{
    const QJsonObject user{{u"id"_s, newId()},
                           {u"username"_s, name},
                           {u"userpwd"_s, u"pw-"_s + name},
                           {u"userright"_s, right},
                           {u"changeflag"_s, 1}};
    if (boss.call(u"savetable"_s, tableText(u"userinfo"_s, {user})).status() != 0)
        return nullptr;
    auto client = std::make_unique<TWireClient>(m_service->port());
    return client->login(boss.unitid(), name, u"pw-"_s + name) ? std::move(client) : nullptr;
}

// goodsno and goodsname both take the name, and stock becomes the starting goodsnum. A refused
// save only produces a warning: the goods are returned anyway, so the test fails at its first
// stock check with the reply in the log.
TGoods TstBillStates::addGoods(TWireClient &client, const QString &name, double stock)
{
    const TGoods goods{newId(), name};
    const auto r =
        client.call(u"savetable"_s, tableText(u"goodsinfo"_s, {QJsonObject{{u"id"_s, goods.id},
                                                                           {u"goodsno"_s, name},
                                                                           {u"goodsname"_s, name},
                                                                           {u"goodsnum"_s, stock},
                                                                           {u"changeflag"_s, 1}}}));
    if (r.status() != 0)
        qWarning() << r.raw;
    return goods;
}

// A refused line save returns at once and the header is never sent; with no lines only the header
// goes. Otherwise the result is the header's reply.
TResult TstBillStates::saveBill(TWireClient &client, const QJsonObject &head,
                                const QJsonArray &lines)
{
    if (!lines.isEmpty()) {
        const TResult r = client.call(u"savetable"_s, tableText(u"goodsdetail"_s, lines));
        if (r.status() != 0)
            return r;
    }
    return client.call(u"savetable"_s, tableText(u"goodsbatch"_s, {head}));
}

// As the tests below expect, 1 approves, 2 voids and 0 takes an approval back.
TResult TstBillStates::setState(TWireClient &client, const QString &table, const QString &id,
                                int state)
{
    return client.call(u"setbillstate"_s, {{u"data"_s, QJsonObject{{u"tablename"_s, table},
                                                                   {u"id"_s, id},
                                                                   {u"billstate"_s, state}}}});
}

// The id is the unit id followed by the code, so saving the same parameter again overwrites one
// row instead of adding another.
TResult TstBillStates::setParameter(TWireClient &client, const QString &code, const QString &text)
{
    return client.call(u"savetable"_s,
                       tableText(u"syscfg"_s, {QJsonObject{{u"id"_s, client.unitid() + code},
                                                           {u"cfgkey"_s, u"billrule"_s},
                                                           {u"cfgcode"_s, code},
                                                           {u"cfgtext"_s, text},
                                                           {u"changeflag"_s, 1}}}));
}

QJsonObject TstBillStates::stored(TWireClient &client, const QString &table, const QString &id)
{
    const auto r = client.call(u"selecttable"_s,
                               {{u"table"_s, table}, {u"where"_s, QJsonObject{{u"id"_s, id}}}});
    return r.json.value(u"data"_s).toArray().first().toObject();
}

// When goodsnum is absent, the default -1e9 makes the comparison fail visibly instead of reading
// as zero stock.
double TstBillStates::stockOf(TWireClient &client, const TGoods &goods)
{
    return stored(client, u"goodsinfo"_s, goods.id).value(u"goodsnum"_s).toDouble(-1e9);
}

// On a refusal the reply goes to a warning and the list comes back empty, so the caller's
// comparison fails with the reason in the log.
QList<double> TstBillStates::returnable(TWireClient &client, const QString &batchid)
{
    const auto r =
        client.call(u"getreturnable"_s, {{u"data"_s, QJsonObject{{u"batchid"_s, batchid}}}});
    if (r.status() != 0)
        qWarning() << r.message();
    QList<double> left;
    for (const QJsonValue &l : r.json.value(u"data"_s).toArray())
        left.append(l[u"returnable"_s].toDouble());
    return left;
}

// -1 on a refused select keeps a refusal apart from a count of zero; source may be a table or a
// bracketed name such as "[goodsnumchange]".
int TstBillStates::rowsOf(TWireClient &client, const QString &source, const QJsonObject &where)
{
    const auto r = client.call(u"selecttable"_s, {{u"table"_s, source}, {u"where"_s, where}});
    return r.status() == 0 ? r.json.value(u"data"_s).toArray().size() : -1;
}

// Runs the operator's check as a separate process on the store while the service keeps running;
// with no out, the output goes to a local and is dropped. The tests read exit code 0 as a
// consistent store.
int TstBillStates::check(QByteArray *out)
{
    QByteArray ignored;
    return m_service->command({u"check"_s}, out ? out : &ignored);
}

// Lines stored, their header refused: nothing moves and no list shows the bill. The same
// bill stored whole moves its stock once, however often it is sent.
void TstBillStates::refusedHeaderLeavesNothing()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods drill = addGoods(*boss, u"电钻"_s, 10);
    const QString bill = newId();
    const QJsonArray lines{line(bill, drill, 3, -1)};
    // An occuramt of 1e13 is refused after the lines were already stored, so the checks below show
    // that the lines alone move nothing.
    const TResult refused = saveBill(*boss, with(header(bill, 2), {{u"occuramt"_s, 1e13}}), lines);
    QCOMPARE(refused.message(), u"字段[occuramt]超出范围"_s);
    QCOMPARE(stockOf(*boss, drill), 10.0);
    // Neither the bill list, the detail query nor the movement journal shows the bill.
    QCOMPARE(rowsOf(*boss, u"goodsbatch"_s, {}), 0);
    QCOMPARE(rowsOf(*boss, u"[querydetail]"_s, {}), 0);
    QCOMPARE(rowsOf(*boss, u"[goodsnumchange]"_s, {}), 0);

    // Stored whole, the sale of 3 takes 10 to 7; the resend with the same ids leaves 7 and a
    // single journal row.
    QCOMPARE(saveBill(*boss, header(bill, 2), lines).status(), 0);
    QCOMPARE(stockOf(*boss, drill), 7.0);
    QCOMPARE(saveBill(*boss, header(bill, 2), lines).status(), 0);
    QCOMPARE(stockOf(*boss, drill), 7.0);
    QCOMPARE(rowsOf(*boss, u"[goodsnumchange]"_s, {}), 1);
    // Deleting the header moves the stock back from 7 to 10, and the check still finds the store
    // consistent.
    QCOMPARE(boss->call(u"deletetable"_s,
                        {{u"table"_s, u"goodsbatch"_s}, {u"where"_s, QJsonObject{{u"id"_s, bill}}}})
                 .status(),
             0);
    QCOMPARE(stockOf(*boss, drill), 10.0);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Partial returns, one of them voided, against a purchase of two lines.
void TstBillStates::returnableOverPartialReturns()
{
    auto boss = newUnit();
    QVERIFY(boss);
    // Both goods start at 0, so their stock is what was bought minus what was returned.
    const TGoods drill = addGoods(*boss, u"电钻"_s, 0), saw = addGoods(*boss, u"手锯"_s, 0);
    const QString purchase = newId();
    const QJsonObject drills = line(purchase, drill, 10, 1, 1), saws = line(purchase, saw, 4, 1, 2);
    // The saw line goes first with recno 2; the full reply below still lists the drill line first,
    // so the order follows recno, not the order of sending.
    QCOMPARE(saveBill(*boss, header(purchase, 1), {saws, drills}).status(), 0);
    // The purchase is approved before anything is returned from it.
    QCOMPARE(setState(*boss, u"goodsbatch"_s, purchase, 1).status(), 0);
    const QString drillLine = drills[u"id"_s].toString(), sawLine = saws[u"id"_s].toString();

    // the lines in their order, with the header and every column
    const auto full =
        boss->call(u"getreturnable"_s, {{u"data"_s, QJsonObject{{u"batchid"_s, purchase}}}});
    QCOMPARE(full.status(), 0);
    QCOMPARE(full.json[u"bill"_s][u"id"_s].toString(), purchase);
    QCOMPARE(full.json[u"bill"_s][u"billstate"_s].toInt(), 1);
    QCOMPARE(full.json[u"data"_s][0][u"id"_s].toString(), drillLine);
    QCOMPARE(full.json[u"data"_s][1][u"goodsname"_s].toString(), u"手锯"_s);
    QCOMPARE(returnable(*boss, purchase), (QList<double>{10, 4}));

    // Builds a return against the purchase: a drill line always, a saw line only for a count above
    // 0, each pointing at its source line through sourcelineid.
    const auto returnBill = [&](double drillCount, double sawCount) {
        const QString id = newId();
        QJsonArray lines{line(id, drill, drillCount, -1, 1, drillLine)};
        if (sawCount > 0)
            lines.append(line(id, saw, sawCount, -1, 2, sawLine));
        const TResult r = saveBill(*boss, header(id, 3, purchase), lines);
        return std::pair{id, r};
    };
    // 3 drills back: returnable goes from 10 to 7, with the saws untouched at 4.
    const TResult first = returnBill(3, 0).second;
    QCOMPARE(first.status(), 0);
    const QString day = QDate::currentDate().toString(u"yyyyMMdd"_s);
    // The service numbers the return with CT and today's date as yyyyMMdd.
    QVERIFY(first.json[u"data"_s][0][u"batchno"_s].toString().startsWith(u"CT"_s + day));
    QCOMPARE(returnable(*boss, purchase), (QList<double>{7, 4}));
    // 2 drills and all 4 saws: returnable becomes 5 and 0, and stock 10 - 3 - 2 = 5 drills.
    const auto [second, secondSaved] = returnBill(2, 4);
    QCOMPARE(secondSaved.status(), 0);
    QCOMPARE(returnable(*boss, purchase), (QList<double>{5, 0}));
    QCOMPARE(stockOf(*boss, drill), 5.0);
    QCOMPARE(stockOf(*boss, saw), 0.0);

    // 6 > 5 and 1 > 0: the message lists every line over its limit, and no stock moves.
    const TResult over = returnBill(6, 1).second;
    QCOMPARE(over.status(), -1);
    QCOMPARE(over.message(), u"商品[电钻]最多还可退 5；商品[手锯]最多还可退 0"_s);
    QCOMPARE(stockOf(*boss, drill), 5.0);

    // a voided return frees what it took back
    QCOMPARE(setState(*boss, u"goodsbatch"_s, second, 2).status(), 0);
    QCOMPARE(returnable(*boss, purchase), (QList<double>{7, 4}));
    QCOMPARE(stockOf(*boss, drill), 7.0);
    QCOMPARE(stockOf(*boss, saw), 4.0);
    // Now 6 and 1 fit: 7 - 6 = 1 drill and 4 - 1 = 3 saws remain returnable.
    QCOMPARE(returnBill(6, 1).second.status(), 0);
    QCOMPARE(returnable(*boss, purchase), (QList<double>{1, 3}));
    QCOMPARE(stockOf(*boss, drill), 1.0);

    // While returns against the purchase stand, it can be neither taken back nor voided.
    QCOMPARE(setState(*boss, u"goodsbatch"_s, purchase, 0).message(),
             u"该单据已有退货单，不能反审核"_s);
    QCOMPARE(setState(*boss, u"goodsbatch"_s, purchase, 2).message(),
             u"该单据已有退货单，不能作废"_s);

    // an entered bill that was returned from keeps at least what was returned of each line,
    // and stays while its returns stand
    const QString sale = newId(), saleReturn = newId();
    // Selling 5 from a drill stock of 1 goes through because this unit has not forbidden negative
    // stock; the return of 2 goes with direction +1 under reptype 4.
    const QJsonObject sold = line(sale, drill, 5, -1);
    QCOMPARE(saveBill(*boss, header(sale, 2), {sold}).status(), 0);
    QCOMPARE(saveBill(*boss, header(saleReturn, 4, sale),
                      {line(saleReturn, drill, 2, 1, 1, sold[u"id"_s].toString())})
                 .status(),
             0);
    // Cutting the sold line to 1, below the 2 already returned, is refused, and so is deleting the
    // sale; exactly 2 is accepted.
    QCOMPARE(saveBill(*boss, header(sale, 2), {with(sold, {{u"goodsnum"_s, 1}})}).message(),
             u"商品[电钻]已退 2，数量不能少于已退数量！"_s);
    QCOMPARE(boss->call(u"deletetable"_s,
                        {{u"table"_s, u"goodsbatch"_s}, {u"where"_s, QJsonObject{{u"id"_s, sale}}}})
                 .message(),
             u"该单据已有退货单，不能删除"_s);
    QCOMPARE(saveBill(*boss, header(sale, 2), {with(sold, {{u"goodsnum"_s, 2}})}).status(), 0);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Each row names how the return is spoiled and the exact refusal expected.
void TstBillStates::returnRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("source of the wrong kind") << u"kind"_s << u"退货的原单不是销售单！"_s;
    QTest::newRow("line of another bill")
        << u"otherline"_s << u"商品[电钻]不在原单中，不能按原单退货！"_s;
    QTest::newRow("other goods than the source line")
        << u"othergoods"_s << u"商品[手锯]与原单明细的商品不符！"_s;
    QTest::newRow("voided source") << u"voided"_s << u"原单已作废，不能退货！"_s;
    QTest::newRow("deleted source") << u"deleted"_s << u"退货的原单不存在或已删除！"_s;
    QTest::newRow("direction against the kind")
        << u"direction"_s << u"商品[电钻]的库存方向与单据类型不符！"_s;
    QTest::newRow("negative quantity") << u"negative"_s << u"商品[电钻]的退货数量不能为负数！"_s;
}

// Each refused return moves nothing and leaves its source as it was.
void TstBillStates::returnRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods drill = addGoods(*boss, u"电钻"_s, 20), saw = addGoods(*boss, u"手锯"_s, 20);
    // The other bill supplies a real line that belongs elsewhere, for the otherline row.
    const QString purchase = newId(), other = newId();
    const QJsonObject bought = line(purchase, drill, 5, 1), elsewhere = line(other, drill, 5, 1);
    QCOMPARE(saveBill(*boss, header(purchase, 1), {bought}).status(), 0);
    QCOMPARE(saveBill(*boss, header(other, 1), {elsewhere}).status(), 0);
    if (kind == u"voided"_s)
        QCOMPARE(setState(*boss, u"goodsbatch"_s, purchase, 2).status(), 0);
    if (kind == u"deleted"_s)
        QCOMPARE(boss->call(u"deletetable"_s, {{u"table"_s, u"goodsbatch"_s},
                                               {u"where"_s, QJsonObject{{u"id"_s, purchase}}}})
                     .status(),
                 0);
    // Read after the void or delete, since those moved stock: 20 + 5 + 5 = 30, or 25 when the
    // purchase was voided or deleted.
    const double stock = stockOf(*boss, drill);

    const QString ret = newId();
    // For kind, the return is of sales (4) against a purchase, and its line direction is turned to
    // +1 below, so only the source's kind is wrong.
    const int reptype = kind == u"kind"_s ? 4 : 3;
    // Returns against a purchase go out with -1, and the direction row sends +1 instead; every
    // other row keeps the line valid except for the one field it changes.
    QJsonObject back =
        line(ret, drill, 2, kind == u"direction"_s ? 1 : -1, 1, bought[u"id"_s].toString());
    if (kind == u"kind"_s)
        back = with(back, {{u"goodsnumdir"_s, 1}});
    if (kind == u"otherline"_s)
        back = with(back, {{u"sourcelineid"_s, elsewhere[u"id"_s].toString()}});
    if (kind == u"othergoods"_s)
        back = with(back, {{u"goodsid"_s, saw.id}, {u"goodsname"_s, saw.name}});
    if (kind == u"negative"_s)
        back = with(back, {{u"goodsnum"_s, -2}});
    const TResult r = saveBill(*boss, header(ret, reptype, purchase), {back});
    QCOMPARE(r.message(), message);
    // Besides the message, the status is negative, the stock is as read before, and no header of
    // the return was stored.
    QVERIFY(r.status() < 0);
    QCOMPARE(stockOf(*boss, drill), stock);
    QCOMPARE(rowsOf(*boss, u"goodsbatch"_s, {{u"id"_s, ret}}), 0);
}

// Approved and voided bills and entries refuse every edit and delete, of the header and of
// its lines; a resend of what is stored passes.
void TstBillStates::approvedAndVoidedBillsAreLocked()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods drill = addGoods(*boss, u"电钻"_s, 10);
    const QString sale = newId();
    const QJsonObject sold = line(sale, drill, 2, -1);
    const QJsonObject head = header(sale, 2);
    QCOMPARE(saveBill(*boss, head, {sold}).status(), 0);
    const QJsonObject entry = financeEntry();
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"finadetail"_s, {entry})).status(), 0);

    // changeflag 3 sends a row as deleted, so saving it must give the delete refusal.
    const auto tombstone = [](const QJsonObject &row) { return with(row, {{u"changeflag"_s, 3}}); };
    const auto deleteRow = [&](const QString &table, const QString &id) {
        return boss
            ->call(u"deletetable"_s,
                   {{u"table"_s, table}, {u"where"_s, QJsonObject{{u"id"_s, id}}}})
            .message();
    };
    const auto save = [&](const QString &table, const QJsonObject &row) {
        return boss->call(u"savetable"_s, tableText(table, {row})).message();
    };
    // First approved, then voided from approved; each state is checked with the same edits and
    // deletes.
    for (const int state : {1, 2}) {
        const QString name = state == 1 ? u"已审核"_s : u"已作废"_s;
        QCOMPARE(setState(*boss, u"goodsbatch"_s, sale, state).status(), 0);
        QCOMPARE(setState(*boss, u"finadetail"_s, entry[u"id"_s].toString(), state).status(), 0);
        const QString edit = u"单据%1，不能修改"_s.arg(name);
        const QString remove = u"单据%1，不能删除"_s.arg(name);
        QCOMPARE(save(u"goodsbatch"_s, with(head, {{u"occuramt"_s, 99}})), edit);
        QCOMPARE(save(u"goodsbatch"_s, tombstone(head)), remove);
        QCOMPARE(deleteRow(u"goodsbatch"_s, sale), remove);
        QCOMPARE(save(u"goodsdetail"_s, with(sold, {{u"goodsnum"_s, 5}})), edit);
        // A new line on a locked bill counts as an edit too.
        QCOMPARE(save(u"goodsdetail"_s, line(sale, drill, 1, -1)), edit);
        QCOMPARE(save(u"goodsdetail"_s, tombstone(sold)), remove);
        QCOMPARE(deleteRow(u"goodsdetail"_s, sold[u"id"_s].toString()), remove);
        QCOMPARE(save(u"finadetail"_s, with(entry, {{u"occuramt"_s, 99}})), edit);
        QCOMPARE(deleteRow(u"finadetail"_s, entry[u"id"_s].toString()), remove);
        // a resend of the stored bill is no edit
        QCOMPARE(saveBill(*boss, head, {sold}).status(), 0);
        QCOMPARE(stored(*boss, u"goodsbatch"_s, sale)[u"billstate"_s].toInt(), state);
    }
    QCOMPARE(stockOf(*boss, drill), 10.0); // voided: the sale moved back
    // a voided bill never changes again
    QCOMPARE(setState(*boss, u"goodsbatch"_s, sale, 1).message(), u"单据已作废，不能修改"_s);
    QCOMPARE(setState(*boss, u"goodsbatch"_s, sale, 0).message(), u"单据已作废，不能修改"_s);

    // approving and taking back: the row comes back with its new state and stamp; a stale
    // stamp is refused as a stale save is
    const QString second = newId();
    QCOMPARE(saveBill(*boss, header(second, 2), {line(second, drill, 1, -1)}).status(), 0);
    // The stamp from before the approval serves as the stale basetime below.
    const qint64 base = stored(*boss, u"goodsbatch"_s, second)[u"updatetime"_s].toInteger();
    const TResult approved = setState(*boss, u"goodsbatch"_s, second, 1);
    QCOMPARE(approved.message(), u"审核成功"_s);
    QCOMPARE(approved.json[u"data"_s][0][u"billstate"_s].toInt(), 1);
    // Approval returns the row with a newer updatetime than the stored one.
    QVERIFY(approved.json[u"data"_s][0][u"updatetime"_s].toInteger() > base);
    QCOMPARE(setState(*boss, u"goodsbatch"_s, second, 1).status(), 0); // a resend
    // A basetime older than the current stamp gets status -6, the same as a stale save.
    const TResult stale =
        boss->call(u"setbillstate"_s, {{u"data"_s, QJsonObject{{u"tablename"_s, u"goodsbatch"_s},
                                                               {u"id"_s, second},
                                                               {u"billstate"_s, 0},
                                                               {u"basetime"_s, base}}}});
    QCOMPARE(stale.status(), -6);
    QCOMPARE(setState(*boss, u"goodsbatch"_s, second, 0).message(), u"反审核成功"_s);
    // Once taken back, the header may be edited again.
    QCOMPARE(save(u"goodsbatch"_s, with(header(second, 2), {{u"occuramt"_s, 5}})), u"保存成功"_s);
    // what may not be approved
    QCOMPARE(setState(*boss, u"goodsbatch"_s, newId(), 1).message(), u"单据不存在或已删除！"_s);
    QCOMPARE(setState(*boss, u"goodsinfo"_s, drill.id, 1).message(), u"不能审核表[goodsinfo]！"_s);
    QCOMPARE(setState(*boss, u"goodsbatch"_s, second, 3).message(), u"字段[billstate]超出范围"_s);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// right is the new user's userright and operatorApprove the parameter text: administrators may
// change states even without the parameter, operators only with it, readers not even with it; -4
// is the refusal status.
void TstBillStates::rights_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("operatorApprove");
    QTest::addColumn<int>("status");
    QTest::newRow("administrator") << 0 << u"0"_s << 0;
    QTest::newRow("operator without the parameter") << 1 << u"0"_s << -4;
    QTest::newRow("operator with the parameter") << 1 << u"1"_s << 0;
    QTest::newRow("reader with the parameter") << 2 << u"1"_s << -4;
}

void TstBillStates::rights()
{
    QFETCH(int, right);
    QFETCH(QString, operatorApprove);
    QFETCH(int, status);
    auto boss = newUnit();
    QVERIFY(boss);
    QCOMPARE(setParameter(*boss, u"operatorapprove"_s, operatorApprove).status(), 0);
    // The administrator case uses the boss itself; the other rights get a second user, and QVERIFY
    // catches a failed addUser.
    std::unique_ptr<TWireClient> other = right == 0 ? nullptr : addUser(*boss, u"user"_s, right);
    TWireClient *user = right == 0 ? boss.get() : other.get();
    QVERIFY(user);
    const QJsonObject entry = financeEntry();
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"finadetail"_s, {entry})).status(), 0);
    const QString id = entry[u"id"_s].toString();
    // Approve, take back, void, in that order: on success the stored state follows each step, on
    // refusal it stays 0.
    for (const int state : {1, 0, 2}) {
        const TResult r = setState(*user, u"finadetail"_s, id, state);
        QCOMPARE(r.status(), status);
        QCOMPARE(stored(*user, u"finadetail"_s, id)[u"billstate"_s].toInt(),
                 status == 0 ? state : 0);
    }
}

// "保存后自动审核": bills and entries are approved as they are stored.
void TstBillStates::autoApprove()
{
    auto boss = newUnit();
    QVERIFY(boss);
    QCOMPARE(setParameter(*boss, u"autoapprove"_s, u"1"_s).status(), 0);
    const TGoods drill = addGoods(*boss, u"电钻"_s, 10);
    const QString sale = newId();
    // With autoapprove set, the saved sale comes back with billstate 1 and has already taken the
    // stock from 10 to 6.
    const TResult saved = saveBill(*boss, header(sale, 2), {line(sale, drill, 4, -1)});
    QCOMPARE(saved.json[u"data"_s][0][u"billstate"_s].toInt(), 1);
    QCOMPARE(stockOf(*boss, drill), 6.0);
    // Being approved, the sale refuses the edit.
    QCOMPARE(boss->call(u"savetable"_s,
                        tableText(u"goodsbatch"_s, {with(header(sale, 2), {{u"occuramt"_s, 9}})}))
                 .message(),
             u"单据已审核，不能修改"_s);
    const QJsonObject entry = financeEntry();
    const TResult booked = boss->call(u"savetable"_s, tableText(u"finadetail"_s, {entry}));
    QCOMPARE(booked.json[u"data"_s][0][u"billstate"_s].toInt(), 1);
    // taken back, the entry may be edited: it is approved again as it is stored
    QCOMPARE(setState(*boss, u"finadetail"_s, entry[u"id"_s].toString(), 0).status(), 0);
    QCOMPARE(
        boss->call(u"savetable"_s, tableText(u"finadetail"_s, {with(entry, {{u"occuramt"_s, 3}})}))
            .json[u"data"_s][0][u"billstate"_s]
            .toInt(),
        1);
}

// A void reverses the bill's stock by movements dated at the void; the stock stays the sum of
// its journal. A void that would take stock below zero where the unit forbids it is refused.
void TstBillStates::voidReversesStockExactly()
{
    auto boss = newUnit();
    QVERIFY(boss);
    // Fractional quantities test the exact sums: drill 0 + 10.5 - 4.25 = 6.25, and back to 10.5
    // after the void; saw 1.25 + 3 = 4.25.
    const TGoods drill = addGoods(*boss, u"电钻"_s, 0), saw = addGoods(*boss, u"手锯"_s, 1.25);
    const QString purchase = newId(), sale = newId();
    QCOMPARE(saveBill(*boss, header(purchase, 1),
                      {line(purchase, drill, 10.5, 1, 1), line(purchase, saw, 3, 1, 2)})
                 .status(),
             0);
    QCOMPARE(saveBill(*boss, header(sale, 2), {line(sale, drill, 4.25, -1)}).status(), 0);
    QCOMPARE(stockOf(*boss, drill), 6.25);
    QCOMPARE(setState(*boss, u"goodsbatch"_s, sale, 2).status(), 0);
    QCOMPARE(stockOf(*boss, drill), 10.5);
    // the sale's movement and its reversal, dated at the void
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_s);
    // Exactly one movement of the sale's batch with goodsnum 4.25 falls between today and
    // tomorrow.
    QCOMPARE(rowsOf(*boss, u"[goodsnumchange]"_s,
                    {{u"wherestr"_s, u"a.batchid = '%1' and a.createdate between '%2' and '%3' "
                                     u"and a.goodsnum = 4.25"_s.arg(sale, today, tomorrow)}}),
             1);
    // the voided sale stays in the list, as voided
    QCOMPARE(stored(*boss, u"goodsbatch"_s, sale)[u"billstate"_s].toInt(), 2);

    // forbidnegative sits under the key stockrule, so it is saved directly rather than through
    // setParameter, which writes billrule rows.
    QCOMPARE(boss->call(u"savetable"_s,
                        tableText(u"syscfg"_s, {QJsonObject{{u"id"_s, newId()},
                                                            {u"cfgkey"_s, u"stockrule"_s},
                                                            {u"cfgcode"_s, u"forbidnegative"_s},
                                                            {u"cfgtext"_s, u"1"_s}}}))
                 .status(),
             0);
    const QString sale2 = newId();
    // Selling 9 leaves 10.5 - 9 = 1.5, still not negative.
    QCOMPARE(saveBill(*boss, header(sale2, 2), {line(sale2, drill, 9, -1)}).status(), 0);
    // Voiding the purchase would take away its 10.5 drills: 1.5 - 10.5 = -9, so the message
    // reports a shortfall of 9, and neither the state nor either stock moves.
    const TResult refused = setState(*boss, u"goodsbatch"_s, purchase, 2);
    QVERIFY2(refused.message().startsWith(u"已设置禁止负库存，库存不足：电钻 差9"_s),
             qPrintable(refused.message()));
    QCOMPARE(stored(*boss, u"goodsbatch"_s, purchase)[u"billstate"_s].toInt(), 0);
    QCOMPARE(stockOf(*boss, drill), 1.5);
    QCOMPARE(stockOf(*boss, saw), 4.25);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Two computers return the same line at once: the unit's writes are serialised, so the
// second sees the first and is refused.
void TstBillStates::concurrentReturnsOfOneLine()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods drill = addGoods(*boss, u"电钻"_s, 0);
    // Four rounds give the two threads more than one chance to overlap.
    for (int round = 0; round < 4; ++round) {
        const QString sale = newId();
        const QJsonObject sold = line(sale, drill, 5, -1);
        QCOMPARE(saveBill(*boss, header(sale, 2), {sold}).status(), 0);
        std::array<TResult, 2> results;
        std::vector<std::thread> computers;
        for (size_t c = 0; c < results.size(); ++c)
            computers.emplace_back([&, c] {
                TWireClient client(m_service->port());
                client.setVisitId(boss->visitId());
                const QString ret = newId();
                // Each returns 3 of the 5 sold, together 6, so at most one of them fits.
                results[c] = saveBill(client, header(ret, 4, sale),
                                      {line(ret, drill, 3, 1, 1, sold[u"id"_s].toString())});
            });
        for (std::thread &t : computers)
            t.join();
        // Exactly one succeeds; the other sees 5 - 3 = 2 left.
        QCOMPARE(int(results[0].status() == 0) + int(results[1].status() == 0), 1);
        const TResult &refused = results[0].status() == 0 ? results[1] : results[0];
        const TResult &taken = results[0].status() == 0 ? results[0] : results[1];
        // XT numbers a return of sales.
        QVERIFY(taken.json[u"data"_s][0][u"batchno"_s].toString().startsWith(u"XT"_s));
        QCOMPARE(refused.message(), u"商品[电钻]最多还可退 2"_s);
        QCOMPARE(returnable(*boss, sale), QList<double>{2});
    }
    QCOMPARE(stockOf(*boss, drill), -8.0); // four sales of 5, four returns of 3
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

// Lines whose header never came are removed a day after their write, and whatever they
// moved moves back; the write log keeps 90 days. Both happen as the service starts.
void TstBillStates::headerlessLinesAndOldWriteLogArePruned()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods drill = addGoods(*boss, u"电钻"_s, 10);
    const QString orphan = newId(), fresh = newId(), kept = newId();
    // Two lines, of 3 and 1, of a bill whose header is never sent; they move no stock.
    QCOMPARE(boss->call(u"savetable"_s,
                        tableText(u"goodsdetail"_s,
                                  {line(orphan, drill, 3, -1), line(orphan, drill, 1, -1, 2)}))
                 .status(),
             0);
    // A bill stored whole, taking the stock from 10 to 8.
    QCOMPARE(saveBill(*boss, header(kept, 2), {line(kept, drill, 2, -1)}).status(), 0);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData()); // lines of a bill being saved are no problem
    // A headerless line written now: younger than a day, it must survive the restart.
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"goodsdetail"_s, {line(fresh, drill, 1, -1)}))
                 .status(),
             0);
    // the goods row written long ago: a stale save of it no longer names its writer
    const qint64 goodsStamp = stored(*boss, u"goodsinfo"_s, drill.id)[u"updatetime"_s].toInteger();
    const QString unit = boss->unitid();
    // Stopped so the statements below run without the service writing at the same time.
    m_service->stop();
    // A day old, and as a release before bills posted whole left them: moved by 3.
    QVERIFY(m_service->runOnStore(
        {u"UPDATE writelog SET writetime = '2000-01-01 00:00:00' WHERE unitid = '%1' AND stamp IN "
         "(SELECT updatetime FROM goodsdetail WHERE unitid = '%1' AND batchid = '%2') "
         "OR stamp = %3"_s.arg(unit, orphan)
             .arg(goodsStamp),
         u"INSERT INTO goodsnumlog (id, unitid, changeflag, updatetime, createdate, goodsid, "
         "batchid, lineid, goodsnum, goodsprice, goodsamt) SELECT 'legacy', unitid, 0, updatetime, "
         "createdate, goodsid, batchid, id, -3, 4, -12 FROM goodsdetail WHERE unitid = '%1' AND "
         "batchid = '%2' AND goodsnum = 3"_s.arg(unit, orphan),
         u"UPDATE goodsinfo SET goodsnum = goodsnum - 3 WHERE unitid = '%1'"_s.arg(unit)}));
    // The check exits 3 and names both the headerless lines and their unbalanced movement.
    QCOMPARE(check(&out), 3);
    QVERIFY2(out.contains("2 lines of bill " + orphan.toUtf8() + " have no header"),
             out.constData());
    QVERIFY2(out.contains("bill " + orphan.toUtf8() + " for goods " + drill.id.toUtf8() +
                          " has no header, but its movements add up to -3"),
             out.constData());

    QVERIFY2(m_service->start(), m_service->log().constData());
    boss = std::make_unique<TWireClient>(m_service->port());
    QVERIFY(boss->login(unit, u"boss"_s, u"secret-1"_s));
    // Pruning at start gives the 3 back, 5 to 8; the wait allows for it finishing after the
    // service starts listening.
    QTRY_COMPARE_WITH_TIMEOUT(stockOf(*boss, drill), 8.0, 20000);
    QCOMPARE(rowsOf(*boss, u"goodsdetail"_s, {{u"batchid"_s, orphan}}), 0);
    QCOMPARE(rowsOf(*boss, u"goodsdetail"_s, {{u"batchid"_s, fresh}}), 1);
    QCOMPARE(rowsOf(*boss, u"goodsdetail"_s, {{u"batchid"_s, kept}}), 1);
    QVERIFY2(check(&out) == 0, out.constData());
    // The basetime is older than the goods stamp, whose writelog row was aged past 90 days, so the
    // refusal is the general message for a change by another computer.
    const TResult stale = boss->call(
        u"savetable"_s, tableText(u"goodsinfo"_s, {QJsonObject{{u"id"_s, drill.id},
                                                               {u"goodsname"_s, u"冲击钻"_s},
                                                               {u"basetime"_s, goodsStamp - 1}}}));
    QCOMPARE(stale.message(), u"该记录已被其他电脑修改，请刷新后再改"_s);
}

// A store made by the release before states and returns opens; its bill reads as entered and
// can be approved and returned.
void TstBillStates::storeOfThePreviousRelease()
{
    auto boss = newUnit();
    QVERIFY(boss);
    const TGoods drill = addGoods(*boss, u"电钻"_s, 0);
    const QString purchase = newId();
    const QJsonObject bought = line(purchase, drill, 6, 1);
    QCOMPARE(saveBill(*boss, header(purchase, 1), {bought}).status(), 0);
    const QJsonObject entry = financeEntry();
    QCOMPARE(boss->call(u"savetable"_s, tableText(u"finadetail"_s, {entry})).status(), 0);
    const QString unit = boss->unitid();
    m_service->stop();
    // Removes what the later schema added, along with its version rows from 4 on, so the restart
    // migrates the store again; runOnStore stops at the first statement that fails.
    QVERIFY(m_service->runOnStore({u"DROP INDEX goodsbatch_source"_s,
                                   u"DROP INDEX goodsdetail_sourceline"_s,
                                   u"DROP INDEX goodsnumlog_batch"_s, u"DROP INDEX writelog_time"_s,
                                   u"ALTER TABLE goodsbatch DROP COLUMN billstate"_s,
                                   u"ALTER TABLE goodsbatch DROP COLUMN sourceid"_s,
                                   u"ALTER TABLE goodsdetail DROP COLUMN sourcelineid"_s,
                                   u"ALTER TABLE finadetail DROP COLUMN billstate"_s,
                                   u"DELETE FROM schemaversion WHERE version >= 4"_s}));
    QVERIFY2(m_service->start(), m_service->log().constData());
    boss = std::make_unique<TWireClient>(m_service->port());
    QVERIFY(boss->login(unit, u"boss"_s, u"secret-1"_s));

    // The default -1 tells a missing column apart from the 0 expected after migration.
    QCOMPARE(stored(*boss, u"goodsbatch"_s, purchase)[u"billstate"_s].toInt(-1), 0);
    QCOMPARE(stored(*boss, u"finadetail"_s, entry[u"id"_s].toString())[u"billstate"_s].toInt(-1),
             0);
    QCOMPARE(setState(*boss, u"goodsbatch"_s, purchase, 1).status(), 0);
    // Once approved, the old purchase can return all 6; after 2 are returned, 4 remain and stock
    // is 6 - 2 = 4.
    QCOMPARE(returnable(*boss, purchase), QList<double>{6});
    const QString ret = newId();
    QCOMPARE(saveBill(*boss, header(ret, 3, purchase),
                      {line(ret, drill, 2, -1, 1, bought[u"id"_s].toString())})
                 .status(),
             0);
    QCOMPARE(returnable(*boss, purchase), QList<double>{4});
    QCOMPARE(stockOf(*boss, drill), 4.0);
    QByteArray out;
    QVERIFY2(check(&out) == 0, out.constData());
}

QTEST_GUILESS_MAIN(TstBillStates)
#include "tst_billstates.moc"
