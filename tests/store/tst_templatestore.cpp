// Report templates stored in imageinfo: first use, reload, save, and failures.
#include "store/storeerror.h"
#include "store/templatestore.h"
#include "storefixture.h"

#include <QTest>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A report object that takes any text but "broken".
class TFakeReport : public TReportTemplateTarget
{
public:
    // Holds the last text loaded or set for saving; SaveTemplate returns it as it is.
    QByteArray text;
    // Set through SetFileName; the tests expect the key with .fr3 appended.
    QString fileName;
    void LoadTemplate(const QByteArray &value) override
    {
        // Throwing std::runtime_error rather than TStoreError lets the tests tell a refused
        // template from a store failure.
        if (value == "broken")
            throw std::runtime_error("模板已损坏");
        // text is replaced only after the check, so a refused load keeps the earlier text.
        text = value;
    }
    QByteArray SaveTemplate() const override { return text; }
    void SetFileName(const QString &value) override { fileName = value; }
};

// The built-in templates handed to TTemplateStore: sj1 gives valid text, sjbroken gives text the
// fake report refuses, and every other key has none.
std::optional<QByteArray> builtins(const QString &key)
{
    if (key == u"sj1")
        return QByteArray("<built-in sj1/>");
    if (key == u"sjbroken")
        return QByteArray("broken");
    return std::nullopt;
}

// A snapshot of the imageinfo row for one key; the -1 defaults show that no row was read.
struct TRow
{
    int count = 0;
    int changeflag = -1;
    int updatetime = -1;
    QByteArray text;
    QString unitid;
};

} // namespace

class TestTemplateStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstLoadStoresTheBuiltIn();
    void laterLoadsLeaveTheRowAlone();
    void loadReadsTombstonesAndOtherUnits();
    void saveMarksChangedOrNew();
    void reloadBringsTheBuiltInBackAsNew();
    void failuresStoreNothing();
    void keyOfFileName();

private:
    TRow row(const QString &key = u"sj1"_s) const;
    void putRow(int changeflag, const QByteArray &text, const QString &unit = u"100"_s);

    std::unique_ptr<TStoreFixture> m_store;
    std::unique_ptr<TTemplateStore> m_templates;
};

void TestTemplateStore::init()
{
    m_store = std::make_unique<TStoreFixture>();
    m_store->open();
    m_templates = std::make_unique<TTemplateStore>(m_store->data, builtins);
}

void TestTemplateStore::cleanup()
{
    m_templates.reset();
    m_store.reset();
}

// count comes from a separate count(*), so a duplicate row for the key would show even though only
// the first row's fields are copied.
TRow TestTemplateStore::row(const QString &key) const
{
    TRow result;
    result.count =
        m_store->scalar(u"select count(*) from imageinfo where keyname=?"_s, {key}).toInt();
    QSqlQuery query = m_store->data.Select(
        u"select changeflag, updatetime, imagename, unitid from imageinfo where keyname=?"_s,
        {key});
    if (query.next()) {
        result.changeflag = query.value(0).toInt();
        result.updatetime = query.value(1).toInt();
        result.text = query.value(2).toByteArray();
        result.unitid = query.value(3).toString();
    }
    return result;
}

void TestTemplateStore::putRow(int changeflag, const QByteArray &text, const QString &unit)
{
    // Always writes id R1 and key sj1 with updatetime 777, so a test can tell whether a load
    // touched the row.
    m_store->data.InsertRow(u"imageinfo"_s, {{u"id"_s, u"R1"_s},
                                             {u"unitid"_s, unit},
                                             {u"keyname"_s, u"sj1"_s},
                                             {u"imagename"_s, text},
                                             {u"changeflag"_s, changeflag},
                                             {u"updatetime"_s, 777}});
}

void TestTemplateStore::firstLoadStoresTheBuiltIn()
{
    TFakeReport report;
    // With no stored row, the built-in is loaded and stored as a new row with changeflag 1,
    // updatetime 0 and the given unit.
    m_templates->LoadReportTemplate(report, u"sj1"_s, u"100"_s);
    QCOMPARE(report.text, QByteArray("<built-in sj1/>"));
    QCOMPARE(report.fileName, u"sj1.fr3"_s);
    const TRow stored = row();
    QCOMPARE(stored.count, 1);
    QCOMPARE(stored.changeflag, 1);
    QCOMPARE(stored.updatetime, 0);
    QCOMPARE(stored.text, QByteArray("<built-in sj1/>"));
    QCOMPARE(stored.unitid, u"100"_s);
    const QString created = m_store->scalar(u"select createdate from imageinfo"_s).toString();
    // createdate is stored either with .000 milliseconds or as 19 characters, yyyy-MM-dd hh:mm:ss.
    QVERIFY2(created.endsWith(u".000"_s) || created.size() == 19, qPrintable(created));
}

