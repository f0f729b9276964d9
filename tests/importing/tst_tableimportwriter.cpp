// The writer of imported master data rows on a real local database, sending to the real
// service on a loopback port; a second installation sees the rows after synchronising.
#include "common/memtable.h"
#include "common/wirelimits.h"
#include "importing/importtable.h"
#include "importing/tableimportwriter.h"
#include "serviceprocess.h"
#include "support/testinstallation.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// GoodsRules has no fifth member and lists goodsnumtime in its sixth. The rows it writes in
// writesNamedRowsAndUploadsThem show goodsnumtime as 0. CustRules names custbal as its fifth
// member instead.
const TImportTableRules GoodsRules{
    u"goodsinfo"_s, u"goodsname"_s, u"goodspy"_s, u"goodsno"_s, QString(), {u"goodsnumtime"_s}, {}};
const TImportTableRules CustRules{
    u"custinfo"_s, u"custname"_s, u"custpy"_s, u"custno"_s, u"custbal"_s, {}, {}};

// One installation of the unit, with the import writer and what it reported.
struct TInstallation : TTestInstallation
{
    using TTestInstallation::TTestInstallation;

    std::unique_ptr<TImportRowWriter> writer(const TImportTableRules &rules)
    {
        // The unit id is read through a lambda when the writer needs it, so it is the id in force
        // after login.
        auto made = std::make_unique<TTableImportWriter>(rules, data, *regCheck, sink,
                                                         [this] { return unitId; });
        // Progress is logged as its text, or "-" when hidden. uploads records whether each upload
        // ended stored.
        made->setProgress(
            [this](const QString &text, bool visible) { progress << (visible ? text : u"-"_s); });
        made->setUploaded([this](bool stored) { uploads << stored; });
        return made;
    }

    // Writes the rows and waits for the outcome, which comes when the upload has ended.
    TImportOutcome import(const TImportTableRules &rules, TMemTable &rows)
    {
        std::optional<TImportOutcome> outcome;
        // The outcome comes through the callback only after the upload has ended.
        writer(rules)->WriteImportRows(rows, [&](const TImportOutcome &o) { outcome = o; });
        // If no outcome arrives within 120 seconds, a not-saved outcome is returned with the
        // message "no outcome in time".
        if (!waitUntil([&] { return outcome.has_value(); }, 120000))
            return {false, 0, u"no outcome in time"_s};
        return *outcome;
    }

    QStringList progress;
    QList<bool> uploads;
};

// Goods rows of a code and a name each: "000001", "商品1号", ...
QList<QStringList> NumberedGoods(int count)
{
    QList<QStringList> rows;
    for (int i = 1; i <= count; ++i)
        rows << QStringList{u"%1"_s.arg(i, 6, 10, QChar(u'0')), u"商品%1号"_s.arg(i)};
    return rows;
}

// An import grid table with the given import columns and rows of texts.
void FillImportRows(TMemTable &table, const QStringList &fields, const QList<QStringList> &rows)
{
    QList<TImportColumn> columns;
    for (const QString &field : fields)
        columns << TImportColumn{field, field};
    ImportTable::Prepare(table, columns);
    // The sheet's first row is the title row, followed by the data rows.
    QList<QStringList> sheet{fields};
    sheet << rows;
    ImportTable::FillFromSheet(table, sheet);
    // The filter leaves only the posted rows, which are the rows handed to the writer.
    table.setFilter(fieldEqual(u"IsPost"_s, true));
    table.setFiltered(true);
}

} // namespace

class TestTableImportWriter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TServiceProcess> m_service;
    std::unique_ptr<TInstallation> m_a;
    std::unique_ptr<TInstallation> m_b;

