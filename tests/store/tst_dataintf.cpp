/*
 * Tests TDataIntf through TStoreFixture: the scrambled schema resource, opening a file (folder
 * creation, write-ahead log, refusal of non-database, damaged and unwritable files), the schema
 * script whose "-- version N" sections upgrade older files and are undone on failure, ExecSql's
 * multi-statement runs, name-checked row writes with bound values, and the per-name download
 * cursor. Each test builds its own fixture; f.open() opens its file and runs the shipped schema,
 * while tests that need a bare or older file call OpenDatabase and RunSchemaLines directly.
 * Failures reach the test as TStoreError, and its message is checked.
 */
#include "store/scramble.h"
#include "store/storeerror.h"
#include "storefixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTest>
#include <unistd.h>

// QtTest runs each private slot as one test; a slot ending in _data fills the rows that the slot
// of the same name then runs once per row.
class TestDataIntf : public QObject
{
    Q_OBJECT

private slots:
    void readOnlyDataFolderIsNamed_data();
    void readOnlyDataFolderIsNamed();
    void resourceIsTheScrambledSchema();
    void unscrambleStartsAtFirstByte();
    void openCreatesFolderFileAndWal();
    void schemaCreatesCatalogueAndRunsAgain();
    void schemaLineRules();
    void schemaSectionsUpgradeOldFile();
    void schemaBringsEarlierFileUpToDate();
    void fileOfThePreviousReleaseOpens();
    void fileOfReleaseOneGainsBalances();
    void fileOfReleaseTwoGainsCosts();
    void failingSchemaStatementLeavesFileAsItWas();
    void fullDatabaseLeavesNothingHalfWritten();
    void fileThatIsNoDatabase();
    void damagedDatabase();
    void folderThatCannotBeCreated();
    void readOnlyFolder();
    void execSqlRunsEveryStatement_data();
    void execSqlRunsEveryStatement();
    void execSqlReportsEngineErrors_data();
    void execSqlReportsEngineErrors();
    void writeBackBindsEveryValue();
    void writeBackRefusesForeignNames_data();
    void writeBackRefusesForeignNames();
    void downloadCursorIsKeptPerName();
};

// The plain source (its path set at build time by QUELMOR_SCHEMA_SOURCE) and the resource must be
// the same size yet differ and not show "create table", so the scramble changes bytes one for one
// without adding or dropping any.
void TestDataIntf::resourceIsTheScrambledSchema()
{
    QFile source(QStringLiteral(QUELMOR_SCHEMA_SOURCE));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray plain = source.readAll();

    QFile resource(TDataIntf::SchemaResource());
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray stored = resource.readAll();
    QCOMPARE(stored.size(), plain.size());
    QVERIFY(stored != plain);
    QVERIFY(!stored.contains("create table"));

    QStringList lines;
    QVERIFY(LoadScrambledLines(TDataIntf::SchemaResource(), lines));
    // The loaded lines must equal the leading lines of the plain text split at '\n', so
    // unscrambling restores the text exactly; only as many plain lines are compared as were
    // loaded, which allows the loaded list to be shorter at the end.
    QCOMPARE(lines, QString::fromUtf8(plain).split(u'\n').mid(0, lines.size()));
    QVERIFY(lines.contains(QStringLiteral("create table if not exists goodsinfo (")));

    // A resource that does not exist makes the loader return false and empty the list it was
    // handed, so "stale" does not survive.
    QStringList missing{QStringLiteral("stale")};
    QVERIFY(!LoadScrambledLines(QStringLiteral(":/store/none.sql"), missing));
    QVERIFY(missing.isEmpty());
}

void TestDataIntf::unscrambleStartsAtFirstByte()
{
    // The input mixes CRLF, three UTF-8 bytes, a zero byte and 0xFF. The length 16 is needed
    // because without it the constructor would stop at the zero byte after 14 bytes (9 for the
    // SQL, 2 for CRLF, 3 for the character).
    QByteArray plain("select 1;\r\n\xE5\x95\x86\x00\xFF", 16);
    QBuffer resource;
    resource.setData(ScrambleBytes(plain));
    QVERIFY(resource.open(QIODevice::ReadOnly));
    resource.seek(5); // a resource read before is still read from its first byte

    // The target starts with "left over"; afterwards it must hold exactly the plain bytes and sit
    // at position 0, so the call replaces its old content and rewinds it for reading.
    QBuffer target;
    target.setData("left over");
    QVERIFY(UnscrambleResource(resource, target));
    QCOMPARE(target.pos(), 0);
    QCOMPARE(target.readAll(), plain);
    // Scrambling twice returns the input, so one function serves both directions.
    QCOMPARE(ScrambleBytes(ScrambleBytes(plain)), plain);
}

