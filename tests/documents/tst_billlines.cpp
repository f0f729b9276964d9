// The bill line table: line amounts as a person types them into the grid, goods merged by
// scanning and picking, change states, deletion, reordering, loading and the save selection.
#include "common/memtablemodel.h"
#include "documents/billfields.h"
#include "documents/billlines.h"
#include "documents/lineamount.h"
#include "documents/stockcheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The header of a bill being entered: one row with its id, counterpart and state.
void makeHeader(TMemTable &header, int changeflag, const QString &custid = u"C1"_s)
{
    header.setFieldDefs(BillHeaderFields());
    header.append();
    header.setValue(u"id", u"BILL1"_s);
    header.setValue(u"changeflag", changeflag);
    header.setValue(u"custid", custid);
    header.post();
}

// A goods table with one row per (id, name, price in, price out).
struct TGoods
{
    TMemTable table;
    TGoods()
    {
        table.setFieldDefs({{.name = u"id"_s, .kind = TFieldKind::Text, .size = 36},
                            {.name = u"goodsno"_s, .kind = TFieldKind::Text, .size = 20},
                            {.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 50},
                            {.name = u"goodsunit"_s, .kind = TFieldKind::Text, .size = 50},
                            {.name = u"goodsnum"_s, .kind = TFieldKind::Float},
                            {.name = u"goodspricein"_s, .kind = TFieldKind::Float},
                            {.name = u"goodspriceout"_s, .kind = TFieldKind::Float}});
    }
    // Makes the goods row current (appending it when new) with these prices.
    const TMemTable &row(const QString &id, double in, double out)
    {
        if (!table.locate(u"id", id))
            table.appendRecord({id, u"NO-"_s + id, u"商品"_s + id, u"个"_s, 100.0, in, out});
        table.edit();
        table.setValue(u"goodspricein", in);
        table.setValue(u"goodspriceout", out);
        table.post();
        return table;
    }
};

// A bill editor's line table with its grid model, as the user meets it.
struct TBill
{
    TMemTable header;
    std::unique_ptr<TBillLines> lines;
    std::unique_ptr<TMemTableModel> grid;
    QStringList warnings;

    explicit TBill(int kind = PurchaseBill, int headerState = 1, const QString &custid = u"C1"_s)
    {
        makeHeader(header, headerState, custid);
        lines = std::make_unique<TBillLines>(header);
        lines->setBillKind(kind);
        lines->setUnitId(u"100"_s);
        QObject::connect(lines.get(), &TBillLines::warning,
                         [this](const QString &text) { warnings << text; });
        grid = std::make_unique<TMemTableModel>(&lines->table());
    }
    TMemTable &t() { return lines->table(); }
    // Types into the grid cell as a person would.
    bool type(int row, const QString &field, const QString &text)
    {
        const int column = grid->columnOfField(t().fieldIndex(field));
        if (column < 0) { // a hidden column: show it, as the column setup would
            t().setFieldVisible(t().fieldIndex(field), true);
            return type(row, field, text);
        }
        return grid->setData(grid->index(row, column), text, Qt::EditRole);
    }
    double number(int row, const QString &field) const
    {
        return lines->table().value(row, lines->table().fieldIndex(field)).toDouble();
    }
    QString text(int row, const QString &field) const
    {
        return lines->table().text(row, lines->table().fieldIndex(field));
    }
    int state(int row) const { return int(number(row, u"changeflag"_s)); }
};

// The rows a "savetable" body carries.
QJsonArray sentRows(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(u"data").toArray();
}

// Lines as the service returns them for a stored bill.
QJsonArray storedLines(const QStringList &goods)
{
    QJsonArray rows;
    int recno = 1;
    for (const QString &id : goods) {
        rows.append(QJsonObject{{u"id"_s, u"L-"_s + id},
                                {u"unitid"_s, u"100"_s},
                                {u"changeflag"_s, 0},
                                {u"updatetime"_s, 7},
                                {u"batchid"_s, u"BILL1"_s},
                                {u"goodsid"_s, id},
                                {u"goodsname"_s, u"商品"_s + id},
                                {u"goodsnum"_s, 2},
                                {u"goodsprice"_s, 5},
                                {u"goodsamt"_s, 10},
                                {u"goodsnumdir"_s, 1},
                                {u"recno"_s, recno++}});
    }
    return rows;
}

} // namespace

