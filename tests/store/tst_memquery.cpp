/*
 * Tests how the store fills in-memory tables and writes them back. OpenQuery runs a select into a
 * TMemTable, FindGoods and OpenGoodsPick fill one from goodsinfo, and InsertCurrentRow and
 * UpdateCurrentRow write a table's current row into a database table. Each test gets a fresh,
 * opened TStoreFixture from init, seeds goodsinfo through its data object and reads results back
 * with scalar. The checks cover hidden bookkeeping columns, how declared column types map to field
 * kinds, that filling runs no data or field hooks, that a failed query leaves the table empty, and
 * which values an insert or update writes.
 */
#include "common/memtable.h"
#include "store/storeerror.h"
#include "storefixture.h"
#include "support/plaintable.h"

#include <QDateTime>
#include <QTest>

class TestMemQuery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openQueryHidesBookkeepingColumns();
    void openQueryKindsFollowDeclaredTypes();
    void openQueryDoesNotRunDataHooks();
    void openQueryFailureLeavesTableEmpty();
    void reopenKeepsFieldsAndHooks();
    void findGoodsFillsTable();
    void writeBackFromCurrentRow();

private:
    // Inserts one goodsinfo row with unit 100, goodsnum 1.5 and updatetime 500, and builds the
    // name from the goods number; changeflag defaults to 0, and findGoodsFillsTable passes 3 for
    // the tombstone row.
    void addGoods(const QString &id, const QString &no, const QString &py, int changeflag = 0);
    // Recreated in init and destroyed in cleanup, so no rows carry over from one test to the next.
    std::unique_ptr<TStoreFixture> f;
};

namespace {

// QVERIFY inside a helper returns only from this function, so a failure marks the test failed but
// the caller goes on running.
void makeTable(TMemTable &table, const QStringList &names)
{
    QVERIFY(MakePlainTable(table, names));
}

} // namespace

void TestMemQuery::init()
{
    f = std::make_unique<TStoreFixture>();
    f->open();
}

void TestMemQuery::cleanup()
{
    f.reset();
}

void TestMemQuery::addGoods(const QString &id, const QString &no, const QString &py, int changeflag)
{
    // Columns not named here, such as createdate and goodsnote, are left to the table's defaults.
    f->data.InsertRow(QStringLiteral("goodsinfo"),
                      {{QStringLiteral("id"), id},
                       {QStringLiteral("unitid"), QStringLiteral("100")},
                       {QStringLiteral("goodsno"), no},
                       {QStringLiteral("goodsname"), QStringLiteral("品") + no},
                       {QStringLiteral("goodspy"), py},
                       {QStringLiteral("goodsnum"), 1.5},
                       {QStringLiteral("changeflag"), changeflag},
                       {QStringLiteral("updatetime"), 500}});
}

void TestMemQuery::openQueryHidesBookkeepingColumns()
{
    addGoods(QStringLiteral("G1"), QStringLiteral("000001"), QStringLiteral("P"));
    TMemTable table;
    // The names are given in mixed case, so hiding must match id, unitid, changeflag and
    // updatetime without regard to case.
    f->data.OpenQuery(
        table, QStringLiteral("select ID, UnitId, goodsno, CHANGEFLAG, updatetime, createdate, "
                              "goodsnum from goodsinfo"));
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.currentRow(), 0);
    // After filling, the cursor sits on the first row in browse state, not in an edit state.
    QCOMPARE(table.state(), TTableState::Browse);
    for (const char *hidden : {"ID", "UnitId", "CHANGEFLAG", "updatetime"})
        QVERIFY2(!table.fieldDef(table.fieldIndex(QString::fromLatin1(hidden))).visible, hidden);
    for (const char *shown : {"goodsno", "createdate", "goodsnum"})
        QVERIFY2(table.fieldDef(table.fieldIndex(QString::fromLatin1(shown))).visible, shown);
    // hidden fields keep their values
    QCOMPARE(table.text(u"id"), QStringLiteral("G1"));
    QCOMPARE(table.value(u"updatetime").toInt(), 500);

    // Reopening the same table with select * applies the same hiding and gives one field per
    // goodsinfo column.
    f->data.OpenQuery(table, QStringLiteral("select * from goodsinfo"));
    QVERIFY(!table.fieldDef(table.fieldIndex(u"id")).visible);
    QVERIFY(table.fieldDef(table.fieldIndex(u"goodsno")).visible);
    QCOMPARE(table.fieldCount(), f->data.TableColumns(QStringLiteral("goodsinfo")).size());
}