private slots:
    void init()
    {
        // Each test function gets a new service, with both installations on its port. The unit is
        // signed up through A, and A and B log in with the same account.
        m_service = std::make_unique<TServiceProcess>();
        QVERIFY2(m_service->start(), m_service->log().constData());
        m_a = std::make_unique<TInstallation>(m_service->port());
        m_b = std::make_unique<TInstallation>(m_service->port());
        const QString unit = m_a->signUp(u"布伦维克杂货"_s, u"店主"_s, u"Pa55word"_s);
        QVERIFY(!unit.isEmpty());
        QVERIFY(m_a->login(unit, u"店主"_s, u"Pa55word"_s));
        QVERIFY(m_b->login(unit, u"店主"_s, u"Pa55word"_s));
    }

    void cleanup()
    {
        // The installations are reset before the service they talk to.
        m_a.reset();
        m_b.reset();
        m_service.reset();
    }

    // Three rows, one of them named with blanks only: two written and uploaded, with their
    // pinyin and bookkeeping values, and marked stored once the service has them; the other
    // installation downloads them. A name's blanks and line breaks are no part of its code.
    void writesNamedRowsAndUploadsThem()
    {
        TMemTable rows;
        // The second row's name is blanks only, so it is not written. That is why written is 2
        // below.
        FillImportRows(rows, {u"goodsno"_s, u"goodsname"_s, u"goodspricein"_s},
                       {{u"100001"_s, u"可口可乐"_s, u"2.5"_s},
                        {u"100002"_s, u"   "_s, u"3"_s},
                        {u"100003"_s, u" 雪碧 \"柠檬\"\n大瓶\n"_s, {}}});
        const TImportOutcome outcome = m_a->import(GoodsRules, rows);
        QVERIFY2(outcome.saved, qPrintable(outcome.message));
        QCOMPARE(outcome.written, 2);
        QCOMPARE(outcome.waiting, 0);
        // The third name is stored trimmed but keeps its inner line break. Its pinyin XB "NM"DP
        // keeps the blank and the quotes and drops the line break. changeflag 0 and updatetime > 0
        // show the upload was stored. id is 32 characters long.
        QCOMPARE(
            m_a->rows(u"select goodsno, goodsname, goodspy, goodspricein, changeflag, "
                      "updatetime > 0, goodsnumtime, unitid = '%1', length(id), "
                      "createdate is not null from goodsinfo order by goodsno"_s.arg(m_a->unitId)),
            (QStringList{u"100001|可口可乐|KKKL|2.5|0|1|0|1|32|1"_s,
                         u"100003|雪碧 \"柠檬\"\n大瓶|XB \"NM\"DP||0|1|0|1|32|1"_s}));

        // settle waits for the background work to end. Then no warnings, one shown and hidden
        // progress line, and one stored upload are expected.
        QVERIFY(m_a->settle());
        QCOMPARE(m_a->sink.warnings, QStringList());
        QCOMPARE(m_a->progress, (QStringList{u"正在上传导入的2条数据..."_s, u"-"_s}));
        QCOMPARE(m_a->uploads, QList<bool>{true});

        m_b->engine->DownloadTable(u"goodsinfo"_s);
        // B has the rows once it has no pending work and nothing in flight.
        QVERIFY(QTest::qWaitFor(
            [&] { return m_b->engine->PendingCount() == 0 && m_b->runner->inFlight() == 0; },
            30000));
        QCOMPARE(
            m_b->rows(u"select goodsno, goodsname, goodspy from goodsinfo order by goodsno"_s),
            (QStringList{u"100001|可口可乐|KKKL"_s, u"100003|雪碧 \"柠檬\"\n大瓶|XB \"NM\"DP"_s}));
    }

    void balancesBecomeNumbers()
    {
        TMemTable rows;
        FillImportRows(rows, {u"custno"_s, u"custname"_s, u"custbal"_s},
                       {{u"C01"_s, u"张三五金店"_s, u"12.5"_s}, {u"C02"_s, u"李四"_s, u"abc"_s}});
        const TImportOutcome outcome = m_a->import(CustRules, rows);
        QVERIFY2(outcome.saved, qPrintable(outcome.message));
        // The unreadable balance abc is stored as 0, and 12.5 is kept. The pinyin codes come from
        // the names.
        QCOMPARE(m_a->rows(u"select custno, custbal, custpy from custinfo order by custno"_s),
                 (QStringList{u"C01|12.5|ZSWJD"_s, u"C02|0|LS"_s}));
        QVERIFY(m_a->settle());
        QCOMPARE(m_a->sink.warnings, QStringList());
    }

    // Nothing is written or sent when a row cannot be taken; the message names the rows.
    void badRowsRefuseTheWholeImport_data()
    {
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QString>("message");
        QTest::newRow("number exists") << QList<QStringList>{{u"000001"_s, u"新可乐"_s, u"1"_s},
                                                             {u"100009"_s, u"新雪碧"_s, u"1"_s}}
                                       << u"以下编号已经存在：000001"_s;
        QTest::newRow("number twice")
            << QList<QStringList>{{u"100009"_s, u"甲"_s, u"1"_s}, {u"100009"_s, u"乙"_s, u"2"_s}}
            << u"以下编号在导入的数据中重复：100009"_s;
        QTest::newRow("price no number") << QList<QStringList>{{u"100009"_s, u"甲"_s, u"abc"_s}}
                                         << u"以下数值不是数字：“甲”的goodspricein“abc”"_s;
    }

    void badRowsRefuseTheWholeImport()
    {
        QFETCH(QList<QStringList>, rows);
        QFETCH(QString, message);
        // A row with code 000001 is there before each case, which gives the "number exists" case
        // its clash.
        m_a->data.ExecSql(u"insert into goodsinfo (id, goodsno, goodsname, changeflag) "
                          "values ('X1', '000001', '可乐', 0)"_s);
        TMemTable table;
        FillImportRows(table, {u"goodsno"_s, u"goodsname"_s, u"goodspricein"_s}, rows);
        const TImportOutcome outcome = m_a->import(GoodsRules, table);
        QVERIFY(!outcome.saved);
        QVERIFY2(outcome.message.startsWith(message), qPrintable(outcome.message));
        QVERIFY(outcome.message.endsWith(u"数据没有导入。"_s));
        // The one row put in before the import is still the only one, so no imported row was
        // written.
        QCOMPARE(m_a->number(u"select count(*) from goodsinfo"_s), 1);
        // Nothing was sent and no progress was shown.
        QCOMPARE(m_a->runner->inFlight(), 0);
        QCOMPARE(m_a->progress, QStringList());
    }

    // Without the service the rows stay, marked new, for the next synchronisation.
    void failedUploadLeavesRowsWaiting()
    {
        // The service is stopped before the import, so the upload cannot connect.
        m_service->stop();
        TMemTable rows;
        FillImportRows(rows, {u"finano"_s, u"finaname"_s}, {{u"F01"_s, u"现金"_s}});
        const TImportOutcome outcome = m_a->import(
            {u"finainfo"_s, u"finaname"_s, u"finapy"_s, u"finano"_s, u"finabal"_s, {}, {}}, rows);
        // A local write with a failed upload still counts as saved. It has 0 written and 1
        // waiting.
        QVERIFY(outcome.saved);
        QCOMPARE(outcome.written, 0);
        QCOMPARE(outcome.waiting, 1);
        QVERIFY(m_a->settle());
        QCOMPARE(m_a->sink.warnings, QStringList{u"无法连接服务器！"_s});
        // The row stays marked changed, with changeflag 1 and updatetime 0, until an upload stores
        // it.
        QCOMPARE(m_a->rows(u"select finano, finapy, changeflag, updatetime from finainfo"_s),
                 QStringList{u"F01|XJ|1|0"_s});
        QCOMPARE(m_a->progress.last(), u"-"_s);
        QCOMPARE(m_a->uploads, QList<bool>{false});

        // the next synchronisation sends them, and until it can, the person sees how many wait
        QStringList status;
        m_a->engine->OnSyncStatus = [&](const QString &text, bool visible) {
            status << (visible ? text : u"-"_s);
        };
        // With the service still down, UploadWaiting reports one row. The status ends with the
        // line saying it still waits.
        QCOMPARE(m_a->engine->UploadWaiting(u"finainfo"_s), 1);
        QVERIFY(m_a->settle());
        QCOMPARE(status, (QStringList{u"正在上传等待上传的1条数据..."_s,
                                      u"1条数据等待上传，下次同步时再上传"_s}));
        QVERIFY(m_service->start());
        // The restarted service may listen on another port, so A moves to it and logs in again.
        m_a->moveTo(m_service->port());
        QVERIFY(m_a->login(m_a->unitId, u"店主"_s, u"Pa55word"_s));
        status.clear();
        QCOMPARE(m_a->engine->UploadWaiting(u"finainfo"_s), 1);
        QVERIFY(m_a->settle());
        QCOMPARE(status, (QStringList{u"正在上传等待上传的1条数据..."_s, u"-"_s}));
        QCOMPARE(m_a->rows(u"select finano, changeflag, updatetime > 0 from finainfo"_s),
                 QStringList{u"F01|0|1"_s});
        QCOMPARE(m_a->engine->WaitingCount(u"finainfo"_s), 0);
    }

    // More rows than one save takes go in parts, each stored; nothing is left waiting.
    void moreRowsThanOneSaveTakes()
    {
        // 2·MaxRowsPerSave + 1 rows go in three parts of MaxRowsPerSave, MaxRowsPerSave and 1. The
        // progress line after the second part reads 2·MaxRowsPerSave/count.
        const int count = 2 * WireLimits::MaxRowsPerSave + 1;
        TMemTable rows;
        FillImportRows(rows, {u"goodsno"_s, u"goodsname"_s}, NumberedGoods(count));
        const TImportOutcome outcome = m_a->import(GoodsRules, rows);
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        QCOMPARE(outcome.written, count);
        QCOMPARE(outcome.waiting, 0);
        QCOMPARE(m_a->sink.warnings, QStringList());
        QCOMPARE(m_a->uploads, QList<bool>{true});
        QVERIFY(m_a->progress.contains(
            u"正在上传导入的数据 %1/%2 ..."_s.arg(2 * WireLimits::MaxRowsPerSave).arg(count)));
        QCOMPARE(
            m_a->number(u"select count(*) from goodsinfo where changeflag=0 and updatetime>0"_s),
            count);
        QCOMPARE(m_a->engine->WaitingCount(u"goodsinfo"_s), 0);

        QVERIFY(m_b->download(u"goodsinfo"_s));
        QCOMPARE(m_b->number(u"select count(*) from goodsinfo"_s), count);
    }

    // A part the service refuses is not kept here, nor are the parts after it; the parts
    // before it stay stored, and the outcome says what was and was not saved. The refused
    // rows, mended, import again.
    void refusedRowsAreNotLeftWaiting_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored");
        // Four rows make a single part, which is refused, so 0 rows are stored.
        QTest::newRow("four rows, all refused") << 4 << 0;
        // With MaxRowsPerSave + 1 rows, the first part is stored. The one-row second part holds
        // the price that is too large and is refused.
        QTest::newRow("the second part refused")
            << WireLimits::MaxRowsPerSave + 1 << WireLimits::MaxRowsPerSave;
    }

    void refusedRowsAreNotLeftWaiting()
    {
        QFETCH(int, count);
        QFETCH(int, stored);
        QList<QStringList> sheet = NumberedGoods(count);
        for (QStringList &row : sheet)
            row << u"2.5"_s;
        sheet.last().last() = u"1000000000000"_s; // beyond what the service stores
        TMemTable rows;
        FillImportRows(rows, {u"goodsno"_s, u"goodsname"_s, u"goodspricein"_s}, sheet);
        const TImportOutcome outcome = m_a->import(GoodsRules, rows);
        QCOMPARE(outcome.saved, stored > 0);
        QCOMPARE(outcome.written, stored);
        QCOMPARE(outcome.waiting, 0);
        // The count not saved is count − stored: 4 in the first case and 1 in the second.
        QCOMPARE(outcome.message,
                 u"服务器没有保存其余%1条数据：字段[goodspricein]超出范围"_s.arg(count - stored));
        QCOMPARE(m_a->sink.warnings, QStringList());
        QCOMPARE(m_a->number(u"select count(*) from goodsinfo"_s), stored);
        QCOMPARE(m_a->engine->WaitingCount(u"goodsinfo"_s), 0);

        // mended and imported again, the rows not stored go in
        sheet = sheet.mid(stored);
        sheet.last().last() = u"2.5"_s;
        TMemTable mended;
        FillImportRows(mended, {u"goodsno"_s, u"goodsname"_s, u"goodspricein"_s}, sheet);
        const TImportOutcome again = m_a->import(GoodsRules, mended);
        QVERIFY2(again.message.isEmpty(), qPrintable(again.message));
        QCOMPARE(again.written, count - stored);
        QVERIFY(m_b->download(u"goodsinfo"_s));
        // B downloads every row: the ones stored the first time and the mended ones.
        QCOMPARE(m_b->number(u"select count(*) from goodsinfo"_s), count);
    }

    // Rows without a code get the next free codes, after the greatest code here and in the
    // import, as a new record in the editor does.
    void rowsWithoutCodeGetTheNextFreeCodes()
    {
        // 000007 exists locally and the import brings 000010, so the greatest code is 10. 苹果 gets
        // 000011 and 桃, whose code is blanks only, gets 000012. A-1 is kept as given and does not
        // take part in the numbering.
        m_a->data.ExecSql(u"insert into goodsinfo (id, goodsno, goodsname, changeflag) "
                          "values ('X1', '000007', '可乐', 0)"_s);
        TMemTable rows;
        FillImportRows(
            rows, {u"goodsno"_s, u"goodsname"_s},
            {{{}, u"苹果"_s}, {u"000010"_s, u"梨"_s}, {u"  "_s, u"桃"_s}, {u"A-1"_s, u"杏"_s}});
        const TImportOutcome outcome = m_a->import(GoodsRules, rows);
        QVERIFY2(outcome.message.isEmpty(), qPrintable(outcome.message));
        QCOMPARE(m_a->rows(u"select goodsno, goodsname from goodsinfo where id<>'X1' "
                           "order by goodsno"_s),
                 (QStringList{u"000010|梨"_s, u"000011|苹果"_s, u"000012|桃"_s, u"A-1|杏"_s}));
    }

    void fiveThousandGoods()
    {
        QList<QStringList> sheet;
        for (int i = 1; i <= 5000; ++i)
            sheet << QStringList{u"%1"_s.arg(i, 6, 10, QChar(u'0')), u"商品%1号"_s.arg(i),
                                 QString::number(i / 8.0)};
        TMemTable rows;
        FillImportRows(rows, {u"goodsno"_s, u"goodsname"_s, u"goodspricein"_s}, sheet);
        const TImportOutcome outcome = m_a->import(GoodsRules, rows);
        QVERIFY2(outcome.saved, qPrintable(outcome.message));
        QCOMPARE(outcome.written, 5000);
        QVERIFY(m_a->settle());
        QCOMPARE(m_a->sink.warnings, QStringList());
        // The local write reports its progress up to 5000/5000.
        QVERIFY(m_a->progress.contains(u"正在导入数据 5000/5000 ..."_s));

        m_b->engine->DownloadTable(u"goodsinfo"_s);
        QVERIFY(QTest::qWaitFor(
            [&] { return m_b->engine->PendingCount() == 0 && m_b->runner->inFlight() == 0; },
            60000));
        QCOMPARE(m_b->number(u"select count(*) from goodsinfo"_s), 5000);
        // Digits stay in the pinyin code, so 商品4321号 becomes SP4321H.
        QCOMPARE(m_b->rows(u"select goodspy from goodsinfo where goodsno='004321'"_s),
                 QStringList{u"SP4321H"_s});
    }
};

QTEST_MAIN(TestTableImportWriter)
#include "tst_tableimportwriter.moc"