void TestDataIntf::openCreatesFolderFileAndWal()
{
    TStoreFixture f;
    QVERIFY(!f.data.IsOpen());
    // OpenDatabase must make the folder "100" and the file, and the connection must run in
    // write-ahead-log mode.
    f.data.OpenDatabase(f.dbPath());
    QVERIFY(f.data.IsOpen());
    QVERIFY(QFile::exists(f.dbPath()));
    QCOMPARE(f.data.DatabasePath(), f.dbPath());
    QCOMPARE(f.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // no engine library or any other file is written next to it
    const QStringList files = QDir(f.dir.filePath(QStringLiteral("100"))).entryList(QDir::Files);
    // Only names starting with goods.db pass, which admits companions such as goods.db-wal and
    // goods.db-shm and nothing else.
    for (const QString &file : files)
        QVERIFY2(file.startsWith(QStringLiteral("goods.db")), qPrintable(file));

    f.data.CloseDatabase();
    QVERIFY(!f.data.IsOpen());
    // Once closed, ExecSql throws TStoreError instead of running.
    QVERIFY_THROWS_EXCEPTION(TStoreError, f.data.ExecSql(QStringLiteral("select 1")));
}

void TestDataIntf::schemaCreatesCatalogueAndRunsAgain()
{
    TStoreFixture f;
    f.open();
    for (const char *table :
         {"goodsinfo", "custinfo", "finainfo", "syscfg", "imageinfo", "goodsdetail", "synccursor"})
        QVERIFY2(f.hasTable(QLatin1String(table)), table);

    // TableColumns takes the mixed-case "GoodsInfo" and still lists goodsinfo's columns, and one
    // table's columns never show under another: syscfg has no goodsno.
    const QStringList goods = f.data.TableColumns(QStringLiteral("GoodsInfo"));
    for (const char *column : {"id", "unitid", "changeflag", "updatetime", "createdate", "goodsno",
                               "goodsnote", "goodsnum", "goodsnumtime"})
        QVERIFY2(goods.contains(QLatin1String(column)), column);
    QVERIFY(!f.data.TableColumns(QStringLiteral("syscfg")).contains(QStringLiteral("goodsno")));

    // id is the key: a second row with the same id is refused
    f.data.InsertRow(QStringLiteral("goodsinfo"), {{QStringLiteral("id"), QStringLiteral("A1")}});
    // A second row with id A1 is refused with TStoreError, so id holds as a unique key.
    QVERIFY_THROWS_EXCEPTION(TStoreError,
                             f.data.InsertRow(QStringLiteral("goodsinfo"),
                                              {{QStringLiteral("id"), QStringLiteral("A1")}}));

    // every open runs the script again; rows stay
    f.data.CloseDatabase();
    // Opening the same file runs the script over its existing tables; since its statements are
    // written "if not exists", the row and its changeflag 0 survive, and a further explicit run
    // still returns true.
    f.open();
    QVERIFY(f.data.RunSchemaScript());
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from goodsinfo")).toInt(), 1);
    QCOMPARE(f.scalar(QStringLiteral("select changeflag from goodsinfo")).toInt(), 0);
}

void TestDataIntf::schemaLineRules()
{
    TStoreFixture f;
    f.data.OpenDatabase(f.dbPath());
    // Each line is trimmed and empty lines add nothing; lines are joined until a ';' ends a
    // statement, two statements on one line each run, and the last line, which never reaches a
    // ';', is never run.
    f.data.RunSchemaLines({
        QStringLiteral("   "),
        QStringLiteral("\tcreate table spread ("),
        QStringLiteral("  a integer,  "),
        QString(),
        QStringLiteral("b text);"),
        QStringLiteral("create table one (x); create table two (y);"),
        QStringLiteral("create table never (z)"),
    });
    // Trimmed and joined, "\tcreate table spread (", "  a integer,  " and "b text);" become one
    // statement with '\r' between its lines; SQLite keeps that text without the ';' and with
    // CREATE TABLE in capitals.
    QVERIFY(f.hasTable(QStringLiteral("spread")));
    QVERIFY(f.hasTable(QStringLiteral("one")));
    QVERIFY(f.hasTable(QStringLiteral("two")));
    QVERIFY(!f.hasTable(QStringLiteral("never")));
    // the three lines were trimmed and joined with carriage returns
    QCOMPARE(
        f.scalar(QStringLiteral("select sql from sqlite_master where name='spread'")).toString(),
        QStringLiteral("CREATE TABLE spread (\ra integer,\rb text)"));
}

namespace {

QStringList schemaLines()
{
    QStringList lines;
    // The loader's result is not checked: if the resource cannot be read the list stays empty and
    // callers get an empty script.
    LoadScrambledLines(TDataIntf::SchemaResource(), lines);
    return lines;
}

// The script as the release before the first "-- version" section shipped it.
QStringList unversionedSchemaLines()
{
    QStringList lines;
    // Lines are copied until the first line whose trimmed text begins with "-- version"; that
    // marker and everything after it are left out.
    for (const QString &line : schemaLines()) {
        if (line.trimmed().startsWith(QStringLiteral("-- version")))
            break;
        lines.append(line);
    }
    return lines;
}

// The version the shipped script brings a file to.
int shippedVersion()
{
    int version = 0;
    // Every marker overwrites the result, so the last one counts; mid(10) skips the ten characters
    // of "-- version", so "-- version 3" gives 3, and a script without markers gives 0.
    for (const QString &line : schemaLines())
        if (line.trimmed().startsWith(QStringLiteral("-- version")))
            version = line.trimmed().mid(10).trimmed().toInt();
    return version;
}

// The script of a later version: one more column with its index.
QStringList laterSchemaLines()
{
    // The extra section is numbered one past the shipped version so it runs on a file the shipped
    // script wrote; its index statement spans two lines, and its update sets goodsweight to 1 on
    // every row, which would show if the section ran twice.
    return schemaLines() +
           QStringList{
               QStringLiteral("-- version %1").arg(shippedVersion() + 1),
               QStringLiteral("alter table goodsinfo add column goodsweight double;"),
               QStringLiteral("create index if not exists goodsinfo_goodsweight"),
               QStringLiteral("  on goodsinfo (goodsweight);"),
               QStringLiteral("update goodsinfo set goodsweight=1;"),
           };
}

} // namespace

void TestDataIntf::schemaSectionsUpgradeOldFile()
{
    TStoreFixture f;
    f.open();
    // A file that ran the whole script records the number of its last section.
    QCOMPARE(f.data.SchemaVersion(), shippedVersion());
    f.data.ExecSql(QStringLiteral("insert into goodsinfo (id, goodsno) values ('A1', '000001');"));
    f.data.CloseDatabase();

    // a later program opens the file: the new section runs once
    f.data.OpenDatabase(f.dbPath());
    // Only the new section runs: the column, its index and the update appear while the row's
    // goodsno "000001" is kept.
    f.data.RunSchemaLines(laterSchemaLines());
    QCOMPARE(f.data.SchemaVersion(), shippedVersion() + 1);
    QVERIFY(
        f.data.TableColumns(QStringLiteral("goodsinfo")).contains(QStringLiteral("goodsweight")));
    QCOMPARE(f.scalar(QStringLiteral("select goodsno from goodsinfo where id='A1'")).toString(),
             QStringLiteral("000001"));
    QCOMPARE(f.scalar(QStringLiteral("select goodsweight from goodsinfo")).toDouble(), 1.0);
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from sqlite_master where name=?"),
                      {QStringLiteral("goodsinfo_goodsweight")})
                 .toInt(),
             1);

    // and never again: the next open neither fails on the column nor repeats the update
    f.data.ExecSql(QStringLiteral("update goodsinfo set goodsweight=5;"));
    f.data.CloseDatabase();
    f.data.OpenDatabase(f.dbPath());
    // The update set 5 before this reopen; a second run of the section would fail on the existing
    // column or reset the value to 1, so reading 5 shows the recorded version skips it.
    f.data.RunSchemaLines(laterSchemaLines());
    QCOMPARE(f.scalar(QStringLiteral("select goodsweight from goodsinfo")).toDouble(), 5.0);

    // an older program still opens the newer file
    f.data.RunSchemaLines(schemaLines());
    // The older script has no section above the recorded one, and the version stays at shipped+1
    // instead of falling back.
    QCOMPARE(f.data.SchemaVersion(), shippedVersion() + 1);

    // a new file gets every section
    TStoreFixture fresh;
    fresh.data.OpenDatabase(fresh.dbPath());
    // A new file has no recorded version, so every section runs in order, the added one last.
    fresh.data.RunSchemaLines(laterSchemaLines());
    QCOMPARE(fresh.data.SchemaVersion(), shippedVersion() + 1);
    QVERIFY(fresh.data.TableColumns(QStringLiteral("goodsinfo"))
                .contains(QStringLiteral("goodsweight")));
}

