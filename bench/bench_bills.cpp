// The bill pages as a person meets them, against the real service on loopback with the
// program's default settings (service page size 100, goodsDetailNum 6):
//   - typing a quantity into a 200-line bill in the editor's grid (line, totals, capitals,
//     stock hint, repaint);
//   - saving a 20-line purchase bill, from the click on "保存(&S)" to the saved state (lines,
//     header, the next empty bill on the page);
//   - a bill list of 20 000 bills: the first page and page moves.
//
//   bench_bills [rounds]          (default 30)
#include "common/memtablemodel.h"
#include "documents/batchinfoeditform.h"
#include "documents/billfields.h"
#include "documents/documentpages.h"
#include "documentsfixture.h"
#include "grid/datagrid.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cstdio>

namespace {

struct TFigures
{
    QList<double> ms;
    void add(double value) { ms.append(value); }
    void print(const char *what)
    {
        std::sort(ms.begin(), ms.end());
        const auto at = [&](double q) {
            return ms.at(qMin(ms.size() - 1, qsizetype(q * ms.size())));
        };
        std::printf("%-44s n=%3lld  median %8.3f ms  p90 %8.3f ms  max %8.3f ms\n", what,
                    qlonglong(ms.size()), at(0.5), at(0.9), ms.last());
    }
};

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

TBatchInfoEditForm *openBill(TMainForm &main)
{
    return qobject_cast<TBatchInfoEditForm *>(
        main.OpenPageWith(u"TBatchInfoEditForm"_s, u"增加采购"_s, {PurchaseBill}));
}

// The bill's counterpart and `count` goods, put in the way a pick does.
void fillBill(TDocumentsFixture &fix, TBatchInfoEditForm &page, int count)
{
    TMemTable customer;
    fix.shell->dataIntf.OpenQuery(customer, u"select * from custinfo where id='C2'"_s);
    page.OnCustomerPicked(customer);
    TMemTable goods;
    fix.shell->dataIntf.OpenQuery(
        goods, u"select * from goodsinfo where goodsno like 'B%' order by goodsno"_s);
    for (int i = 0; i < count && !goods.eof(); ++i, goods.next())
        page.lines().AddGoods(goods);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    TDocumentsFixture fix;
    if (!fix.start())
        qFatal("the service did not start");
    QJsonArray goods;
    for (int i = 0; i < 200; ++i)
        goods.append(fix.row(u"BG%1"_s.arg(i), {{u"goodsno"_s, u"B%1"_s.arg(i, 5, 10, QChar(u'0'))},
                                                {u"goodsname"_s, u"测试商品%1"_s.arg(i)},
                                                {u"goodspricein"_s, 1.5 + i}}));
    if (!fix.save(u"goodsinfo"_s, goods) || !fix.download(u"goodsinfo"_s))
        qFatal("no goods");
    RegisterDocumentPages(fix.shell->shell->formManager().registry());
    TMainForm main;
    main.resize(1100, 760);
    main.show();

    // typing a quantity into a 200-line bill
    {
        TBatchInfoEditForm *page = openBill(main);
        fillBill(fix, *page, 200);
        auto *model = static_cast<TMemTableModel *>(page->lineGrid()->model());
        const int column = model->columnOfField(page->lines().table().fieldIndex(u"goodsnum"));
        TFigures typing;
        for (int i = 0; i < rounds * 10; ++i) {
            QElapsedTimer timer;
            timer.start();
            model->setData(model->index(i % 200, column), QString::number(1 + i % 9), Qt::EditRole);
            QCoreApplication::processEvents(); // the repaint of grid, total and capitals
            typing.add(msSince(timer));
        }
        typing.print("type a quantity, 200-line bill");
        page->lines().ResetLines();
        fix.shell->shell->formManager().CloseSelectedTab();
        QTest::qWait(500);
    }

    // saving a 20-line bill
    {
        TBatchInfoEditForm *page = openBill(main);
        TFigures saving;
        for (int i = 0; i < rounds; ++i) {
            fillBill(fix, *page, 20);
            QElapsedTimer timer;
            timer.start();
            page->btnSave()->click();
            if (!QTest::qWaitFor([&] { return !page->isSaving(); }, 20000))
                qFatal("the save did not end");
            saving.add(msSince(timer));
            fix.settle();
        }
        saving.print("save a 20-line bill (click to saved)");
        fix.shell->shell->formManager().CloseSelectedTab();
        QTest::qWait(500);
    }

    // a list of 20 000 bills
    {
        for (int part = 0; part < 4; ++part) {
            QJsonArray bills;
            for (int i = 0; i < 5000; ++i)
                bills.append(
                    fix.row(u"LB%1-%2"_s.arg(part).arg(i),
                            {{u"reptype"_s, 1},
                             {u"busidate"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)},
                             {u"custname"_s, u"客户%1"_s.arg(i % 97)},
                             {u"occuramt"_s, 10.0 + i}}));
            if (!fix.save(u"goodsbatch"_s, bills))
                qFatal("bills not stored");
        }
        TFigures first, moves;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            auto *list = qobject_cast<TBatchListForm *>(
                main.OpenPageWith(u"TBatchListForm"_s, u"商品采购"_s, {PurchaseBill}));
            if (!QTest::qWaitFor([&] { return !list->isWaiting(); }, 20000))
                qFatal("no first page");
            first.add(msSince(timer));
            for (int page = 0; page < 5; ++page) {
                timer.restart();
                list->btnNextPageClick();
                if (!QTest::qWaitFor([&] { return !list->isWaiting(); }, 20000))
                    qFatal("no next page");
                moves.add(msSince(timer));
            }
            fix.shell->shell->formManager().CloseSelectedTab();
            QTest::qWait(400);
        }
        first.print("bill list of 20 000: open, first page");
        moves.print("bill list of 20 000: next page");
    }
    return 0;
}