class TestBillLines : public QObject
{
    Q_OBJECT

private slots:
    void roundingTiesToEven_data();
    void roundingTiesToEven();
    void typedFactorsGiveTheAmount_data();
    void typedFactorsGiveTheAmount();
    void badInputIsRefusedAndChangesNothing_data();
    void badInputIsRefusedAndChangesNothing();
    void goodsAreMergedIntoTheLines();
    void goodsNeedACounterpart();
    void totalsAndCapitalsFollowTheLines();
    void changeStatesOfLinesAndHeader();
    void deletingLines();
    void movingLines();
    void loadingAStoredBill();
    void preparingTheSave();
    void saleLinesBelowZero_data();
    void saleLinesBelowZero();
};

void TestBillLines::roundingTiesToEven_data()
{
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("amount");
    QTest::newRow("exact") << 7.0 << 7.0;
    QTest::newRow("tie down to even cent") << 0.125 << 0.12;
    QTest::newRow("tie up to even cent") << 0.375 << 0.38;
    QTest::newRow("below the tie") << 1.2349 << 1.23;
    QTest::newRow("fifth decimal decides the fourth") << 2.00455 << 2.0;
    QTest::newRow("negative tie") << -0.125 << -0.12;
    QTest::newRow("large") << 123456789.995 << 123456790.0;
}

void TestBillLines::roundingTiesToEven()
{
    QFETCH(double, raw);
    QFETCH(double, amount);
    QCOMPARE(RoundLineAmount(raw), amount);
}

void TestBillLines::typedFactorsGiveTheAmount_data()
{
    // (field, text) pairs typed in order on a line of goods, then the expected area,
    // volume and amount
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<double>("area");
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("amount");
    QTest::newRow("quantity and price")
        << QStringList{u"goodsnum"_s, u"2"_s, u"goodsprice"_s, u"3.5"_s} << 1.0 << 1.0 << 7.0;
    QTest::newRow("length and width")
        << QStringList{u"goodslen"_s, u"2"_s, u"goodswidth"_s, u"3"_s, u"goodsprice"_s, u"10"_s}
        << 6.0 << 6.0 << 60.0;
    QTest::newRow("discount is a factor")
        << QStringList{u"goodsnum"_s,      u"3"_s,  u"goodsprice"_s, u"10"_s,
                       u"goodsdiscount"_s, u"0.9"_s}
        << 1.0 << 1.0 << 27.0;
    QTest::newRow("typed area is recomputed")
        << QStringList{u"goodsprice"_s, u"4"_s, u"goodsarea"_s, u"5"_s} << 1.0 << 1.0 << 4.0;
    QTest::newRow("height makes the volume")
        << QStringList{u"goodslen"_s,    u"2"_s,   u"goodswidth"_s, u"3"_s,
                       u"goodsheight"_s, u"0.5"_s, u"goodsprice"_s, u"2"_s}
        << 6.0 << 3.0 << 6.0;
    QTest::newRow("weight and tie to even")
        << QStringList{u"goodsweight"_s, u"0.25"_s, u"goodsprice"_s, u"0.5"_s} << 1.0 << 1.0
        << 0.12;
    QTest::newRow("emptied factor falls back")
        << QStringList{u"goodsprice"_s,    u"8"_s, u"goodsdiscount"_s, u"0.5"_s,
                       u"goodsdiscount"_s, u""_s}
        << 1.0 << 1.0 << 8.0;
    QTest::newRow("full-width digits of a Chinese input method")
        << QStringList{u"goodsnum"_s, u"１０"_s, u"goodsprice"_s, u"２．５"_s} << 1.0 << 1.0
        << 25.0;
    QTest::newRow("quantity emptied is none")
        << QStringList{u"goodsprice"_s, u"8"_s, u"goodsnum"_s, u" "_s} << 1.0 << 1.0 << 0.0;
}

void TestBillLines::typedFactorsGiveTheAmount()
{
    QFETCH(QStringList, typed);
    QFETCH(double, area);
    QFETCH(double, volume);
    QFETCH(double, amount);
    TBill bill;
    bill.lines->ResetLines();
    TGoods goods;
    QVERIFY(bill.lines->AddGoods(goods.row(u"G1"_s, 1, 2)));
    for (qsizetype i = 0; i + 1 < typed.size(); i += 2)
        QVERIFY2(bill.type(0, typed[i], typed[i + 1]), qPrintable(typed[i]));
    QCOMPARE(bill.number(0, u"goodsarea"_s), area);
    QCOMPARE(bill.number(0, u"goodsvolume"_s), volume);
    QCOMPARE(bill.number(0, u"goodsamt"_s), amount);
    QCOMPARE(bill.header.value(u"occuramt").toDouble(), amount);
    QVERIFY(bill.warnings.isEmpty());
}