void TestTemplateStore::laterLoadsLeaveTheRowAlone()
{
    putRow(0, "<edited/>");
    TFakeReport report;
    // A stored row wins over the built-in, and loading leaves its changeflag and updatetime as
    // they were.
    m_templates->LoadReportTemplate(report, u"sj1"_s, u"100"_s);
    QCOMPARE(report.text, QByteArray("<edited/>"));
    QCOMPARE(report.fileName, u"sj1.fr3"_s);
    QCOMPARE(row().changeflag, 0);
    QCOMPARE(row().updatetime, 777);
}

void TestTemplateStore::loadReadsTombstonesAndOtherUnits()
{
    putRow(3, "<tombstone/>", u"200"_s);
    TFakeReport report;
    // The row is found by key alone: unit 200 and changeflag 3 still load, and no second row is
    // added for unit 100.
    m_templates->LoadReportTemplate(report, u"sj1"_s, u"100"_s);
    QCOMPARE(report.text, QByteArray("<tombstone/>"));
    QCOMPARE(row().count, 1);
}

void TestTemplateStore::saveMarksChangedOrNew()
{
    TFakeReport report;
    report.text = "<designed/>";
    m_templates->SaveReportTemplate(report, u"sj1"_s, u"100"_s); // no row yet: new
    QCOMPARE(row().changeflag, 1);
    QCOMPARE(row().text, QByteArray("<designed/>"));

    // Makes the stored row look downloaded, with changeflag 0 and a nonzero stamp.
    m_store->data.ExecSql(u"update imageinfo set changeflag=0, updatetime=5"_s);
    report.text = "<designed again/>";
    m_templates->SaveReportTemplate(report, u"sj1"_s, u"100"_s); // downloaded row: changed
    const TRow stored = row();
    QCOMPARE(stored.count, 1);
    QCOMPARE(stored.changeflag, 2);
    // Saving resets updatetime to 0 along with setting changeflag to 2.
    QCOMPARE(stored.updatetime, 0);
    QCOMPARE(stored.text, QByteArray("<designed again/>"));
}

void TestTemplateStore::reloadBringsTheBuiltInBackAsNew()
{
    putRow(0, "<edited/>");
    TFakeReport report;
    // Reload replaces the stored text with the built-in and marks the row new with changeflag 1,
    // as on a first load.
    m_templates->ReloadReportTemplate(report, u"sj1"_s, u"100"_s);
    QCOMPARE(report.text, QByteArray("<built-in sj1/>"));
    QCOMPARE(report.fileName, u"sj1.fr3"_s);
    const TRow stored = row();
    QCOMPARE(stored.count, 1);
    QCOMPARE(stored.changeflag, 1);
    QCOMPARE(stored.updatetime, 0);
    QCOMPARE(stored.text, QByteArray("<built-in sj1/>"));
}

void TestTemplateStore::failuresStoreNothing()
{
    TFakeReport report;
    report.text = "<before/>";
    // sj9 has neither a built-in nor a row, so loading it throws TStoreError; the report's own
    // exception for sjbroken passes through as std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(TStoreError,
                             m_templates->LoadReportTemplate(report, u"sj9"_s, u"100"_s));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             m_templates->LoadReportTemplate(report, u"sjbroken"_s, u"100"_s));
    // Neither failure leaves a row behind, and the report keeps its earlier text.
    QCOMPARE(row(u"sj9"_s).count, 0);
    QCOMPARE(row(u"sjbroken"_s).count, 0);
    QCOMPARE(report.text, QByteArray("<before/>"));

    putRow(0, "broken"); // a stored template the engine refuses: the row stays as it was
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             m_templates->LoadReportTemplate(report, u"sj1"_s, u"100"_s));
    QCOMPARE(row().changeflag, 0);
    QCOMPARE(row().text, QByteArray("broken"));
}

void TestTemplateStore::keyOfFileName()
{
    // KeyOfFileName drops any directory and the .fr3 extension; FileNameOfKey adds the extension
    // back.
    QCOMPARE(TTemplateStore::KeyOfFileName(u"sj2.fr3"_s), u"sj2"_s);
    QCOMPARE(TTemplateStore::KeyOfFileName(u"/home/a/sj1.fr3"_s), u"sj1"_s);
    QCOMPARE(TTemplateStore::FileNameOfKey(u"sj1"_s), u"sj1.fr3"_s);
}

QTEST_GUILESS_MAIN(TestTemplateStore)
#include "tst_templatestore.moc"