void TestMemQuery::openQueryKindsFollowDeclaredTypes()
{
    // The 120 ms part checks that sub-second time survives both the stored form and the read back.
    const QDateTime created(QDate(2024, 3, 5), QTime(14, 7, 9, 120));
    f->data.InsertRow(QStringLiteral("goodsinfo"),
                      {{QStringLiteral("id"), QStringLiteral("G1")},
                       {QStringLiteral("goodsname"), QString(30, QChar(0x5546))},
                       {QStringLiteral("createdate"), created},
                       {QStringLiteral("goodsnum"), 2.25},
                       {QStringLiteral("changeflag"), 2}});
    // The stored text form is yyyy-MM-dd hh:mm:ss.zzz, so 120 ms is written as .120.
    QCOMPARE(f->scalar(QStringLiteral("select createdate from goodsinfo")).toString(),
             QStringLiteral("2024-03-05 14:07:09.120"));

    TMemTable table;
    // Mixes plain columns, an alias and an aggregate; goodsnote was never set and is null, but its
    // field still takes its kind from the declared type.
    f->data.OpenQuery(
        table, QStringLiteral("select goodsname, goodsnote, changeflag, updatetime, createdate, "
                              "goodsnum, goodsname as alias, count(*) as n from goodsinfo"));
    auto def = [&](const char *name) {
        return table.fieldDef(table.fieldIndex(QString::fromLatin1(name)));
    };
    QCOMPARE(def("goodsname").kind, TFieldKind::Text);
    // The size 50 comes from goodsname's declared length, not from the 30 characters stored.
    QCOMPARE(def("goodsname").size, 50);
    QCOMPARE(def("goodsnote").kind, TFieldKind::Memo);
    QCOMPARE(def("changeflag").kind, TFieldKind::SmallInt);
    QCOMPARE(def("updatetime").kind, TFieldKind::Integer);
    QCOMPARE(def("createdate").kind, TFieldKind::DateTime);
    QCOMPARE(def("goodsnum").kind, TFieldKind::Float);
    // count(*) has no declared column type, and its field takes LargeInt.
    QCOMPARE(def("n").kind, TFieldKind::LargeInt);
    QCOMPARE(table.value(u"createdate").toDateTime(), created);
    QCOMPARE(table.value(u"goodsnum").toDouble(), 2.25);
    QCOMPARE(table.value(u"changeflag").toInt(), 2);
    // 30 Chinese characters are 60 bytes: the text(50) field cuts them to 25
    QCOMPARE(table.text(u"goodsname"), QString(25, QChar(0x5546)));
}

void TestMemQuery::openQueryDoesNotRunDataHooks()
{
    // Two rows, so BeforeInsert and BeforePost would each fire twice if filling went through the
    // normal append and post path.
    addGoods(QStringLiteral("G1"), QStringLiteral("1"), QStringLiteral("A"));
    addGoods(QStringLiteral("G2"), QStringLiteral("2"), QStringLiteral("B"));
    TMemTable table;
    int inserts = 0;
    int posts = 0;
    int scrolls = 0;
    table.setBeforeInsert([&](TMemTable &) {
        ++inserts;
        return true;
    });
    table.setBeforePost([&](TMemTable &) {
        ++posts;
        return false;
    }); // would refuse every row
    table.setAfterScroll([&](TMemTable &) { ++scrolls; });
    // OpenQuery fills rows without append and post, so a BeforePost hook that refuses every row
    // still leaves both rows in the table.
    f->data.OpenQuery(table, QStringLiteral("select * from goodsinfo order by goodsno"));
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(inserts, 0);
    QCOMPARE(posts, 0);
    QVERIFY(scrolls <= 1); // at most once, for the first row
    // Ordered by goodsno, so the first row is G1 with goodsno 1.
    QCOMPARE(table.text(u"id"), QStringLiteral("G1"));
}