void TestBillLines::badInputIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    QTest::newRow("quantity on a blank line")
        << 1 << u"goodsnum"_s << u"3"_s << u"请先双击列表选择商品，再输入数量或价格！"_s;
    QTest::newRow("price on a blank line")
        << 1 << u"goodsprice"_s << u"3"_s << u"请先双击列表选择商品，再输入数量或价格！"_s;
    QTest::newRow("no number") << 0 << u"goodsnum"_s << u"三个"_s << u"[三个]不是有效的数字！"_s;
    QTest::newRow("quote") << 0 << u"goodsprice"_s << u"1'"_s << u"[1']不是有效的数字！"_s;
    QTest::newRow("infinite") << 0 << u"goodsdiscount"_s << u"1e999"_s
                              << u"[1e999]不是有效的数字！"_s;
    QTest::newRow("amount too large")
        << 0 << u"goodsprice"_s << u"1e300"_s << u"金额超出范围，请检查数量、价格和折扣！"_s;
    QTest::newRow("quantity times price too large")
        << 0 << u"goodsnum"_s << u"2e12"_s << u"金额超出范围，请检查数量、价格和折扣！"_s;
}

void TestBillLines::badInputIsRefusedAndChangesNothing()
{
    QFETCH(int, row);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    TBill bill;
    bill.lines->ResetLines();
    TGoods goods;
    QVERIFY(bill.lines->AddGoods(goods.row(u"G1"_s, 1.5, 2)));
    const QList<QVariantList> before{bill.t().rowValues(0), bill.t().rowValues(1)};
    QVERIFY(!bill.type(row, field, text));
    QCOMPARE(bill.warnings, QStringList{warning});
    bill.t().checkBrowseMode();
    QCOMPARE(bill.t().rowValues(0), before[0]);
    QCOMPARE(bill.t().rowValues(1), before[1]);
    QCOMPARE(bill.header.value(u"occuramt").toDouble(), 1.5);
}

void TestBillLines::goodsAreMergedIntoTheLines()
{
    TBill bill;
    bill.lines->setDetailNum(2);
    bill.lines->ResetLines();
    TGoods goods;
    QVERIFY(bill.lines->AddGoods(goods.row(u"G1"_s, 3, 9)));
    // the same goods again, meanwhile with another price: one line, quantity 2, first price
    QVERIFY(bill.lines->AddGoods(goods.row(u"G1"_s, 4, 9)));
    QVERIFY(bill.lines->AddGoods(goods.row(u"G2"_s, 5, 9)));
    // every blank line used: the next goods get a new line
    QVERIFY(bill.lines->AddGoods(goods.row(u"G3"_s, 6, 9)));
    bill.t().checkBrowseMode();
    QCOMPARE(bill.t().rowCount(), 3);
    QCOMPARE(bill.text(0, u"goodsid"_s), u"G1"_s);
    QCOMPARE(bill.number(0, u"goodsnum"_s), 2.0);
    QCOMPARE(bill.number(0, u"goodsprice"_s), 3.0);
    QCOMPARE(bill.text(0, u"goodsname"_s), u"商品G1"_s);
    QCOMPARE(bill.text(0, u"goodsunit"_s), u"个"_s);
    QCOMPARE(bill.text(0, u"goodsno"_s), u"NO-G1"_s);
    QCOMPARE(bill.text(2, u"goodsid"_s), u"G3"_s);
    QCOMPARE(bill.number(2, u"goodsamt"_s), 6.0);
    QCOMPARE(bill.t().currentRow(), 2);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(bill.text(row, u"batchid"_s), u"BILL1"_s);
        QCOMPARE(bill.number(row, u"goodsnumdir"_s), 1.0);
        QCOMPARE(bill.text(row, u"unitid"_s), u"100"_s);
        QCOMPARE(bill.text(row, u"id"_s).size(), 32);
    }

    // a sale bill takes the sale price and moves stock out
    TBill sale(SaleBill);
    sale.lines->ResetLines();
    QVERIFY(sale.lines->AddGoods(goods.row(u"G1"_s, 3, 9)));
    sale.t().checkBrowseMode();
    QCOMPARE(sale.number(0, u"goodsprice"_s), 9.0);
    QCOMPARE(sale.number(0, u"goodsnumdir"_s), -1.0);
}

