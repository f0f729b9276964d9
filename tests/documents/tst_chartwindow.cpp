// "图表(&C)" of the document lists against the real service: the sale list's chart by day with
// the period before and the returns taken off, its top customers, a refusal shown in the
// window, the finance list's income against expense, a service that cannot be reached, and
// the chart printed to a picture and a PDF.
#include "charts/chartwindow.h"
#include "common/rowkinds.h"
#include "documents/documentpages.h"
#include "documentsfixture.h"
#include "grid/listfilter.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "support/testpictures.h"

#include <QAbstractBarSeries>
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QProcess>

namespace {

// Gives a midnight timestamp relative to today in the form the bills' busidate takes; for example,
// day(-1) is yesterday at 00:00:00.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(u"yyyy-MM-dd 00:00:00"_s);
}

template <typename Series> Series *seriesOf(QChart *chart)
{
    // Returns the first series of the asked type, so a chart with two series of that type is only
    // read through its first one.
    for (QAbstractSeries *series : chart->series())
        if (auto *found = qobject_cast<Series *>(series))
            return found;
    return nullptr;
}

QList<double> barValues(QChart *chart, int set = 0)
{
    QList<double> values;
    auto *bars = seriesOf<QAbstractBarSeries>(chart);
    // An empty list stands for both "no bar series" and "no such set", so a comparison against
    // expected values fails rather than crashing.
    if (!bars || bars->count() <= set)
        return values;
    for (int i = 0; i < bars->barSets().at(set)->count(); ++i)
        values.append(bars->barSets().at(set)->at(i));
    return values;
}

QList<double> lineValues(QChart *chart)
{
    QList<double> values;
    if (auto *line = seriesOf<QLineSeries>(chart))
        for (const QPointF &point : line->points())
            values.append(point.y());
    return values;
}

QStringList categoriesOf(QChart *chart)
{
    // Only the first category axis is read; the chart's value axis is skipped by the cast.
    for (QAbstractAxis *axis : chart->axes())
        if (auto *categories = qobject_cast<QBarCategoryAxis *>(axis))
            return categories->categories();
    return {};
}

// Presses "图表(&C)" and waits for the window's chart.
TChartWindow *chartOf(TDocumentListForm *list)
{
    // The window is taken from the list after the trigger, so a second press returns the window
    // that is already open. A null is returned only if a window exists but is still asking after
    // 20 seconds.
    list->action(TBaseListForm::ShowChartAction)->trigger();
    TChartWindow *window = list->chartWindow();
    if (window && !QTest::qWaitFor([window] { return !window->isAsking(); }, 20000))
        return nullptr;
    return window;
}

bool chooseGrouping(TChartWindow *window, const QString &caption)
{
    QComboBox *box = window->groupingBox();
    const int at = box->findText(caption);
    if (at < 0)
        return false;
    box->setCurrentIndex(at);
    // The signal is emitted by hand because setCurrentIndex alone does not emit activated. That
    // signal is what makes the window ask the service again.
    emit box->activated(at);
    return QTest::qWaitFor([window] { return !window->isAsking(); }, 20000);
}

} // namespace

class TestChartWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void saleListByDayAndTopCustomers();
    void theListsFilterNarrowsTheChart();
    void financeListShowsIncomeAgainstExpense();
    void unreachableService();

private:
    TDocumentListForm *openList(const QString &entry, int fromOffset);

    // Declared before m_main, so the fixture is destroyed after the main form.
    TDocumentsFixture m_fix;
    std::unique_ptr<TMainForm> m_main;
    TTestPictures m_pictures;
};