void TestMemQuery::openQueryFailureLeavesTableEmpty()
{
    addGoods(QStringLiteral("G1"), QStringLiteral("1"), QStringLiteral("A"));
    TMemTable table;
    f->data.OpenQuery(table, QStringLiteral("select * from goodsinfo"));
    // A query on a missing table throws TStoreError, and the rows from the earlier open are gone
    // afterwards rather than kept.
    QVERIFY_THROWS_EXCEPTION(TStoreError,
                             f->data.OpenQuery(table, QStringLiteral("select * from nothere")));
    QCOMPARE(table.rowCount(), 0);
    // The ? placeholder takes the listed value by position, and the same table object fills
    // normally after the failure.
    f->data.OpenQuery(table, QStringLiteral("select * from goodsinfo where goodsno=?"),
                      {QStringLiteral("1")});
    QCOMPARE(table.rowCount(), 1);

    // an engine error after the first rows is no short result
    addGoods(QStringLiteral("G2"), QStringLiteral("2"), QStringLiteral("B"));
    // The case expression gives 0 for goodsno 1, so the first row reads fine; for goodsno 2, abs
    // of the smallest 64-bit integer has no 64-bit result, so the engine fails only when it steps
    // to the second row.
    const QString failsOnSecondRow =
        QStringLiteral("select id, case when goodsno='2' then abs(-9223372036854775807-1) else 0 "
                       "end as n from goodsinfo order by goodsno");
    try {
        f->data.OpenQuery(table, failsOnSecondRow);
        // QFAIL returns from the test, so reaching it means OpenQuery swallowed the engine error.
        QFAIL("the error must reach the caller");
    } catch (const TStoreError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("overflow")), qPrintable(error.message()));
    }
    // The one row read before the error must not stay behind as a partial result.
    QCOMPARE(table.rowCount(), 0);
}

void TestMemQuery::reopenKeepsFieldsAndHooks()
{
    addGoods(QStringLiteral("G1"), QStringLiteral("1"), QStringLiteral("A"));
    TMemTable table;
    f->data.OpenQuery(table, QStringLiteral("select * from goodsinfo"));
    // The label and change hook set here must survive the next OpenQuery, which selects the same
    // columns.
    QVERIFY(table.setFieldLabel(table.fieldIndex(u"goodsname"), QStringLiteral("品名")));
    int changes = 0;
    QVERIFY(table.setFieldChangeHook(u"goodsnum", [&](TMemTable &, int) { ++changes; }));

    addGoods(QStringLiteral("G2"), QStringLiteral("2"), QStringLiteral("B"));
    // Same select, so the fields are kept with their label and hook while the rows are replaced.
    f->data.OpenQuery(table, QStringLiteral("select * from goodsinfo"));
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(changes, 0); // filling runs no field hook
    QCOMPARE(table.fieldDef(table.fieldIndex(u"goodsname")).label, QStringLiteral("品名"));
    // Setting a value after edit is the path that runs the field's change hook, once per setValue.
    QVERIFY(table.edit());
    QVERIFY(table.setValue(u"goodsnum", 3));
    QCOMPARE(changes, 1); // and it is still there

    // other columns make other fields
    f->data.OpenQuery(table, QStringLiteral("select goodsno from goodsinfo"));
    QCOMPARE(table.fieldCount(), 1);
}

void TestMemQuery::findGoodsFillsTable()
{
    addGoods(QStringLiteral("G1"), QStringLiteral("abc"), QStringLiteral("SP"));
    // changeflag 3 makes this the tombstone row that FindGoods and OpenGoodsPick must skip.
    addGoods(QStringLiteral("G2"), QStringLiteral("000002"), QStringLiteral("ABC"), 3);
    TMemTable table;
    f->data.FindGoods(table, QStringLiteral("abc"));
    QCOMPARE(table.rowCount(), 1); // the code matches; the tombstone's pinyin code is no match
    QCOMPARE(table.text(u"id"), QStringLiteral("G1"));
    // FindGoods results follow the same hiding rule as OpenQuery, so id stays hidden.
    QVERIFY(!table.fieldDef(table.fieldIndex(u"id")).visible);
    // The quotes in the search text are matched as part of the value, not read as query syntax, so
    // this text finds no row.
    f->data.FindGoods(table, QStringLiteral("x' or '1'='1"));
    QCOMPARE(table.rowCount(), 0);

    // With the partial text ab, OpenGoodsPick finds only G1, whose goods number is abc.
    f->data.OpenGoodsPick(table, QStringLiteral("ab"));
    QCOMPARE(table.rowCount(), 1); // the tombstone is no choice
    QCOMPARE(table.text(u"id"), QStringLiteral("G1"));
}

