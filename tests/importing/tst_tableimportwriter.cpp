// The writer of imported master data rows on a real local database, sending to the real
// service on a loopback port; a second installation sees the rows after synchronising.
#include "common/memtable.h"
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

const TImportTableRules GoodsRules{u"goodsinfo"_s, u"goodsname"_s, u"goodspy"_s,
                                   u"goodsno"_s,   QString(),      {u"goodsnumtime"_s}};
const TImportTableRules CustRules{u"custinfo"_s, u"custname"_s, u"custpy"_s,
                                  u"custno"_s,   u"custbal"_s,  {}};

// One installation of the unit, with the import writer and what it reported.
struct TInstallation : TTestInstallation
{
    using TTestInstallation::TTestInstallation;

    std::unique_ptr<TImportRowWriter> writer(const TImportTableRules &rules)
    {
        auto made = std::make_unique<TTableImportWriter>(rules, data, *regCheck, sink,
                                                         [this] { return unitId; });
        made->setProgress(
            [this](const QString &text, bool visible) { progress << (visible ? text : u"-"_s); });
        made->setUploaded([this](bool stored) { uploads << stored; });
        return made;
    }

    QStringList progress;
    QList<bool> uploads;
};

// An import grid table with the given import columns and rows of texts.
void FillImportRows(TMemTable &table, const QStringList &fields, const QList<QStringList> &rows)
{
    QList<TImportColumn> columns;
    for (const QString &field : fields)
        columns << TImportColumn{field, field};
    ImportTable::Prepare(table, columns);
    QList<QStringList> sheet{fields};
    sheet << rows;
    ImportTable::FillFromSheet(table, sheet);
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
        m_a.reset();
        m_b.reset();
        m_service.reset();
    }

    // Three rows, one of them named with blanks only: two written and uploaded, with their
    // pinyin and bookkeeping values; the other installation downloads them.
    void writesNamedRowsAndUploadsThem()
    {
        TMemTable rows;
        FillImportRows(rows, {u"goodsno"_s, u"goodsname"_s, u"goodspricein"_s},
                       {{u"100001"_s, u"可口可乐"_s, u"2.5"_s},
                        {u"100002"_s, u"   "_s, u"3"_s},
                        {u"100003"_s, u"雪碧 \"柠檬\"\n大瓶"_s, {}}});
        const TImportOutcome outcome = m_a->writer(GoodsRules)->WriteImportRows(rows);
        QVERIFY2(outcome.saved, qPrintable(outcome.message));
        QCOMPARE(outcome.written, 2);
        QCOMPARE(
            m_a->rows(u"select goodsno, goodsname, goodspy, goodspricein, changeflag, "
                      "updatetime, goodsnumtime, unitid = '%1', length(id), "
                      "createdate is not null from goodsinfo order by goodsno"_s.arg(m_a->unitId)),
            (QStringList{u"100001|可口可乐|KKKL|2.5|1|0|0|1|32|1"_s,
                         u"100003|雪碧 \"柠檬\"\n大瓶|XB \"NM\"\nDP||1|0|0|1|32|1"_s}));

        QVERIFY(m_a->settle());
        QCOMPARE(m_a->sink.warnings, QStringList());
        QCOMPARE(m_a->progress, (QStringList{u"正在上传导入的2条数据..."_s, u"-"_s}));
        QCOMPARE(m_a->uploads, QList<bool>{true});

        m_b->engine->DownloadTable(u"goodsinfo"_s);
        QVERIFY(QTest::qWaitFor(
            [&] { return m_b->engine->PendingCount() == 0 && m_b->runner->inFlight() == 0; },
            30000));
        QCOMPARE(m_b->rows(u"select goodsno, goodsname, goodspy from goodsinfo order by goodsno"_s),
                 (QStringList{u"100001|可口可乐|KKKL"_s,
                              u"100003|雪碧 \"柠檬\"\n大瓶|XB \"NM\"\nDP"_s}));
    }

    void balancesBecomeNumbers()
    {
        TMemTable rows;
        FillImportRows(rows, {u"custno"_s, u"custname"_s, u"custbal"_s},
                       {{u"C01"_s, u"张三五金店"_s, u"12.5"_s}, {u"C02"_s, u"李四"_s, u"abc"_s}});
        const TImportOutcome outcome = m_a->writer(CustRules)->WriteImportRows(rows);
        QVERIFY2(outcome.saved, qPrintable(outcome.message));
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
        m_a->data.ExecSql(u"insert into goodsinfo (id, goodsno, goodsname, changeflag) "
                          "values ('X1', '000001', '可乐', 0)"_s);
        TMemTable table;
        FillImportRows(table, {u"goodsno"_s, u"goodsname"_s, u"goodspricein"_s}, rows);
        const TImportOutcome outcome = m_a->writer(GoodsRules)->WriteImportRows(table);
        QVERIFY(!outcome.saved);
        QVERIFY2(outcome.message.startsWith(message), qPrintable(outcome.message));
        QVERIFY(outcome.message.endsWith(u"数据没有导入。"_s));
        QCOMPARE(m_a->number(u"select count(*) from goodsinfo"_s), 1);
        QCOMPARE(m_a->runner->inFlight(), 0);
        QCOMPARE(m_a->progress, QStringList());
    }

    // Without the service the rows stay, marked new, for the next synchronisation.
    void failedUploadLeavesRowsWaiting()
    {
        m_service->stop();
        TMemTable rows;
        FillImportRows(rows, {u"finano"_s, u"finaname"_s}, {{u"F01"_s, u"现金"_s}});
        const TImportOutcome outcome =
            m_a->writer({u"finainfo"_s, u"finaname"_s, u"finapy"_s, u"finano"_s, u"finabal"_s, {}})
                ->WriteImportRows(rows);
        QVERIFY(outcome.saved);
        QVERIFY(m_a->settle());
        QCOMPARE(m_a->sink.warnings, QStringList{u"无法连接服务器！"_s});
        QCOMPARE(m_a->rows(u"select finano, finapy, changeflag, updatetime from finainfo"_s),
                 QStringList{u"F01|XJ|1|0"_s});
        QCOMPARE(m_a->progress.last(), u"-"_s);
        QCOMPARE(m_a->uploads, QList<bool>{false});
    }

    void fiveThousandGoods()
    {
        QList<QStringList> sheet;
        for (int i = 1; i <= 5000; ++i)
            sheet << QStringList{u"%1"_s.arg(i, 6, 10, QChar(u'0')), u"商品%1号"_s.arg(i),
                                 QString::number(i / 8.0)};
        TMemTable rows;
        FillImportRows(rows, {u"goodsno"_s, u"goodsname"_s, u"goodspricein"_s}, sheet);
        const TImportOutcome outcome = m_a->writer(GoodsRules)->WriteImportRows(rows);
        QVERIFY2(outcome.saved, qPrintable(outcome.message));
        QCOMPARE(outcome.written, 5000);
        QVERIFY(m_a->settle());
        QCOMPARE(m_a->sink.warnings, QStringList());
        QVERIFY(m_a->progress.contains(u"正在导入数据 5000/5000 ..."_s));

        m_b->engine->DownloadTable(u"goodsinfo"_s);
        QVERIFY(QTest::qWaitFor(
            [&] { return m_b->engine->PendingCount() == 0 && m_b->runner->inFlight() == 0; },
            60000));
        QCOMPARE(m_b->number(u"select count(*) from goodsinfo"_s), 5000);
        QCOMPARE(m_b->rows(u"select goodspy from goodsinfo where goodsno='004321'"_s),
                 QStringList{u"SP4321H"_s});
    }
};

QTEST_MAIN(TestTableImportWriter)
#include "tst_tableimportwriter.moc"