void TestDataIntf::schemaBringsEarlierFileUpToDate()
{
    // a file written before the download cursor and the lookup indexes existed
    TStoreFixture f;
    f.data.OpenDatabase(f.dbPath());
    // goodsOnly holds the script up to and including the first line that is exactly ");", which
    // the test takes as the end of goodsinfo's create statement.
    QStringList goodsOnly;
    for (const QString &line : schemaLines()) {
        goodsOnly.append(line);
        if (line.trimmed() == QStringLiteral(");"))
            break; // the end of goodsinfo
    }
    f.data.RunSchemaLines(goodsOnly);
    f.data.ExecSql(
        QStringLiteral("insert into goodsinfo (id, goodsno, updatetime) values ('B2', '7', 500);"));
    QVERIFY(!f.hasTable(QStringLiteral("synccursor")));
    f.data.CloseDatabase();

    // The full script must add the later tables and the nine goodsinfo indexes the test counts to
    // a table that already holds a row, and keep that row's updatetime 500.
    f.open();
    QVERIFY(f.hasTable(QStringLiteral("synccursor")));
    QVERIFY(f.hasTable(QStringLiteral("goodsdetail")));
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from sqlite_master where type='index' "
                                     "and tbl_name='goodsinfo' and name like 'goodsinfo%'"))
                 .toInt(),
             9);
    QCOMPARE(f.scalar(QStringLiteral("select updatetime from goodsinfo where id='B2'")).toInt(),
             500);
}

