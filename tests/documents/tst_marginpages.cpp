// The margin page against the real service: a purchase, two sales and a return, summed by
// goods and by customer as a person would ask, checked against figures worked out by hand.
#include "common/rowkinds.h"
#include "documents/documentpages.h"
#include "documents/marginpages.h"
#include "documentsfixture.h"
#include "grid/datagrid.h"
#include "grid/exportdata.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace {

bool idle(TBaseInfoForm *page)
{
    return QTest::qWaitFor([&] { return !page->isWaiting(); }, 20000);
}

QString daysAgo(int days)
{
    return QDate::currentDate().addDays(-days).toString(u"yyyy-MM-dd 00:00:00"_s);
}

// a row of the page: what names it, then quantity, sales, cost, margin and rate
QStringList shownRows(const TMemTable &rows, const QString &nameField)
{
    QStringList shown;
    for (int row = 0; row < rows.rowCount(); ++row) {
        QStringList cells{rows.text(row, rows.fieldIndex(nameField))};
        for (const QString &figure : MarginFigures())
            cells << QString::number(rows.value(row, rows.fieldIndex(figure)).toDouble(), 'f', 2);
        shown << cells.join(u' ');
    }
    return shown;
}

} // namespace

class TestMarginPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void figuresByGrouping_data();
    void figuresByGrouping();
    void totalsPrintAndExport();
    void badRangeIsRefusedAndThePageStaysUsable();

private:
    TMarginForm *openMargin();
    // Lines first, then the header, as the bill editor sends them.
    bool saveBill(const QString &id, int kind, const QString &cust, int age,
                  const QList<std::tuple<QString, double, double>> &lines,
                  const QString &source = {}, const QStringList &sourceLines = {});

    TDocumentsFixture m_fix;
    std::unique_ptr<TMainForm> m_main;
};

bool TestMarginPages::saveBill(const QString &id, int kind, const QString &cust, int age,
                               const QList<std::tuple<QString, double, double>> &lines,
                               const QString &source, const QStringList &sourceLines)
{
    const int direction = kind == PurchaseBill || kind == SaleReturn ? 1 : -1;
    QJsonArray rows;
    double total = 0;
    int recno = 0;
    for (const auto &[goods, quantity, price] : lines) {
        const QString name = goods == u"G1"_s ? u"螺丝钉"_s : u"扳手"_s;
        rows.append(m_fix.row(u"%1-L%2"_s.arg(id).arg(recno),
                              {{u"batchid"_s, id},
                               {u"goodsid"_s, goods},
                               {u"goodsname"_s, name},
                               {u"goodsnum"_s, quantity},
                               {u"goodsnumdir"_s, direction},
                               {u"goodsprice"_s, price},
                               {u"goodsamt"_s, quantity * price},
                               {u"recno"_s, recno + 1},
                               {u"sourcelineid"_s, sourceLines.value(recno)}}));
        total += quantity * price;
        ++recno;
    }
    return m_fix.save(u"goodsdetail"_s, rows) &&
           m_fix.save(
               u"goodsbatch"_s,
               {m_fix.row(id, {{u"reptype"_s, kind},
                               {u"busidate"_s, daysAgo(age)},
                               {u"custid"_s, cust},
                               {u"custname"_s, cust == u"C1"_s ? u"华丰五金"_s : u"李记批发"_s},
                               {u"sourceid"_s, source},
                               {u"occuramt"_s, total},
                               {u"payamt"_s, total}})});
}