void TestBillLines::goodsNeedACounterpart()
{
    TBill bill(PurchaseBill, 1, QString());
    bill.lines->ResetLines();
    const QVariantList before = bill.t().rowValues(0);
    TGoods goods;
    QVERIFY(!bill.lines->AddGoods(goods.row(u"G1"_s, 3, 9)));
    QCOMPARE(bill.warnings, QStringList{u"请先选择供应商或客户!"_s});
    QCOMPARE(bill.t().rowValues(0), before);
    QCOMPARE(bill.t().rowCount(), TBillLines::DefaultDetailNum);
}

void TestBillLines::totalsAndCapitalsFollowTheLines()
{
    TBill bill;
    bill.lines->ResetLines();
    QSignalSpy totals(bill.lines.get(), &TBillLines::totalsChanged);
    TGoods goods;
    bill.lines->AddGoods(goods.row(u"G1"_s, 1234, 0));
    bill.lines->AddGoods(goods.row(u"G2"_s, 0.5, 0));
    QCOMPARE(bill.header.value(u"occuramt").toDouble(), 1234.5);
    QCOMPARE(bill.header.text(u"occuramttext"), u"壹仟贰佰叁拾肆元伍角"_s);
    QCOMPARE(totals.last().at(0).toDouble(), 1234.5);
    // a total typed into the header stays until the next line change
    bill.header.setValue(u"occuramt", 1000.0);
    QVERIFY(bill.type(1, u"goodsnum"_s, u"3"_s));
    QCOMPARE(bill.header.value(u"occuramt").toDouble(), 1235.5);
}

void TestBillLines::changeStatesOfLinesAndHeader()
{
    TBill bill(PurchaseBill, 0);
    QVERIFY(bill.lines->LoadLines(storedLines({u"G1"_s, u"G2"_s})));
    QCOMPARE(bill.state(0), 0);
    QVERIFY(bill.type(0, u"goodsprice"_s, u"6"_s));
    bill.t().checkBrowseMode();
    QCOMPARE(bill.state(0), 2);
    QCOMPARE(bill.number(0, u"updatetime"_s), 0.0);
    QCOMPARE(bill.number(0, u"goodsamt"_s), 12.0);
    QCOMPARE(bill.state(1), 0);
    QCOMPARE(bill.header.value(u"changeflag").toInt(), 2);
    // the filler lines were made the normal way: new, with the bill's id
    QCOMPARE(bill.state(2), 1);
    QCOMPARE(bill.text(2, u"batchid"_s), u"BILL1"_s);

    // a new bill's header stays new whatever the lines do
    TBill fresh;
    fresh.lines->ResetLines();
    TGoods goods;
    fresh.lines->AddGoods(goods.row(u"G1"_s, 2, 2));
    fresh.type(0, u"goodsnum"_s, u"4"_s);
    QCOMPARE(fresh.header.value(u"changeflag").toInt(), 1);
    fresh.t().checkBrowseMode();
    QCOMPARE(fresh.state(0), 1);
}

void TestBillLines::deletingLines()
{
    TBill bill(PurchaseBill, 2);
    QVERIFY(bill.lines->LoadLines(storedLines({u"G1"_s, u"G2"_s})));
    QCOMPARE(bill.t().rowCount(), TBillLines::DefaultDetailNum);
    bill.lines->RecalcTotals();
    QCOMPARE(bill.header.value(u"occuramt").toDouble(), 20.0);

    // a stored line is hidden but kept as a deletion; the total drops
    bill.t().setCurrentRow(0);
    bill.lines->DeleteLine();
    QCOMPARE(bill.t().rowCount(), TBillLines::DefaultDetailNum - 1);
    QCOMPARE(bill.t().totalRowCount(), TBillLines::DefaultDetailNum);
    QCOMPARE(bill.text(0, u"goodsid"_s), u"G2"_s);
    QCOMPARE(bill.header.value(u"occuramt").toDouble(), 10.0);
    QCOMPARE(bill.header.text(u"occuramttext"), u"壹拾元整"_s);
    QVERIFY(bill.t().locate(u"id", u"L-G1"_s) == false); // hidden from the shown lines

    // a blank line never stored disappears
    bill.t().setCurrentRow(3);
    bill.lines->DeleteLine();
    QCOMPARE(bill.t().rowCount(), TBillLines::DefaultDetailNum - 2);
    QCOMPARE(bill.t().totalRowCount(), TBillLines::DefaultDetailNum - 1);

    // nothing on an empty table
    TBill empty;
    empty.lines->setDetailNum(0);
    empty.lines->ResetLines();
    empty.lines->DeleteLine();
    QCOMPARE(empty.t().totalRowCount(), 0);
}