// A file written by the release before the schema had sections: its rows stay and it gains
// the later columns.
void TestDataIntf::fileOfThePreviousReleaseOpens()
{
    TStoreFixture f;
    f.data.OpenDatabase(f.dbPath());
    // The unversioned part lacks goodsdetail.sourcelineid; after f.open() the sections add it, the
    // line keeps goodsnum 2, and the new column is NULL for it.
    f.data.RunSchemaLines(unversionedSchemaLines());
    f.data.ExecSql(QStringLiteral(
        "insert into goodsdetail (id, batchid, goodsnum, recno) values ('L1', 'B1', 2, 1);"));
    QVERIFY(!f.data.TableColumns(QStringLiteral("goodsdetail"))
                 .contains(QStringLiteral("sourcelineid")));
    f.data.CloseDatabase();

    f.open();
    QCOMPARE(f.data.SchemaVersion(), shippedVersion());
    QVERIFY(f.data.TableColumns(QStringLiteral("goodsdetail"))
                .contains(QStringLiteral("sourcelineid")));
    QCOMPARE(f.scalar(QStringLiteral("select goodsnum from goodsdetail where id='L1'")).toDouble(),
             2.0);
    QVERIFY(
        f.scalar(QStringLiteral("select sourcelineid from goodsdetail where id='L1'")).isNull());
}

// A file of the release that first had sections (version 1) keeps its partners and gains
// their opening balances, which start empty.
void TestDataIntf::fileOfReleaseOneGainsBalances()
{
    TStoreFixture f;
    f.data.OpenDatabase(f.dbPath());
    QStringList releaseOne;
    // releaseOne is the script before the "-- version 2" marker, so the file records version 1.
    for (const QString &line : schemaLines()) {
        if (line.trimmed() == QStringLiteral("-- version 2"))
            break;
        releaseOne.append(line);
    }
    f.data.RunSchemaLines(releaseOne);
    QCOMPARE(f.data.SchemaVersion(), 1);
    f.data.ExecSql(QStringLiteral(
        "insert into custinfo (id, custno, custbal) values ('C1', '001', '12.50');"));
    f.data.CloseDatabase();

    f.open();
    QCOMPARE(f.data.SchemaVersion(), shippedVersion());
    for (const QString &table : {QStringLiteral("custinfo"), QStringLiteral("finainfo")})
        for (const QString &column :
             {QStringLiteral("openbal"), QStringLiteral("opendate"), QStringLiteral("savetime")})
            QVERIFY2(f.data.TableColumns(table).contains(column), qPrintable(table + column));
    // custbal was stored as the text '12.50' and reads back as that text, while the new openbal
    // stays NULL.
    QCOMPARE(f.scalar(QStringLiteral("select custbal from custinfo where id='C1'")).toString(),
             QStringLiteral("12.50"));
    QVERIFY(f.scalar(QStringLiteral("select openbal from custinfo where id='C1'")).isNull());
}

// A file of the release before costs (version 2) keeps its goods and lines and gains their
// cost columns, empty until the service's values come down.
void TestDataIntf::fileOfReleaseTwoGainsCosts()
{
    TStoreFixture f;
    f.data.OpenDatabase(f.dbPath());
    QStringList releaseTwo;
    // releaseTwo stops at the "-- version 3" marker, so the file records version 2 before f.open()
    // adds the cost columns.
    for (const QString &line : schemaLines()) {
        if (line.trimmed() == QStringLiteral("-- version 3"))
            break;
        releaseTwo.append(line);
    }
    f.data.RunSchemaLines(releaseTwo);
    QCOMPARE(f.data.SchemaVersion(), 2);
    f.data.ExecSql(QStringLiteral("insert into goodsinfo (id, goodsno, goodspricein) values "
                                  "('G1', '001', 4.5);"));
    f.data.ExecSql(
        QStringLiteral("insert into goodsdetail (id, goodsid, goodsnum) values ('L1', 'G1', 2);"));
    f.data.CloseDatabase();

    f.open();
    QCOMPARE(f.data.SchemaVersion(), shippedVersion());
    for (const QString &table : {QStringLiteral("goodsinfo"), QStringLiteral("goodsdetail")})
        QVERIFY2(f.data.TableColumns(table).contains(QStringLiteral("goodscost")),
                 qPrintable(table));
    QCOMPARE(
        f.scalar(QStringLiteral("select goodspricein from goodsinfo where id='G1'")).toDouble(),
        4.5);
    QVERIFY(f.scalar(QStringLiteral("select goodscost from goodsinfo where id='G1'")).isNull());
    QCOMPARE(f.scalar(QStringLiteral("select goodsnum from goodsdetail where id='L1'")).toDouble(),
             2.0);
}