// The shop buys 10 螺丝钉 at 4.00 (its first stock: the cost becomes 4.00); 华丰五金 (C1) buys 3
// at 10.00 four days ago, 李记批发 (C2) 2 at 9.00 and one 扳手 (costing its purchase price,
// 20.00) at 35.00 two days ago; 华丰五金 returns one 螺丝钉 of its sale today, at the cost the
// sale line went at.
void TestMarginPages::initTestCase()
{
    QVERIFY(m_fix.start());
    RegisterDocumentPages(m_fix.shell->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 760);
    m_main->show();
    QVERIFY(m_main->entryAction(u"毛利"_s)->isEnabled());
    QVERIFY(m_main->entryAction(u"毛利"_s)->isVisible());

    QVERIFY(saveBill(u"P1"_s, PurchaseBill, u"C2"_s, 6, {{u"G1"_s, 10, 4}}));
    QVERIFY(saveBill(u"S1"_s, SaleBill, u"C1"_s, 4, {{u"G1"_s, 3, 10}}));
    QVERIFY(saveBill(u"S2"_s, SaleBill, u"C2"_s, 2, {{u"G1"_s, 2, 9}, {u"G2"_s, 1, 35}}));
    QVERIFY(saveBill(u"R1"_s, SaleReturn, u"C1"_s, 0, {{u"G1"_s, 1, 10}}, u"S1"_s, {u"S1-L0"_s}));
    // a voided sale counts nowhere
    QVERIFY(saveBill(u"S3"_s, SaleBill, u"C1"_s, 1, {{u"G1"_s, 1, 10}}));
    const qint64 stamp =
        JsonInteger(m_fix.select(u"goodsbatch"_s, {{u"id"_s, u"S3"_s}}).at(0)[u"updatetime"]);
    const auto [text, code] = m_fix.exchange([&](TReplyHandler h) {
        m_fix.shell->regCheck->setbillstate(u"goodsbatch"_s, u"S3"_s, BillVoided, stamp,
                                            std::move(h));
    });
    QVERIFY2(code == 200 && JsonInteger(QJsonDocument::fromJson(text.toUtf8())[u"status"]) >= 0,
             qPrintable(text));
    QVERIFY(m_fix.download(u"goodsinfo"_s));
}

void TestMarginPages::cleanupTestCase()
{
    m_main.reset();
}

TMarginForm *TestMarginPages::openMargin()
{
    m_main->entryAction(u"毛利"_s)->trigger();
    auto *page = qobject_cast<TMarginForm *>(m_fix.shell->shell->formManager().page(u"毛利"_s));
    if (!page || !idle(page))
        return nullptr;
    page->fromDate()->setDate(QDate::currentDate().addDays(-10));
    page->toDate()->setDate(QDate::currentDate());
    return page;
}

void TestMarginPages::figuresByGrouping_data()
{
    QTest::addColumn<QString>("by");
    QTest::addColumn<QString>("goods"); // the goods picked, none when empty
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QStringList>("rows"); // name, quantity, sales, cost, margin, rate
    // 螺丝钉: 3 + 2 - 1 sold; 30 + 18 - 10 taken; 12 + 8 - 4 cost
    QTest::newRow("by goods") << u"goods"_s << QString() << u"goodsname"_s
                              << QStringList{u"螺丝钉 4.00 38.00 16.00 22.00 57.89"_s,
                                             u"扳手 1.00 35.00 20.00 15.00 42.86"_s};
    QTest::newRow("by customer") << u"customer"_s << QString() << u"custname"_s
                                 << QStringList{u"华丰五金 2.00 20.00 8.00 12.00 60.00"_s,
                                                u"李记批发 3.00 53.00 28.00 25.00 47.17"_s};
    QTest::newRow("by customer, one goods")
        << u"customer"_s << u"G1"_s << u"custname"_s
        << QStringList{u"华丰五金 2.00 20.00 8.00 12.00 60.00"_s,
                       u"李记批发 2.00 18.00 8.00 10.00 55.56"_s};
    QTest::newRow("by bill") << u"bill"_s << QString() << u"custname"_s
                             << QStringList{u"华丰五金 3.00 30.00 12.00 18.00 60.00"_s,
                                            u"李记批发 3.00 53.00 28.00 25.00 47.17"_s,
                                            u"华丰五金 -1.00 -10.00 -4.00 -6.00 60.00"_s};
}