void TestBillLines::movingLines()
{
    TBill bill(PurchaseBill, 2);
    bill.lines->setDetailNum(0);
    QVERIFY(bill.lines->LoadLines(storedLines({u"G1"_s, u"G2"_s, u"G3"_s})));
    QVERIFY(bill.type(1, u"goodsnum"_s, u"5"_s)); // G2 changed
    bill.t().setCurrentRow(0);
    QVERIFY(!bill.lines->MoveRecord(u"up"));
    bill.t().setCurrentRow(2);
    QVERIFY(!bill.lines->MoveRecord(u"DOWN"));
    QCOMPARE(bill.text(0, u"goodsid"_s), u"G1"_s);

    bill.t().setCurrentRow(1);
    const QVariantList g2 = bill.t().rowValues(1);
    const QVariantList g1 = bill.t().rowValues(0);
    QVERIFY(bill.lines->MoveRecord(u"Up"));
    QCOMPARE(bill.t().currentRow(), 0);
    QCOMPARE(bill.t().rowValues(0), g2); // every value moved, states and recno included
    QCOMPARE(bill.t().rowValues(1), g1);
    QVERIFY(bill.lines->MoveRecord(u"down"));
    QCOMPARE(bill.t().currentRow(), 1);
    QCOMPARE(bill.t().rowValues(1), g2);
}

void TestBillLines::loadingAStoredBill()
{
    TBill bill(PurchaseBill, 2);
    QJsonArray rows = storedLines({u"G1"_s, u"G2"_s, u"G3"_s});
    QJsonObject withoutState = rows[2].toObject();
    withoutState.remove(u"changeflag"_s);
    rows[2] = withoutState;
    QVERIFY(bill.lines->LoadLines(rows));
    QCOMPARE(bill.t().rowCount(), 6);
    QCOMPARE(bill.t().currentRow(), 0);
    QVERIFY(bill.t().isFilterOn());
    QCOMPARE(bill.state(2), 1);
    QCOMPARE(bill.lines->goodsLineCount(), 3);
    // more lines than the bill shows at least: no filler
    TBill many(PurchaseBill, 2);
    many.lines->setDetailNum(2);
    QVERIFY(many.lines->LoadLines(rows));
    QCOMPARE(many.t().rowCount(), 3);
    // a reply without rows leaves an empty table
    QVERIFY(!many.lines->LoadLines(QJsonValue(u"oops"_s)));
    QCOMPARE(many.t().totalRowCount(), 0);
}