void TestDataIntf::failingSchemaStatementLeavesFileAsItWas()
{
    TStoreFixture f;
    f.open();
    f.data.ExecSql(QStringLiteral("insert into goodsinfo (id) values ('A1');"));

    // The broken section is numbered shipped+2 and still runs, as the error shows; it creates a
    // table and empties goodsinfo before the misspelt statement fails.
    const QStringList broken =
        schemaLines() + QStringList{
                            QStringLiteral("-- version %1").arg(shippedVersion() + 2),
                            QStringLiteral("create table added (a);"),
                            QStringLiteral("delete from goodsinfo;"),
                            QStringLiteral("create tabel misspelt (b);"),
                        };
    try {
        f.data.RunSchemaLines(broken);
        QFAIL("a failing statement must reach the caller");
    } catch (const TStoreError &error) {
        // The message carries SQLite's "syntax error" and the failing text, which names
        // "misspelt".
        QVERIFY2(error.message().contains(QStringLiteral("syntax error")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(QStringLiteral("misspelt")), qPrintable(error.message()));
    }
    // None of the section's work stays: no table "added", the goods row still there, the version
    // unchanged, so a failing section is undone as a whole.
    QVERIFY(!f.hasTable(QStringLiteral("added")));
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from goodsinfo")).toInt(), 1);
    QCOMPARE(f.data.SchemaVersion(), shippedVersion());

    // the object carries on
    QVERIFY(f.data.IsOpen());
    QVERIFY(f.data.RunSchemaScript());
    f.data.ExecSql(QStringLiteral("insert into goodsinfo (id) values ('A2');"));
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from goodsinfo")).toInt(), 2);
}

void TestDataIntf::fullDatabaseLeavesNothingHalfWritten()
{
    TStoreFixture f;
    f.data.OpenDatabase(f.dbPath());
    // the file may not grow: as if the disk were full
    const int pages = f.scalar(QStringLiteral("PRAGMA page_count")).toInt();
    // max_page_count keeps the file from growing past its present page count (at least 2), so the
    // script fails as on a full disk and SQLite's message calls the database full.
    f.data.ExecSql(QStringLiteral("PRAGMA max_page_count=%1;").arg(std::max(pages, 2)));
    try {
        f.data.RunSchemaScript();
        QFAIL("a full database must reach the caller");
    } catch (const TStoreError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("full")), qPrintable(error.message()));
    }
    // Whatever the script created before the limit was hit is undone. The limit does not carry
    // over to the new connection, as the later f.open() creating the whole schema shows.
    QVERIFY(!f.hasTable(QStringLiteral("goodsinfo")));
    f.data.CloseDatabase();

    f.open();
    QVERIFY(f.hasTable(QStringLiteral("goodsinfo")));
    QVERIFY(f.hasTable(QStringLiteral("synccursor")));
}

