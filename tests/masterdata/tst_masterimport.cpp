// The import of the master data lists as a new user would do it, against the real service:
// the template workbook written, filled in by a spreadsheet library of its own (openpyxl),
// read back into "导入管理", saved; the goods found by pinyin, then on a second installation.
#include "common/memtable.h"
#include "common/rowkinds.h"
#include "common/wirelimits.h"
#include "importing/importgridform.h"
#include "masterdata/importrowwriters.h"
#include "masterdata/masterpages.h"
#include "masterfixture.h"
#include "service/baseresp.h"
#include "service/identity.h"
#include "service/regcheck.h"
#include "store/dataintf.h"
#include "support/modalanswers.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Warnings are collected instead of being shown. At the end the test compares them to an empty
// list to prove that the second installation's login and download raised none.
class TSilentSink : public TMessageSink
{
public:
    void showWarning(const QString &text) override { warnings << text; }
    QStringList warnings;
};

// Fills the template's "Grid" sheet below its titles with `count` goods, as a person would
// in a spreadsheet program: number (from `first` on), a Chinese name, a price.
bool FillTemplate(const QString &file, int count, int first = 1)
{
    // Runs the system Python with openpyxl. The script reads the titles in the first row of "Grid"
    // and appends one row per goods, placing each value under its title. Titles with no entry get
    // None, and the column order follows the template. For i = 137 the row is number "000137",
    // name names[137 % 5] = "金龙鱼花生油137号" and 进价 137/4 = 34.25. The search test below expects
    // exactly these values.
    QProcess python;
    python.start(QStringLiteral(QUELMOR_SYSTEM_PYTHON),
                 {u"-c"_s,
                  u"import sys,openpyxl\n"
                  "b=openpyxl.load_workbook(sys.argv[1]); s=b['Grid']\n"
                  "titles=[c.value for c in s[1]]\n"
                  "names=['红富士苹果','东北大米','金龙鱼花生油','老干妈辣酱','青岛啤酒']\n"
                  "for i in range(int(sys.argv[3]),int(sys.argv[3])+int(sys.argv[2])):\n"
                  "  row={'编号':'%06d'%i,'品名':names[i%5]+str(i)+'号','进价':i/4,'单位':'箱'}\n"
                  "  s.append([row.get(t) for t in titles])\n"
                  "b.save(sys.argv[1])"_s,
                  file, QString::number(count), QString::number(first)});
    // The fill fails if Python has not finished within 60 seconds or exits with a nonzero code.
    // The callers then return from their dialog handler without reading or saving.
    return python.waitForFinished(60000) && python.exitCode() == 0;
}

QStringList column(const TMemTable &table, const QString &field)
{
    QStringList values;
    for (int row = 0; row < table.rowCount(); ++row)
        values << table.text(row, table.fieldIndex(field));
    return values;
}

} // namespace

class TstMasterImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_fx.startService()); }
    void cleanup() { m_fx.close(); }

    // No import handler is registered in this test, so the list must offer the import action
    // disabled.
    void importActionIsOffWithoutTheFacility()
    {
        QVERIFY(m_fx.open());
        m_fx.main().entryAction(u"商品资料"_s)->trigger();
        auto *list = qobject_cast<TMasterListForm *>(m_fx.page(u"商品资料"_s));
        QVERIFY(list);
        QVERIFY(!list->action(TBaseListForm::ImportAction)->isEnabled());
    }

    void newUserImportsTwoHundredGoods()
    {
        QVERIFY(m_fx.open());
        // Registering the pages with MasterListImportHandler is what enables the import action, as
        // the previous test shows without it.
        RegisterMasterDataPages(m_fx.shell().shell->formManager().registry(),
                                {.importList = MasterListImportHandler()});
        m_fx.main().entryAction(u"商品资料"_s)->trigger();
        auto *list = qobject_cast<TMasterListForm *>(m_fx.page(u"商品资料"_s));
        QVERIFY(list);
        QVERIFY(m_fx.settle());
        QAction *import = list->action(TBaseListForm::ImportAction);
        QVERIFY(import->isEnabled());

        QTemporaryDir dir;
        const QString workbook = dir.filePath(u"商品模板.xlsx"_s);
        QStringList columns;
        ModalAnswers answers;
        // Runs when the import dialog opens modally. It records the visible columns, writes the
        // template, fills it outside the program, reads it back and clicks save, all before the
        // dialog returns.
        answers.driveNext([&](QDialog &dialog) {
            auto &form = static_cast<TImportGridForm &>(dialog);
            for (const TFieldDef &def : form.table().fieldDefs())
                if (def.visible)
                    columns << def.name;
            form.SaveTemplateFile(workbook);
            // If Python fails, nothing is read or saved. The message comparison below then fails
            // instead of waiting on a save.
            if (!FillTemplate(workbook, 200))
                return;
            form.ReadWorkbookFile(workbook);
            QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        });
        ClickAction(list, import);
        QCOMPARE(answers.dialogsRun(), 1);
        // the list's visible import columns, in its grid's order
        QCOMPARE(columns,
                 (QStringList{u"goodsno"_s, u"goodsname"_s, u"goodsspeci"_s, u"goodsunit"_s,
                              u"goodsnum"_s, u"goodspricein"_s, u"goodspriceout"_s, u"goodstype"_s,
                              u"goodsbarcode"_s, u"goodsmodal"_s, u"goodsplace"_s}));
        // the boxes open from the main window's queue
        QTRY_COMPARE(answers.texts(), (QStringList{u"模板文件已保存到"_s + workbook + u"中"_s,
                                                   u"读取EXCEL数据完毕!"_s,
                                                   u"成功保存了200条EXCEL数据到数据库!"_s}));
        // settle waits for the requests the save and the reload started.
        QVERIFY(m_fx.settle());
        // the list reloaded from the service once the rows were stored there
        QTRY_VERIFY(list->pageInfo()->text().startsWith(u"200条记录"_s));

        // found by pinyin on the service
        QLineEdit *search = list->input();
        // "jlyhsy" is the lower-case pinyin initials of 金龙鱼花生油, followed by the number 137. Among
        // goods 1 to 200 only number 137 carries that number, so exactly one row must come back.
        TypeText(search, u"jlyhsy137"_s);
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(m_fx.settle());
        QCOMPARE(list->listTable().rowCount(), 1);
        QCOMPARE(list->listTable().text(0, list->listTable().fieldIndex(u"goodsname")),
                 u"金龙鱼花生油137号"_s);
        // The price the script wrote for i = 137 was 137/4, which reads back as 34.25.
        QCOMPARE(list->listTable().text(0, list->listTable().fieldIndex(u"goodspricein")),
                 u"34.25"_s);

        // a second installation of the unit downloads them
        TServiceEndpoint endpoint;
        // The second installation reaches the same service as the fixture, on its port, but uses
        // its own runner and its own local database.
        endpoint.host = u"127.0.0.1:%1"_s.arg(m_fx.service().port());
        const QString unit = m_fx.unitId();
        TRequestRunner runner(endpoint, [unit] { return unit; });
        TRegCheck regCheck(runner, [unit] { return unit; });
        TSilentSink sink;
        const TLoginInfo login = LoginRequest(unit, TMasterFixture::adminUser(),
                                              TMasterFixture::adminPassword(), ProgramIdentity());
        bool loggedIn = false;
        regCheck.login(login, TReplyHandler([&](const QString &, const QString &,
                                                const QString &text, int code) {
                           TBaseResp resp;
                           // The login counts as done only when the reply is accepted and its
                           // status is not negative. Any warning goes to the silent sink.
                           loggedIn = AcceptReply(resp, code, text, sink) && resp.status >= 0;
                       }));
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn, 20000);
        TDataIntf second;
        // A fresh database file in the temporary folder, created by the schema script, so it
        // starts with no goods at all.
        second.OpenDatabase(dir.filePath(u"second/goods.db"_s));
        second.RunSchemaScript();
        TSyncEngine sync(second, regCheck, sink, [unit] { return unit; });
        sync.DownloadTable(u"goodsinfo"_s);
        // The download is finished when the sync engine has nothing pending and the runner has no
        // request in flight.
        QTRY_VERIFY_WITH_TIMEOUT(sync.PendingCount() == 0 && runner.inFlight() == 0, 30000);
        QSqlQuery rows =
            second.Select(u"select count(*), sum(goodspy = 'HFSPG5H') from goodsinfo"_s);
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toInt(), 200);
        QCOMPARE(rows.value(1).toInt(), 1);
        QCOMPARE(sink.warnings, QStringList());
    }

    // The customer list's 余额 column imports as the opening balance, dated the day of the
    // import; the service keeps the balance from it.
    void customerBalanceImportsAsOpeningBalance()
    {
        QVERIFY(m_fx.open());
        RegisterMasterDataPages(m_fx.shell().shell->formManager().registry(),
                                {.importList = MasterListImportHandler()});
        m_fx.main().entryAction(u"客户资料"_s)->trigger();
        auto *list = qobject_cast<TMasterListForm *>(m_fx.page(u"客户资料"_s));
        QVERIFY(list);
        QVERIFY(m_fx.settle());
        ModalAnswers answers;
        answers.driveNext([&](QDialog &dialog) {
            auto &form = static_cast<TImportGridForm &>(dialog);
            // Tab-separated text with a title row, as a spreadsheet would copy it. The 余额 of K02
            // is left empty.
            QGuiApplication::clipboard()->setText(u"编号\t名称\t余额\n"
                                                  "K01\t东方建材\t350.5\n"
                                                  "K02\t西城五金\t\n"_s);
            form.PasteAllClick();
            QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        });
        ClickAction(list, list->action(TBaseListForm::ImportAction));
        QTRY_VERIFY2(answers.texts().contains(u"成功保存了2条EXCEL数据到数据库!"_s),
                     qPrintable(answers.texts().join(u'|')));
        QVERIFY(m_fx.settle());
        // Downloading custinfo brings the service's values into the local copy, which the query
        // below reads.
        m_fx.shell().sync->DownloadTable(u"custinfo"_s);
        QVERIFY(m_fx.settle());
        QSqlQuery rows = m_fx.shell().dataIntf.Select(
            u"select custno, openbal, date(opendate), custbal from custinfo where custno "
            "in ('K01','K02') order by custno"_s);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QVERIFY(rows.next());
        QCOMPARE(rows.value(1).toDouble(), 350.5);
        QCOMPARE(rows.value(2).toString(), today);
        // The balance is read back as text with two decimals, so 350.5 is stored as "350.50". The
        // empty 余额 of K02 gives 0 and "0.00".
        QCOMPARE(rows.value(3).toString(), u"350.50"_s);
        QVERIFY(rows.next());
        QCOMPARE(rows.value(1).toDouble(), 0.0);
        QCOMPARE(rows.value(3).toString(), u"0.00"_s);
    }

    // More goods than one save takes: every one stored, none left waiting, and the message
    // counts only what the service stored.
    void moreGoodsThanOneSaveTakes()
    {
        QVERIFY(m_fx.open());
        RegisterMasterDataPages(m_fx.shell().shell->formManager().registry(),
                                {.importList = MasterListImportHandler()});
        m_fx.main().entryAction(u"商品资料"_s)->trigger();
        auto *list = qobject_cast<TMasterListForm *>(m_fx.page(u"商品资料"_s));
        QVERIFY(list);
        QVERIFY(m_fx.settle());

        // One row more than a single save accepts, so the rows must go in at least two requests.
        const int count = WireLimits::MaxRowsPerSave + 1;
        // Counts goods in the local copy; it gives -1 if the query returns no row.
        const auto storedGoods = [&] {
            QSqlQuery q = m_fx.shell().dataIntf.Select(u"select count(*) from goodsinfo"_s);
            return q.next() ? q.value(0).toInt() : -1;
        };
        // The count is taken first because earlier tests on the same service already stored goods.
        const int before = storedGoods();
        QTemporaryDir dir;
        const QString workbook = dir.filePath(u"一万商品.xlsx"_s);
        ModalAnswers answers;
        answers.driveNext([&](QDialog &dialog) {
            auto &form = static_cast<TImportGridForm &>(dialog);
            form.SaveTemplateFile(workbook);
            // Numbers start at 100001, so the six-digit numbers stay apart from the 000001 to
            // 000200 of the earlier import on the same service.
            if (!FillTemplate(workbook, count, 100001))
                return;
            form.ReadWorkbookFile(workbook);
            QTest::mouseClick(form.findChild<QPushButton *>(u"btnSave"_s), Qt::LeftButton);
        });
        ClickAction(list, list->action(TBaseListForm::ImportAction));
        // Three messages are expected: template saved, workbook read, and rows saved. The long
        // timeout covers the large workbook and the several save requests.
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts().size(), 3, 120000);
        // The count in the message must equal every row imported.
        QCOMPARE(answers.texts().last(), u"成功保存了%1条EXCEL数据到数据库!"_s.arg(count));
        QVERIFY(m_fx.settle(120000));
        QTRY_VERIFY(list->pageInfo()->text().startsWith(u"%1条记录"_s.arg(before + count)));
        QCOMPARE(storedGoods(), before + count);
        // No goodsinfo row is left waiting to be uploaded after the split save.
        QCOMPARE(m_fx.shell().sync->WaitingCount(u"goodsinfo"_s), 0);
    }

    // Rows an earlier import left waiting (the service could not be reached) go up with the
    // next "同步" and then show in the list.
    void syncSendsRowsLeftWaiting()
    {
        QVERIFY(m_fx.open());
        TDataIntf &local = m_fx.shell().dataIntf;
        // The row is inserted straight into the local copy with the Added flag and an updatetime
        // of 0. To the sync engine it is a row whose upload never happened.
        local.ExecSql(
            u"insert into goodsinfo (id, unitid, goodsno, goodsname, goodspy, "
            "changeflag, updatetime) values (?, ?, '900001', '等待上传的锤子', 'DDSCDCZ', "
            "?, 0)"_s,
            {u"W1"_s, m_fx.unitId(), int(ChangeFlag::Added)});
        // The sync engine sees exactly this one row as waiting before the list is opened.
        QCOMPARE(m_fx.shell().sync->WaitingCount(u"goodsinfo"_s), 1);
        m_fx.main().entryAction(u"商品资料"_s)->trigger();
        auto *list = qobject_cast<TMasterListForm *>(m_fx.page(u"商品资料"_s));
        QVERIFY(list);
        QVERIFY(m_fx.settle());
        // "同步" must upload the waiting row; the count below drops to zero only after that.
        ClickAction(list, list->action(TBaseListForm::RefreshAction));
        QVERIFY(m_fx.settle());
        QCOMPARE(m_fx.shell().sync->WaitingCount(u"goodsinfo"_s), 0);
        // The search goes to the service, so finding the row by its lower-case pinyin code proves
        // it was uploaded.
        TypeText(list->input(), u"ddscdcz"_s);
        QTest::keyClick(list->input(), Qt::Key_Return);
        QVERIFY(m_fx.settle());
        QCOMPARE(column(list->listTable(), u"goodsname"_s), QStringList{u"等待上传的锤子"_s});
    }

private:
    TMasterFixture m_fx;
};

QTEST_MAIN(TstMasterImport)
#include "tst_masterimport.moc"