void TestBillLines::preparingTheSave()
{
    // three lines and six shown: the blank lines are not sent and are stored afterwards
    TBill bill(SaleBill, 2);
    QVERIFY(bill.lines->LoadLines(storedLines({u"G1"_s, u"G2"_s, u"G3"_s})));
    QVERIFY(bill.type(2, u"goodsnum"_s, u"7"_s)); // G3 changed
    bill.t().setCurrentRow(0);
    bill.lines->DeleteLine(); // G1 deleted
    TGoods goods;
    QVERIFY(bill.lines->AddGoods(goods.row(u"G4"_s, 1, 2))); // into the first blank line

    const QJsonArray sent = sentRows(bill.lines->PrepareLinesForSave(SaleBill));
    QCOMPARE(bill.lines->preparedCount(), sent.size());
    QHash<QString, QJsonObject> byGoods;
    for (const QJsonValue &row : sent)
        byGoods.insert(row[u"goodsid"].toString(), row.toObject());
    QCOMPARE(QSet<QString>(byGoods.keyBegin(), byGoods.keyEnd()),
             (QSet<QString>{u"G1"_s, u"G2"_s, u"G3"_s, u"G4"_s}));
    QCOMPARE(byGoods[u"G1"_s][u"changeflag"].toInt(), 3);
    QCOMPARE(byGoods[u"G1"_s][u"recno"].toInt(), 1); // a deleted line keeps its number
    // G2 moved up into the deleted line's place: sent with its new number, so that the
    // order the service keeps is the order shown
    QCOMPARE(byGoods[u"G2"_s][u"changeflag"].toInt(), 2);
    QCOMPARE(byGoods[u"G2"_s][u"recno"].toInt(), 1);
    QCOMPARE(byGoods[u"G3"_s][u"changeflag"].toInt(), 2);
    QCOMPARE(byGoods[u"G3"_s][u"recno"].toInt(), 2);
    QCOMPARE(byGoods[u"G3"_s][u"goodsnum"].toDouble(), 7.0);
    QCOMPARE(byGoods[u"G4"_s][u"changeflag"].toInt(), 1);
    QCOMPARE(byGoods[u"G4"_s][u"recno"].toInt(), 3);
    QCOMPARE(byGoods[u"G4"_s][u"goodsnumdir"].toInt(), -1);
    QVERIFY(!byGoods[u"G4"_s].contains(u"goodsnote")); // empty fields stay out
    // the blank lines are now stored and not sent
    QCOMPARE(bill.t().rowCount(), 5);
    QCOMPARE(bill.text(0, u"goodsid"_s), u"G2"_s);
    for (int row = 3; row < 5; ++row)
        QCOMPARE(bill.state(row), 0);
    QVERIFY(bill.t().isFilterOn());
    QCOMPARE(bill.t().currentRow(), 0);

    // a stored line moved to another place is sent with its new number
    TBill moved(PurchaseBill, 2);
    moved.lines->setDetailNum(0);
    QVERIFY(moved.lines->LoadLines(storedLines({u"G1"_s, u"G2"_s})));
    moved.t().setCurrentRow(1);
    QVERIFY(moved.lines->MoveRecord(u"UP"));
    const QJsonArray reordered = sentRows(moved.lines->PrepareLinesForSave(PurchaseBill));
    QCOMPARE(reordered.size(), 2);
    QCOMPARE(reordered[0][u"goodsid"].toString(), u"G2"_s);
    QCOMPARE(reordered[0][u"recno"].toInt(), 1);
    // a line in its place and unchanged is not sent: a bill saved again sends nothing
    TBill same(PurchaseBill, 2);
    QVERIFY(same.lines->LoadLines(storedLines({u"G1"_s})));
    QCOMPARE(sentRows(same.lines->PrepareLinesForSave(PurchaseBill)).size(), 0);
}

void TestBillLines::saleLinesBelowZero_data()
{
    QTest::addColumn<double>("onHand");
    QTest::addColumn<double>("storedOut");
    QTest::addColumn<QStringList>("typed"); // quantities typed on two lines of the same goods
    QTest::addColumn<bool>("below");
    QTest::newRow("enough") << 5.0 << 0.0 << QStringList{u"2"_s, u"3"_s} << false;
    QTest::newRow("one too many over two lines")
        << 5.0 << 0.0 << QStringList{u"2"_s, u"4"_s} << true;
    QTest::newRow("stored bill already took its part")
        << 1.0 << 4.0 << QStringList{u"2"_s, u"3"_s} << false;
    QTest::newRow("nothing on hand") << 0.0 << 0.0 << QStringList{u"0.5"_s, u"0"_s} << true;
}

void TestBillLines::saleLinesBelowZero()
{
    QFETCH(double, onHand);
    QFETCH(double, storedOut);
    QFETCH(QStringList, typed);
    QFETCH(bool, below);
    TBill bill(SaleBill);
    bill.lines->ResetLines();
    TGoods goods;
    bill.lines->AddGoods(goods.row(u"G1"_s, 1, 2));
    bill.lines->AddGoods(goods.row(u"G2"_s, 1, 2));
    // the second line carries the same goods, as a loaded bill may
    bill.t().setCurrentRow(1);
    bill.t().edit();
    bill.t().setValue(u"goodsid", u"G1"_s);
    bill.t().post();
    QVERIFY(bill.type(0, u"goodsnum"_s, typed[0]));
    QVERIFY(bill.type(1, u"goodsnum"_s, typed[1]));
    const QSet<QString> found =
        GoodsBelowZero({{u"G1"_s, onHand}}, {{u"G1"_s, storedOut}}, QuantitiesOut(bill.t()));
    QCOMPARE(found.contains(u"G1"_s), below);
    // goods of unknown stock are never flagged
    QVERIFY(GoodsBelowZero({}, {}, QuantitiesOut(bill.t())).isEmpty());
}

QTEST_GUILESS_MAIN(TestBillLines)
#include "tst_billlines.moc"