void TestDataIntf::fileThatIsNoDatabase()
{
    TStoreFixture f;
    QVERIFY(QDir().mkpath(f.dir.filePath(QStringLiteral("100"))));
    // The text repeated 200 times makes a file SQLite cannot read as a database.
    const QByteArray garbage = QByteArray("This is a price list, not a database.\n").repeated(200);
    {
        QFile file(f.dbPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    try {
        f.data.OpenDatabase(f.dbPath());
        QFAIL("a file that is no database must reach the caller");
    } catch (const TStoreError &error) {
        // The message carries SQLite's "not a database" and the file's path; the object stays
        // closed and the file's bytes are not touched.
        QVERIFY2(error.message().contains(QStringLiteral("not a database")),
                 qPrintable(error.message()));
        QVERIFY2(error.message().contains(f.dbPath()), qPrintable(error.message()));
    }
    QVERIFY(!f.data.IsOpen());
    QFile file(f.dbPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage); // the user's file is left alone

    // the next open of a sound file works
    const QString other = f.dir.filePath(QStringLiteral("101/goods.db"));
    // A different file in folder 101 opens after the failure, so the failed open leaves nothing
    // that blocks the next.
    f.data.OpenDatabase(other);
    QVERIFY(f.data.RunSchemaScript());
    QVERIFY(f.hasTable(QStringLiteral("goodsinfo")));
}

void TestDataIntf::damagedDatabase()
{
    TStoreFixture f;
    f.open();
    // 200 rows with 200-character notes make the file larger than 8192 bytes, as checked below.
    for (int i = 0; i < 200; ++i) {
        f.data.InsertRow(QStringLiteral("goodsinfo"),
                         {{QStringLiteral("id"), QString::number(i)},
                          {QStringLiteral("goodsnote"), QString(200, u'x')}});
    }
    f.data.CloseDatabase();
    {
        // the header stays, the pages after the first are overwritten
        QFile file(f.dbPath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        QVERIFY(size > 8192);
        // Everything from byte 4096 on is overwritten with one repeated byte; the first 4096
        // bytes, header included, stay as they were.
        file.seek(4096);
        file.write(QByteArray(size - 4096, '\x5A'));
    }
    bool refused = false;
    // Open, schema run and select are tried together because the damage may show at any of them;
    // one TStoreError whose message says "malformed" is required.
    try {
        f.data.OpenDatabase(f.dbPath());
        f.data.RunSchemaScript();
        QSqlQuery rows = f.data.Select(QStringLiteral("select count(*) from goodsinfo"));
    } catch (const TStoreError &error) {
        refused = true;
        QVERIFY2(error.message().contains(QStringLiteral("malformed")),
                 qPrintable(error.message()));
    }
    QVERIFY(refused);
    f.data.OpenDatabase(f.dir.filePath(QStringLiteral("101/goods.db")));
    QVERIFY(f.data.RunSchemaScript());
}

void TestDataIntf::folderThatCannotBeCreated()
{
    TStoreFixture f;
    // A plain file named "data" stands where the path needs a folder, so the folder "100" under it
    // cannot be made.
    const QString blocker = f.dir.filePath(QStringLiteral("data"));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // the unit's folder would have to be made inside a plain file
    const QString path = blocker + QStringLiteral("/100/goods.db");
    // The open throws, leaves the object closed and writes no file; the fixture's own path then
    // opens as usual.
    QVERIFY_THROWS_EXCEPTION(TStoreError, f.data.OpenDatabase(path));
    QVERIFY(!f.data.IsOpen());
    QVERIFY(!QFile::exists(path));
    f.open();
    QVERIFY(f.data.IsOpen());
}

void TestDataIntf::readOnlyFolder()
{
    TStoreFixture f;
    QString folder = f.dir.filePath(QStringLiteral("100"));
    QVERIFY(QDir().mkpath(folder));
    // The folder lets its owner read and enter but not write, so goods.db cannot be made in it.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    if (::geteuid() == 0)
        folder = QStringLiteral("/proc/self"); // the superuser writes anywhere but here
    const QString path = folder + QStringLiteral("/goods.db");
    QVERIFY_THROWS_EXCEPTION(TStoreError, f.data.OpenDatabase(path));
    QVERIFY(!f.data.IsOpen());
    QVERIFY(!QFile::exists(path));
    // Write permission is given back so the fixture can open its own file in that folder.
    QFile::setPermissions(f.dir.filePath(QStringLiteral("100")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.open();
    QVERIFY(f.data.IsOpen());
}

void TestDataIntf::execSqlRunsEveryStatement_data()
{
    // Each row is a script run on an empty table t(v) and the values t must then hold, listed in
    // order of v because the test reads them sorted.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two statements")
        << QStringLiteral("insert into t values ('a'); insert into t values ('b');")
        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // A ';' inside quotes and a doubled quote belong to the text; sorted, "it's" comes before
    // "x;y".
    QTest::newRow("semicolon and quote in text")
        << QStringLiteral("insert into t values ('x;y'); insert into t values ('it''s');")
        << QStringList{QStringLiteral("it's"), QStringLiteral("x;y")};
    QTest::newRow("comments and no final semicolon")
        << QStringLiteral(
               "-- first;\ninsert into t values ('c'); /* ; */ insert into t values ('d')")
        << QStringList{QStringLiteral("c"), QStringLiteral("d")};
    // The trigger's body holds its own ';' yet is one statement; inserting 'e' fires it and adds
    // 'f'.
    QTest::newRow("trigger body")
        << QStringLiteral("create trigger tt after insert on t when new.v='e' begin "
                          "insert into t values ('f'); end; insert into t values ('e');")
        << QStringList{QStringLiteral("e"), QStringLiteral("f")};
    // Only a separator and a comment: nothing runs and no error is raised.
    QTest::newRow("nothing") << QStringLiteral(" ;\r\n -- only a comment") << QStringList{};
}

void TestDataIntf::execSqlRunsEveryStatement()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    TStoreFixture f;
    f.data.OpenDatabase(f.dbPath());
    f.data.ExecSql(QStringLiteral("create table t (v text);"));
    // These rows require ExecSql to find statement ends the way SQLite does, not at every ';'.
    f.data.ExecSql(sql);
    QStringList values;
    QSqlQuery query = f.data.Select(QStringLiteral("select v from t order by v"));
    while (query.next())
        values.append(query.value(0).toString());
    QCOMPARE(values, expected);
}

void TestDataIntf::execSqlReportsEngineErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    // The message keeps SQLite's own wording: "no such table" for an unknown table, "incomplete
    // input" for a last statement left open.
    QTest::newRow("unknown table")
        << QStringLiteral("insert into nothere values (1);") << QStringLiteral("no such table");
    QTest::newRow("unfinished last statement")
        << QStringLiteral("insert into t values ('a'); insert into t values (")
        << QStringLiteral("incomplete input");
}

void TestDataIntf::execSqlReportsEngineErrors()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    TStoreFixture f;
    f.data.OpenDatabase(f.dbPath());
    f.data.ExecSql(QStringLiteral("create table t (v text);"));
    try {
        f.data.ExecSql(sql);
        QFAIL("the engine's error must reach the caller");
    } catch (const TStoreError &error) {
        QVERIFY2(error.message().contains(message), qPrintable(error.message()));
    }
}

void TestDataIntf::writeBackBindsEveryValue()
{
    TStoreFixture f;
    f.open();
    // The text holds a quote, a percent sign, a backslash, double quotes, a Chinese character and
    // an underscore, all of which must come back unchanged.
    const QString awkward = QStringLiteral("O'Brien 50% \\ \"钢\" _x");
    // The key is given as "ID" and still names the id column; a null QVariant stores SQL NULL.
    f.data.InsertRow(QStringLiteral("goodsinfo"), {{QStringLiteral("ID"), QStringLiteral("A1")},
                                                   {QStringLiteral("goodsname"), awkward},
                                                   {QStringLiteral("goodsnum"), 2.5},
                                                   {QStringLiteral("goodsnote"), QVariant()}});
    QCOMPARE(f.scalar(QStringLiteral("select goodsname from goodsinfo where id='A1'")).toString(),
             awkward);
    QVERIFY(f.scalar(QStringLiteral("select goodsnote from goodsinfo where id='A1'")).isNull());

    // UpdateRow finds the row by its "id" entry and writes only the columns given, so goodsnum
    // keeps 2.5: "新" || 2 || 2.5 reads "新22.5".
    f.data.UpdateRow(QStringLiteral("goodsinfo"),
                     {{QStringLiteral("id"), QStringLiteral("A1")},
                      {QStringLiteral("goodsname"), QStringLiteral("新")},
                      {QStringLiteral("changeflag"), 2}});
    QCOMPARE(f.scalar(QStringLiteral("select goodsname || changeflag || goodsnum from goodsinfo"))
                 .toString(),
             QStringLiteral("新22.5"));

    // an id with a quote addresses only its own row
    f.data.InsertRow(QStringLiteral("goodsinfo"),
                     {{QStringLiteral("id"), QStringLiteral("B' or '1'='1")}});
    // DeleteRow takes the quoted id as a value, removing that one row and leaving A1, so the count
    // is 1.
    f.data.DeleteRow(QStringLiteral("goodsinfo"), QStringLiteral("B' or '1'='1"));
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from goodsinfo")).toInt(), 1);
    // An update without an "id" entry has no row to address and is refused.
    QVERIFY_THROWS_EXCEPTION(
        TStoreError,
        f.data.UpdateRow(QStringLiteral("goodsinfo"), {{QStringLiteral("goodsname"), awkward}}));
}

void TestDataIntf::writeBackRefusesForeignNames_data()
{
    // Each row names a table or column the schema lacks: custname belongs to custinfo, not
    // goodsinfo, and two names carry SQL text.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::newRow("unknown column") << QStringLiteral("goodsinfo") << QStringLiteral("custname");
    QTest::newRow("column with SQL")
        << QStringLiteral("goodsinfo") << QStringLiteral("goodsno=1,id");
    QTest::newRow("unknown table") << QStringLiteral("goodsbatch") << QStringLiteral("id");
    QTest::newRow("table with SQL")
        << QStringLiteral("goodsinfo; drop table custinfo") << QStringLiteral("id");
}

void TestDataIntf::writeBackRefusesForeignNames()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    TStoreFixture f;
    f.open();
    const QVariantMap row{{QStringLiteral("id"), QStringLiteral("A1")}, {column, 1}};
    // Both writes are refused; custinfo still exists and goodsinfo stays empty, so no part of a
    // refused name reached the database.
    QVERIFY_THROWS_EXCEPTION(TStoreError, f.data.InsertRow(table, row));
    QVERIFY_THROWS_EXCEPTION(TStoreError, f.data.UpdateRow(table, row));
    QVERIFY(f.hasTable(QStringLiteral("custinfo")));
    QCOMPARE(f.scalar(QStringLiteral("select count(*) from goodsinfo")).toInt(), 0);
}

void TestDataIntf::downloadCursorIsKeptPerName()
{
    TStoreFixture f;
    f.open();
    // A name never saved reads as updatetime 0 with an empty maxid.
    QCOMPARE(f.data.ReadDownloadCursor(QStringLiteral("goodsinfo")).updatetime, 0);
    QVERIFY(f.data.ReadDownloadCursor(QStringLiteral("goodsinfo")).maxid.isEmpty());
    f.data.SaveDownloadCursor(QStringLiteral("goodsinfo"), {500, QStringLiteral("C3")});
    f.data.SaveDownloadCursor(QStringLiteral("goodsnum"), {700, QStringLiteral("A1")});
    // Saving goodsinfo again replaces 500/C3 with 600/B2 and leaves goodsnum's 700/A1 alone.
    f.data.SaveDownloadCursor(QStringLiteral("goodsinfo"), {600, QStringLiteral("B2")});
    const auto goods = f.data.ReadDownloadCursor(QStringLiteral("goodsinfo"));
    QCOMPARE(goods.updatetime, 600);
    QCOMPARE(goods.maxid, QStringLiteral("B2"));
    QCOMPARE(f.data.ReadDownloadCursor(QStringLiteral("goodsnum")).updatetime, 700);
}

// The unit's data folder cannot be written (a read-only mount as root, the folder's mode
// otherwise): opening the copy fails with a message that names the folder as read-only, and
// every later call names the same reason instead of "not open".
void TestDataIntf::readOnlyDataFolderIsNamed_data()
{
    // Two cases: the copy is closed normally, or its -wal and -shm files are put back after
    // closing, as a program that ended abruptly would leave them.
    QTest::addColumn<bool>("logLeftBehind");
    QTest::newRow("closed") << false;
    QTest::newRow("ended abruptly") << true;
}

void TestDataIntf::readOnlyDataFolderIsNamed()
{
    TStoreFixture f;
    const QString folder = f.dir.filePath(QStringLiteral("100"));
    QVERIFY(QDir().mkpath(folder));
    // Root ignores mode bits, so as root the folder becomes a tmpfs mount that is later remounted
    // read-only; if mounting fails the test is skipped.
    const bool root = geteuid() == 0;
    bool mounted = false;
    if (root)
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                     QStringLiteral("tmpfs"), folder}) == 0;
    if (root && !mounted)
        QSKIP("no file system can be mounted here to make the folder read-only");
    // The guard runs on every exit, failures included, unmounting or giving write permission back
    // so the folder is writable again.
    const auto restore = qScopeGuard([&] {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {folder});
        else
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    f.open();
    f.data.ExecSql(QStringLiteral("insert into goodsinfo (id, goodsno) values ('g1', 'T001')"));
    // a program that ends abruptly leaves the write-ahead log beside the file, with which
    // SQLite would open a read-only copy without a word
    QFETCH(bool, logLeftBehind);
    const QStringList files{f.dbPath(), f.dbPath() + QStringLiteral("-wal"),
                            f.dbPath() + QStringLiteral("-shm")};
    // Each file's bytes are taken while the connection is still open, because closing may remove
    // the log; a file that cannot be read counts as empty.
    QList<QByteArray> asLeft;
    for (const QString &file : files) {
        QFile in(file);
        asLeft << (in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
    }
    f.data.CloseDatabase();
    // Only in the abrupt case are the three files written back as they were.
    for (qsizetype i = 0; logLeftBehind && i < files.size(); ++i) {
        QFile out(files[i]);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(asLeft[i]) == asLeft[i].size());
    }
    // Without the mount, each file present becomes readable only by its owner, and then the folder
    // loses write permission too.
    for (const QString &file : files)
        if (!mounted && QFile::exists(file))
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    if (mounted)
        QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                   {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder}),
                 0);
    else
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QString message;
    // The open may succeed over a leftover log and fail only at the first read, so the select sits
    // in the same try.
    try {
        f.data.OpenDatabase(f.dbPath());
        QSqlQuery rows = f.data.Select(QStringLiteral("select count(*) from goodsinfo"));
        QFAIL("the copy opened in a read-only folder");
    } catch (const TStoreError &error) {
        message = error.message();
    }
    // The message must use the read-only wording and name the folder.
    QVERIFY2(message.contains(QStringLiteral("只读")), qPrintable(message));
    QVERIFY2(message.contains(folder), qPrintable(message));
    // A later search throws with the very same message, so the object keeps the reason it is not
    // open.
    try {
        f.data.FindGoodsQuery(QStringLiteral("T001"));
        QFAIL("a search on a copy that is not open");
    } catch (const TStoreError &error) {
        QCOMPARE(error.message(), message);
    }
}

QTEST_GUILESS_MAIN(TestDataIntf)
#include "tst_dataintf.moc"
