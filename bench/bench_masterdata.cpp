// Master data pages with 100 000 goods, as the program ships (default settings, the service's
// default page size):
//   1. opening the goods list page: from creating the page to its first page painted;
//   2. " 下一页": from the click to the next page painted;
//   3. the goods pick-list answering one typed character, with the grid painted, for a
//      character that begins thousands of goods and for one that begins none.
//
//   bench_masterdata [rows]          (default 100000)
#include "common/delayproc.h"
#include "common/rowid.h"
#include "grid/datagrid.h"
#include "masterdata/masterlistform.h"
#include "masterdata/wndintf.h"
#include "service/baseresp.h"
#include "service/identity.h"
#include "service/regcheck.h"
#include "service/requestrunner.h"
#include "serviceprocess.h"
#include "shell/shellobjects.h"
#include "startup/localconfig.h"
#include "store/dataintf.h"
#include "store/statusintf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString Letters = u"ABCDEFGHJKLMNPQRSTWXYZ"_s; // pinyin initials in use

// Builds one goods row for the unit. From i it derives a six-digit number, a barcode of "69" plus
// eleven zero-padded digits (5 → "6900000000005"), a name ending in i, and stock i mod 97.
QJsonObject goodsRow(int i, const QString &unit)
{
    const QString n = QString::number(i);
    // every pinyin code begins with one of 22 letters, so each letter begins ~4 500 goods
    const QString py = Letters.at(i % Letters.size()) + u"SFHSNRM"_s;
    return {{u"id"_s, NewRowId()},
            {u"unitid"_s, unit},
            {u"changeflag"_s, 1},
            {u"goodsno"_s, u"%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
            {u"goodsname"_s, u"红烧牛肉面"_s + n},
            {u"goodsspeci"_s, u"500ml"_s},
            {u"goodsbarcode"_s, u"69%1"_s.arg(i, 11, 10, QLatin1Char('0'))},
            {u"goodspy"_s, py},
            {u"goodsunit"_s, u"箱"_s},
            {u"goodstype"_s, u"食品"_s},
            {u"goodsnum"_s, i % 97},
            {u"goodspricein"_s, 3.5},
            {u"goodspriceout"_s, 4.8}};
}

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Sorts a copy. For an even count it returns the upper middle (6 values → index 3), and for an
// empty list it returns 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double worst(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

void print(const char *what, const QList<double> &times)
{
    std::printf("%-58s median %7.2f ms, worst %7.2f ms (%lld runs)\n", what, median(times),
                worst(times), qlonglong(times.size()));
}

// Makes a callback request blocking: the handler keeps only the reply text, and qWaitFor spins the
// event loop for up to 120 s, stopping the process if nothing arrives.
QString exchange(const std::function<void(TReplyHandler)> &send)
{
    std::optional<QString> text;
    send(TReplyHandler(
        [&](const QString &, const QString &, const QString &reply, int) { text = reply; }));
    if (!QTest::qWaitFor([&] { return text.has_value(); }, 120000))
        qFatal("no reply");
    return *text;
}

// The program's objects over a temporary data root, talking to the service.
struct TProgramObjects
{
    // root is declared before config, so it is built first and its path exists when config's
    // initializer reads it. Reordering these members would break that.
    explicit TProgramObjects(int port) : config(TConfigPaths::ForRoot(root.path(), root.path()))
    {
        config.host = u"127.0.0.1:%1"_s.arg(port);
        TServiceEndpoint endpoint;
        endpoint.host = config.host;
        // The runner and the registration check read config.unitid through a lambda, not a copy,
        // so main's assignment after registration reaches them.
        runner = std::make_unique<TRequestRunner>(endpoint, [this] { return config.unitid; });
        regCheck = std::make_unique<TRegCheck>(*runner, [this] { return config.unitid; });
        // The shell holds pointers to earlier members. Members are destroyed in reverse order, so
        // shell goes before everything it points to.
        shell = std::make_unique<TShellObjects>(
            delayProcs,
            TProgramServices{&config, regCheck.get(), &curUser, &dataIntf, &statusIntf});
    }
    QTemporaryDir root;
    TLocalConfig config;
    TCurUserInfo curUser;
    TDataIntf dataIntf;
    TStatusIntf statusIntf;
    TDelayProcManager delayProcs;
    std::unique_ptr<TRequestRunner> runner;
    std::unique_ptr<TRegCheck> regCheck;
    std::unique_ptr<TShellObjects> shell;
};

// Waits up to 60 s for the load, then repaints synchronously so the timed span ends with the grid
// painted.
void waitLoaded(TBaseListForm &list)
{
    if (!QTest::qWaitFor([&] { return !list.isWaiting(); }, 60000))
        qFatal("the list did not load");
    list.grid()->viewport()->repaint();
}

void benchList(int rowCount)
{
    QList<double> opening, nextPage;
    // Seven fresh forms are built, each timed from construction to first page painted and then
    // clicked through five pages: 7 opening times and 35 next-page times.
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer timer;
        timer.start();
        TGoodsListForm list;
        list.resize(1000, 640);
        list.show();
        list.AfterPageOpened({});
        waitLoaded(list);
        opening << ms(timer);
        // Stops the bench if the first page came back empty, since the page clicks would then time
        // nothing.
        if (list.listTable().rowCount() == 0)
            qFatal("no goods on the page");
        auto *next = list.findChild<QPushButton *>(u"btnNextPage"_s);
        for (int page = 0; page < 5; ++page) {
            timer.restart();
            QTest::mouseClick(next, Qt::LeftButton);
            waitLoaded(list);
            nextPage << ms(timer);
        }
    }
    std::printf("goods list over %d goods (the service's page size):\n", rowCount);
    print("  opening the page, first page painted", opening);
    print("  \" 下一页\" clicked to the next page painted", nextPage);
}