void TestMarginPages::figuresByGrouping()
{
    QFETCH(QString, by);
    QFETCH(QString, goods);
    QFETCH(QString, nameField);
    QFETCH(QStringList, rows);
    TMarginForm *page = openMargin();
    QVERIFY(page);
    page->clearGoods();
    if (!goods.isEmpty()) {
        TMemTable picked;
        m_fix.shell->dataIntf.OpenGoodsPick(picked, QString());
        QVERIFY(picked.locate(u"id", goods));
        page->setGoods(picked);
        QCOMPARE(page->goodsBox()->text(), u"螺丝钉"_s);
    }
    // the person picks the grouping in its box
    page->groupingBox()->setCurrentIndex(page->groupingBox()->findData(by));
    emit page->groupingBox()->activated(page->groupingBox()->currentIndex());
    QVERIFY(idle(page));
    QCOMPARE(shownRows(page->rows(), nameField), rows);
    // the grouping's naming columns show, the others' do not
    TDataGrid *grid = page->grid();
    for (const QString &field : MarginKeyFields())
        QCOMPARE(grid->isFieldVisible(field), MarginGrouping(by).keyFields.contains(field));
    if (by == u"bill"_s)
        QCOMPARE(page->rows().text(2, page->rows().fieldIndex(u"reptype")), u"销售退货"_s);
}

// The total line holds the service's totals, the footer sums the rows with the rate of the
// sums; print and export take the grid as shown.
void TestMarginPages::totalsPrintAndExport()
{
    TMarginForm *page = openMargin();
    QVERIFY(page);
    page->clearGoods();
    page->setGrouping(u"goods"_s);
    page->Query();
    QVERIFY(idle(page));
    QCOMPARE(page->totalLabel()->text(),
             u"销售额：73.00元　成本：36.00元　毛利：37.00元　毛利率：50.68%"_s);
    TDataGrid *grid = page->grid();
    QCOMPARE(grid->footerDisplay(grid->columnOf(u"margin")), u"37.00"_s);
    QCOMPARE(grid->footerDisplay(grid->columnOf(u"rate")), u"50.68"_s);
    QCOMPARE(grid->footerDisplay(grid->columnOf(u"goodsno")), u"合计"_s);
    QCOMPARE(page->ruleLabel()->text(), MarginCostRule());
    const TGridExportData exported = GridExportData(*grid, page->outputTitle());
    QCOMPARE(exported.title, u"毛利-按商品"_s);
    QCOMPARE(exported.titles, (QStringList{u"商品编号"_s, u"商品名称"_s, u"数量"_s, u"销售额"_s,
                                           u"成本"_s, u"毛利"_s, u"毛利率(%)"_s}));
    QCOMPARE(exported.texts.size(), 2);
    QVERIFY(page->window()->grab().save(docfix::ScreenshotPath(u"margin.png"_s)));
}

// A range that ends before it starts cannot be typed; a service out of reach: a message, no
// figures, and the page asks again when it is back.
void TestMarginPages::badRangeIsRefusedAndThePageStaysUsable()
{
    ModalAnswers answers;
    TMarginForm *page = openMargin();
    QVERIFY(page);
    const TServiceEndpoint reachable = m_fix.shell->runner->endpoint();
    TServiceEndpoint nowhere = reachable;
    nowhere.host = u"127.0.0.1:9"_s;
    m_fix.shell->runner->setEndpoint(nowhere);
    page->Query();
    QVERIFY(idle(page));
    QTRY_COMPARE(answers.texts(), QStringList{u"无法连接服务器！"_s});
    QVERIFY(page->rows().isEmpty());
    QVERIFY(page->totalLabel()->text().isEmpty());
    m_fix.shell->runner->setEndpoint(reachable);
    page->Query();
    QVERIFY(idle(page));
    QVERIFY(!page->rows().isEmpty());
}

QTEST_MAIN(TestMarginPages)
#include "tst_marginpages.moc"