void TestChartWindow::initTestCase()
{
    // Starts the service through the fixture before any page is registered or the main form is
    // built.
    QVERIFY(m_fix.start());
    RegisterDocumentPages(m_fix.shell->shell->formManager().registry());
    m_main = std::make_unique<TMainForm>();
    m_main->resize(1100, 760);
    m_main->show();

    // The amount is num times price, and the lines add up to their bills. S1 is 10×2.5 + 35 = 60,
    // S2 is 4×5 = 20, R1 is 2×2.5 = 5 and S3 is 35. dir is -1 on sale lines and 1 on the return
    // line.
    const auto line = [this](const QString &id, const QString &batch, const QString &goods,
                             double num, double price, int dir) {
        return m_fix.row(id, {{u"batchid"_s, batch},
                              {u"goodsid"_s, goods},
                              {u"goodsnum"_s, num},
                              {u"goodsprice"_s, price},
                              {u"goodsamt"_s, num * price},
                              {u"goodsnumdir"_s, dir},
                              {u"recno"_s, 1}});
    };
    const auto bill = [this](const QString &id, int kind, const QString &date, const QString &cust,
                             const QString &name, double amount) {
        return m_fix.row(id, {{u"reptype"_s, kind},
                              {u"busidate"_s, date},
                              {u"custid"_s, cust},
                              {u"custname"_s, name},
                              {u"occuramt"_s, amount}});
    };
    // the last three days: 60 and 20 sold, 5 brought back; 35 sold four days ago
    QVERIFY(m_fix.save(u"goodsdetail"_s, {line(u"L1"_s, u"S1"_s, u"G1"_s, 10, 2.5, -1),
                                          line(u"L2"_s, u"S1"_s, u"G2"_s, 1, 35, -1),
                                          line(u"L3"_s, u"S2"_s, u"G3"_s, 4, 5, -1),
                                          line(u"L4"_s, u"R1"_s, u"G1"_s, 2, 2.5, 1),
                                          line(u"L5"_s, u"S3"_s, u"G2"_s, 1, 35, -1)}));
    QVERIFY(m_fix.save(u"goodsbatch"_s,
                       {bill(u"S1"_s, SaleBill, day(0), u"C1"_s, u"华丰五金"_s, 60),
                        bill(u"S2"_s, SaleBill, day(-1), u"C2"_s, u"李记批发"_s, 20),
                        bill(u"R1"_s, SaleReturn, day(0), u"C1"_s, u"华丰五金"_s, 5),
                        bill(u"S3"_s, SaleBill, day(-4), u"C2"_s, u"李记批发"_s, 35)}));
    const auto entry = [this](const QString &id, int kind, const QString &date, double amount) {
        return m_fix.row(id, {{u"paytype"_s, kind},
                              {u"busidate"_s, date},
                              {u"finaid"_s, u"F1"_s},
                              {u"finaname"_s, u"现金"_s},
                              {u"occuramt"_s, amount}});
    };
    // The income falls yesterday and the expense today, so each lands in a different day's bar.
    QVERIFY(m_fix.save(u"finadetail"_s, {entry(u"E1"_s, IncomeEntry, day(-1), 300),
                                         entry(u"E2"_s, ExpenseEntry, day(0), 120)}));
}

void TestChartWindow::cleanupTestCase()
{
    m_main.reset();
}

TDocumentListForm *TestChartWindow::openList(const QString &entry, int fromOffset)
{
    m_main->RunEntry(entry);
    auto *list =
        qobject_cast<TDocumentListForm *>(TShellObjects::instance()->formManager().page(entry));
    // The dates are set only after the list has finished its first load. A list that never settles
    // gives null.
    if (!list || !QTest::qWaitFor([list] { return !list->isWaiting(); }, 20000))
        return nullptr;
    // With fromOffset -2 the range covers three days (two days ago, yesterday, today), which is
    // why each series below has three values.
    list->fromDate()->setDate(QDate::currentDate().addDays(fromOffset));
    list->toDate()->setDate(QDate::currentDate());
    return list;
}