void benchPick(TProgramObjects &program, const QJsonArray &rows)
{
    // the local copy as the synchronisation leaves it
    program.dataIntf.OpenDatabase(program.root.filePath(u"goods.db"_s));
    program.dataIntf.RunSchemaScript();
    {
        // All rows go in one transaction, committed once at the end.
        TStoreTransaction transaction(program.dataIntf);
        for (const QJsonValue &row : rows) {
            QVariantMap values = row.toObject().toVariantMap();
            // goodsRow sets changeflag 1; the local copy stores 0 instead.
            values[u"changeflag"_s] = 0;
            program.dataIntf.InsertRow(u"goodsinfo"_s, values);
        }
        transaction.commit();
    }
    QWidget host;
    host.resize(1000, 700);
    host.show();
    TWndIntf::instance().ShowGoodsPick(&host, QPoint(0, 0), nullptr, {});
    TGoodsSelectForm *pick = TWndIntf::instance().goodsSelect();
    // Clearing the input happens before the timer starts. The span covers only the typing and a
    // synchronous repaint of the grid.
    const auto type = [pick](const QString &text) {
        pick->input()->clear();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClicks(pick->input(), text);
        pick->grid()->viewport()->repaint();
        return ms(timer);
    };
    // "v" is not among Letters, so no pinyin code begins with it.
    const QList<std::pair<const char *, QString>> cases{
        {"  a letter beginning ~4 500 pinyin codes (\"k\")", u"k"_s},
        {"  a digit beginning every goods number (\"0\")", u"0"_s},
        {"  a letter beginning nothing (\"v\")", u"v"_s}};
    std::printf("goods pick-list over %lld local goods, one typed character:\n",
                qlonglong(rows.size()));
    for (const auto &[what, text] : cases) {
        QList<double> times;
        for (int run = 0; run < 15; ++run)
            times << type(text);
        print(what, times);
    }
    // scrolling down reads the rest block by block
    type(u"k"_s);
    QList<double> scrolls;
    for (int step = 0; step < 20; ++step) {
        QElapsedTimer timer;
        timer.start();
        // Each of the 20 steps scrolls to whatever bottom is current, and repaints. The printed
        // row count shows how much had been read by the end.
        pick->grid()->scrollToBottom();
        pick->grid()->viewport()->repaint();
        scrolls << ms(timer);
    }
    print("  scrolling to the end of what was read (\"k\")", scrolls);
    std::printf("  rows read after 20 scrolls: %d\n", pick->rows()->rowCount());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rowCount = argc > 1 ? std::atoi(argv[1]) : 100000;

    TServiceProcess service;
    if (!service.start())
        qFatal("service did not start: %s", service.log().constData());
    TProgramObjects program(service.port());
    TLoginInfo signUp;
    signUp.unitname = u"基准测试商店"_s;
    signUp.username = u"boss"_s;
    signUp.userpwd = u"bench-pass"_s;
    const QString regText =
        exchange([&](TReplyHandler h) { program.regCheck->regunit(signUp, h); });
    // The unit id from the registration reply goes into config, where the runner's lambda picks it
    // up.
    const QString unit = JsonText(QJsonDocument::fromJson(regText.toUtf8()).object().value(u"id"));
    program.config.unitid = unit;
    const TLoginInfo login = LoginRequest(unit, signUp.username, signUp.userpwd, ProgramIdentity());
    const QString loginText = exchange([&](TReplyHandler h) { program.regCheck->login(login, h); });
    // Success is judged by the substring "visitid" in the reply.
    if (!loginText.contains(u"visitid"_s))
        qFatal("login failed: %s", qPrintable(loginText.left(300)));

    QJsonArray all;
    // Built once, for indices 1..rowCount. benchPick reuses the same rows, so the service and the
    // local copy hold identical ids.
    for (int i = 1; i <= rowCount; ++i)
        all.append(goodsRow(i, unit));
    // Sent as compact JSON in slices of 5 000 (20 requests for 100 000). Each reply must contain
    // "status":0.
    for (int start = 0; start < rowCount; start += 5000) {
        QJsonArray part;
        for (int i = start; i < qMin(rowCount, start + 5000); ++i)
            part.append(all[i]);
        const QByteArray body =
            QJsonDocument(QJsonObject{{u"table"_s, u"goodsinfo"_s}, {u"data"_s, part}})
                .toJson(QJsonDocument::Compact);
        const QString text = exchange(
            [&](TReplyHandler h) { program.regCheck->savetable(u"goodsinfo"_s, body, h); });
        if (!text.contains(u"\"status\":0"_s))
            qFatal("savetable refused: %s", qPrintable(text.left(300)));
    }
    // The list runs first, against the service; the pick-list runs after, against the local copy.
    benchList(rowCount);
    benchPick(program, all);
    return 0;
}