void TestMemQuery::writeBackFromCurrentRow()
{
    TMemTable rows;
    // where 1=2 returns no rows but still gives the full goodsinfo field list, an empty table to
    // append into.
    f->data.OpenQuery(rows, QStringLiteral("select * from goodsinfo where 1=2"));
    QVERIFY(rows.append());
    QVERIFY(rows.setValue(u"id", QStringLiteral("N1")));
    // A quote, a percent sign and a backslash must reach the column unchanged.
    QVERIFY(rows.setValue(u"goodsname", QStringLiteral("O'Neil 100% \\")));
    // No milliseconds are given, so the stored text ends in .000.
    QVERIFY(rows.setValue(u"createdate", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))));
    QVERIFY(rows.setValue(u"changeflag", 1));
    // post commits the appended row, and it stays the current row that InsertCurrentRow writes.
    QVERIFY(rows.post());
    // a null (updatetime here) is left out of the insert: the column's default 0 applies
    f->data.InsertCurrentRow(QStringLiteral("goodsinfo"), rows);
    QCOMPARE(f->scalar(QStringLiteral("select updatetime from goodsinfo where id='N1'")).toInt(),
             0);
    QCOMPARE(f->scalar(QStringLiteral("select goodsname from goodsinfo where id='N1'")).toString(),
             QStringLiteral("O'Neil 100% \\"));
    QCOMPARE(f->scalar(QStringLiteral("select createdate from goodsinfo where id='N1'")).toString(),
             QStringLiteral("2025-01-02 03:04:05.000"));

    // updatetime was never set in this in-memory row and is still null, so the update below
    // carries that null.
    QVERIFY(rows.edit());
    QVERIFY(rows.setValue(u"goodsnum", 7.0));
    QVERIFY(rows.post());
    // the change state and stamp may never become null: the update is refused whole
    QVERIFY_THROWS_EXCEPTION(TStoreError,
                             f->data.UpdateCurrentRow(QStringLiteral("goodsinfo"), rows));
    // goodsnum was null after the insert and is still null, so nothing of the refused update
    // reached the row.
    QCOMPARE(f->scalar(QStringLiteral("select goodsnum from goodsinfo where id='N1'")).isNull(),
             true);
    QVERIFY(rows.edit());
    // Giving updatetime a value and changeflag 2 removes the nulls, and the same update now
    // succeeds.
    QVERIFY(rows.setValue(u"updatetime", 0));
    QVERIFY(rows.setValue(u"changeflag", 2));
    QVERIFY(rows.post());
    f->data.UpdateCurrentRow(QStringLiteral("goodsinfo"), rows);
    QCOMPARE(f->scalar(QStringLiteral("select goodsnum from goodsinfo where id='N1'")).toDouble(),
             7.0);
    QCOMPARE(f->scalar(QStringLiteral("select changeflag from goodsinfo where id='N1'")).toInt(),
             2);

    // a field the table does not have is left out: only the table's own columns are written
    TMemTable extra;
    // makeTable creates the fields id, goodsno and shown; goodsinfo has no shown column.
    makeTable(extra, {QStringLiteral("id"), QStringLiteral("goodsno"), QStringLiteral("shown")});
    // appendRecord takes the values in field order.
    QVERIFY(extra.appendRecord({QStringLiteral("N2"), QStringLiteral("9"), QStringLiteral("x")}));
    f->data.InsertCurrentRow(QStringLiteral("goodsinfo"), extra);
    QCOMPARE(f->scalar(QStringLiteral("select goodsno from goodsinfo where id='N2'")).toString(),
             QStringLiteral("9"));

    // InsertCurrentRow throws TStoreError for a table with no fields and no rows.
    TMemTable empty;
    QVERIFY_THROWS_EXCEPTION(TStoreError,
                             f->data.InsertCurrentRow(QStringLiteral("goodsinfo"), empty));
}

// QTEST_GUILESS_MAIN runs every private slot, calling init before each test and cleanup after it.
QTEST_GUILESS_MAIN(TestMemQuery)
#include "tst_memquery.moc"