void TestChartWindow::saleListByDayAndTopCustomers()
{
    TDocumentListForm *sales = openList(u"商品销售"_s, -2);
    QVERIFY(sales);
    QVERIFY(sales->action(TBaseListForm::ShowChartAction)->isVisible());
    TChartWindow *window = chartOf(sales);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->grouping(), TChartGrouping::Day);
    // the net of each day (the return taken off today's 60), and the days five to three before
    QCOMPARE(barValues(window->chart()), (QList<double>{0, 20, 55}));
    // The earlier period is days -5, -4 and -3; only S3's 35 falls in it, on day -4.
    QCOMPARE(lineValues(window->chart()), (QList<double>{0, 35, 0}));
    QVERIFY2(window->noteLabel()->text().contains(u"销售退货 5.00 元"_s),
             qPrintable(window->noteLabel()->text()));
    QVERIFY(m_pictures.save(window, u"sales-by-day.png"_s));

    // saved as it is shown: a picture, and a PDF page whose text reads
    const QString picture = m_pictures.filePath(u"saved-chart.png"_s);
    QVERIFY(window->SaveTo(picture));
    // The saved picture is twice the viewport's pixel size in each direction.
    QCOMPARE(QImage(picture).size(), window->chartView()->viewport()->size() * 2);
    const QString pdf = m_pictures.filePath(u"saved-chart.pdf"_s);
    QVERIFY(window->SaveTo(pdf));
    QProcess text;
    // Uses the external pdftotext tool and writes its output to stdout with "-". The test
    // therefore needs that tool on the PATH.
    text.start(u"pdftotext"_s, {pdf, u"-"_s});
    QVERIFY(text.waitForFinished(20000));
    QVERIFY2(QString::fromUtf8(text.readAllStandardOutput()).contains(u"销售净额"_s),
             "the PDF's legend is text");

    QVERIFY(chooseGrouping(window, u"客户前10名"_s));
    // the largest on top, where the category axis ends
    QCOMPARE(categoriesOf(window->chart()), (QStringList{u"李记批发"_s, u"华丰五金"_s}));
    // The order follows the categories: 李记批发 with 20 first, then 华丰五金 with 55, ascending by
    // amount.
    QCOMPARE(barValues(window->chart()), (QList<double>{20, 55}));
    QVERIFY(m_pictures.save(window, u"sales-top-customers.png"_s));

    // a range the service refuses by day: said in the window, the last chart kept
    sales->fromDate()->setDate(QDate::currentDate().addDays(-500));
    // Pressing the chart action again reuses the open window rather than making a new one.
    QVERIFY(chartOf(sales) == window);
    QCOMPARE(window->grouping(), TChartGrouping::Partner);         // the grouping chosen stays
    // From -500 days the range now takes in S3. 李记批发 becomes 20 + 35 = 55, level with 华丰五金's 55.
    QCOMPARE(barValues(window->chart()), (QList<double>{55, 55})); // with the sale of 4 days ago
    QVERIFY(chooseGrouping(window, u"按日"_s));
    QVERIFY2(window->noteLabel()->text().contains(u"按日统计最多400天"_s),
             qPrintable(window->noteLabel()->text()));
    // The refused by-day request leaves the partner chart's values in place.
    QCOMPARE(barValues(window->chart()), (QList<double>{55, 55}));
    window->close();
}

void TestChartWindow::theListsFilterNarrowsTheChart()
{
    TDocumentListForm *sales = openList(u"商品销售"_s, -2);
    QVERIFY(sales);
    TListFilter filter;
    TFilterRow row;
    row.field = u"custname"_s;
    row.op = TFilterOp::Equals;
    row.value = u"李记批发"_s;
    filter.rows = {row};
    // The filter is applied to the list before the chart is asked for, so the chart must carry the
    // list's filter.
    sales->ApplyFilter(filter);
    QVERIFY(QTest::qWaitFor([sales] { return !sales->isWaiting(); }, 20000));
    TChartWindow *window = chartOf(sales);
    QVERIFY(window);
    QVERIFY(chooseGrouping(window, u"按日"_s));
    // Only 李记批发's S2 (20, yesterday) remains. S1 and the return R1 belong to the other customer
    // and drop out of today's bar.
    QCOMPARE(barValues(window->chart()), (QList<double>{0, 20, 0}));
    // The earlier period is filtered too: S3 is 李记批发's, so its 35 on day -4 stays.
    QCOMPARE(lineValues(window->chart()), (QList<double>{0, 35, 0}));
    // The filter is cleared so later tests see the whole sale list.
    sales->ApplyFilter({});
    window->close();
}

void TestChartWindow::financeListShowsIncomeAgainstExpense()
{
    TDocumentListForm *income = openList(u"财务收入"_s, -2);
    QVERIFY(income);
    TChartWindow *window = chartOf(income);
    QVERIFY(window);
    QCOMPARE(window->groupingBox()->count(), 2); // by day and by month alone
    // Set 0 holds income and set 1 holds expense, each over the same three days.
    QCOMPARE(barValues(window->chart(), 0), (QList<double>{0, 300, 0}));
    QCOMPARE(barValues(window->chart(), 1), (QList<double>{0, 0, 120}));
    QVERIFY(m_pictures.save(window, u"finance-by-day.png"_s));
    window->close();
}

void TestChartWindow::unreachableService()
{
    TServiceEndpoint nowhere;
    // Points the endpoint at port 9 on the local host, where the test expects the connection to
    // fail.
    nowhere.host = u"127.0.0.1:9"_s;
    TRequestRunner runner(nowhere, [] { return u"1"_s; });
    TRegCheck operations(runner, [] { return u"1"_s; });
    // The window is built directly on the stack with its own operations, without any list or main
    // form.
    TChartWindow window(&operations, {});
    window.ShowFor({.source = u"goodsbatch"_s,
                    .kind = SaleBill,
                    .from = QDate::currentDate(),
                    .to = QDate::currentDate()});
    QVERIFY(QTest::qWaitFor([&] { return !window.isAsking(); }, 20000));
    // The note must be exactly the cannot-connect text once asking ends.
    QCOMPARE(window.noteLabel()->text(), u"无法连接服务器！"_s);
}

QTEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
