/*
 * Checks that TGridLayouts writes a grid's column layout to an INI-style file and restores it onto
 * a freshly built grid. It also checks the exact text format of that file, and that hand-edited or
 * unreadable files never break the designed layout. Each test builds a Page, whose grid starts
 * from the designed columns, changes that grid and saves it under a section name. It then restores
 * the layout into another Page built from scratch. Files live in one temporary folder per test
 * object, and each test uses its own file name.
 */
#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridlayouts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Section = u"TGoodsListForm"_s;

void makeGoods(TMemTable &table)
{
    // The hidden id field is in the table but gets no grid column, so only the four columns set
    // below can ever appear in visibleFields().
    table.setFieldDefs({{.name = u"goodsno"_s, .kind = TFieldKind::Text, .size = 20},
                        {.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 50},
                        {.name = u"goodsnum"_s, .kind = TFieldKind::Float},
                        {.name = u"goodsnote"_s, .kind = TFieldKind::Memo},
                        {.name = u"id"_s, .kind = TFieldKind::Text, .size = 36, .visible = false}});
}

// A list page's grid as the page designs it.
struct Page
{
    TMemTable table;
    TDataGrid grid;
    Page()
    {
        makeGoods(table);
        grid.setObjectName(u"DBGridEh1"_s);
        grid.setTable(&table);
        // Designed widths are 60, 150, 80 and 80; goodsname falls back to 150 in every case where
        // its saved width is rejected.
        grid.setColumns({{u"goodsno"_s, u"编号"_s, 60},
                         {u"goodsname"_s, u"品名"_s, 150},
                         {u"goodsnum"_s, u"库存"_s, 80},
                         {u"goodsnote"_s, u"备注"_s, 80}});
    }
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestGridLayouts : public QObject
{
    Q_OBJECT

private slots:
    void layoutSurvivesRestart();
    void savedFormatAndSectionReplacement();
    void handEditedGarbageIsIgnored_data();
    void handEditedGarbageIsIgnored();
    void unwritableFileIsReported();

private:
    QTemporaryDir m_folder;
    QString path(const QString &name) const { return m_folder.filePath(name); }
};

void TestGridLayouts::layoutSurvivesRestart()
{
    const TGridLayouts layouts(path(u"restart.ini"_s));
    {
        // The first page is destroyed when this block ends, so the restore below works on a grid
        // that never saw these changes, as after a restart.
        Page page;
        page.grid.moveField(u"goodsnum"_s, 0);
        page.grid.setFieldWidth(u"goodsname"_s, 222);
        page.grid.setFieldVisible(u"goodsnote"_s, false);
        page.grid.setSortMarker(u"goodsno"_s, Qt::DescendingOrder);
        QVERIFY(layouts.save(page.grid, Section));
    }
    Page page;
    layouts.restore(page.grid, Section);
    // Moving goodsnum to 0 put it first and pushed the others down one; goodsnote stays out
    // because its hidden state was saved.
    QCOMPARE(page.grid.visibleFields(), (QStringList{u"goodsnum"_s, u"goodsno"_s, u"goodsname"_s}));
    QCOMPARE(page.grid.fieldWidth(u"goodsname"_s), 222);
    QCOMPARE(page.grid.fieldWidth(u"goodsnote"_s), 80); // hidden, width kept
    QCOMPARE(page.grid.sortField(), QString());         // markers are not restored

    Page other; // a section that does not exist leaves the designed layout
    layouts.restore(other.grid, u"TCustListForm"_s);
    QCOMPARE(other.grid.visibleFields().first(), u"goodsno"_s);
}

void TestGridLayouts::savedFormatAndSectionReplacement()
{
    const QString file = path(u"format.ini"_s);
    // Another page's section and a stale field are written first: save must keep the other section
    // byte for byte and replace the whole goods section, dropping oldfield.
    writeAll(file, "[TCustListForm]\nDBGridEh1.custno=0,50,0,1,0,0,0,0,0\n\n"
                   "[TGoodsListForm]\nDBGridEh1.oldfield=9,9,9,9,9,9,9,9,9\n");
    Page page;
    page.grid.setSortMarker(u"goodsname"_s, Qt::AscendingOrder);
    page.grid.setFieldVisible(u"goodsnote"_s, false);
    QVERIFY(TGridLayouts(file).save(page.grid, Section));
    // Each value starts with the column's position and width; goodsname's third number is 1 from
    // its ascending sort marker, and goodsnote's fourth is 0 because it was hidden.
    QCOMPARE(readAll(file), QByteArray("[TCustListForm]\nDBGridEh1.custno=0,50,0,1,0,0,0,0,0\n\n"
                                       "[TGoodsListForm]\n"
                                       "DBGridEh1.goodsno=0,60,0,1,0,0,0,0,0\n"
                                       "DBGridEh1.goodsname=1,150,1,1,0,0,0,0,0\n"
                                       "DBGridEh1.goodsnum=2,80,0,1,0,0,0,0,0\n"
                                       "DBGridEh1.goodsnote=3,80,0,0,0,0,0,0,0\n"));
}

void TestGridLayouts::handEditedGarbageIsIgnored_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("nameWidth");
    const QStringList designed{u"goodsno"_s, u"goodsname"_s, u"goodsnum"_s, u"goodsnote"_s};

    QTest::newRow("words") << QByteArray("DBGridEh1.goodsname=abc,def,x,y\n") << designed << 150;
    QTest::newRow("empty value") << QByteArray("DBGridEh1.goodsname=\n") << designed << 150;
    // Only a position is given: 9 sorts goodsname after the other designed positions 0, 2 and 3,
    // while its width stays 150.
    QTest::newRow("too few numbers, position only")
        << QByteArray("DBGridEh1.goodsname=9\n")
        << QStringList{u"goodsno"_s, u"goodsnum"_s, u"goodsnote"_s, u"goodsname"_s} << 150;
    QTest::newRow("negative and huge widths")
        << QByteArray("DBGridEh1.goodsname=1,-5,0,1\nDBGridEh1.goodsno=0,99999999,0,1\n")
        << designed << 150;
    QTest::newRow("number overflow")
        << QByteArray("DBGridEh1.goodsname=1,99999999999999999999,0,1\n") << designed << 150;
    QTest::newRow("visibility 7") << QByteArray("DBGridEh1.goodsnote=3,80,0,7\n") << designed
                                  << 150;
    // When the file would hide every column, the visibility is not taken, yet the width 151 still
    // is.
    QTest::newRow("every column hidden")
        << QByteArray("DBGridEh1.goodsno=0,60,0,0\nDBGridEh1.goodsname=1,151,0,0\n"
                      "DBGridEh1.goodsnum=2,80,0,0\nDBGridEh1.goodsnote=3,80,0,0\n")
        << designed << 151;
    QTest::newRow("unknown fields, other grids, binary")
        << QByteArray("DBGridEh1.nosuch=0,10,0,1\ngrid.goodsname=0,10,0,0\n\x01\xff\xfe=\x80\n")
        << designed << 150;
    // The width 170 is kept despite the trailing junk, and goodsnote's spaced numbers still hide
    // it; goodsname's position 0 ties with goodsno's, so goodsno stays first.
    QTest::newRow("good values among garbage")
        << QByteArray("DBGridEh1.goodsname=0,170,0,1,junk\nnonsense line\n"
                      "DBGridEh1.goodsnote=1, 90 ,0,0\n")
        << QStringList{u"goodsno"_s, u"goodsname"_s, u"goodsnum"_s} << 170; // ties keep order
}

void TestGridLayouts::handEditedGarbageIsIgnored()
{
    QFETCH(QByteArray, lines);
    QFETCH(QStringList, shown);
    QFETCH(int, nameWidth);
    const QString file = path(u"garbage.ini"_s);
    writeAll(file, "[TGoodsListForm]\n" + lines);
    Page page;
    TGridLayouts(file).restore(page.grid, Section);
    QCOMPARE(page.grid.visibleFields(), shown);
    QCOMPARE(page.grid.fieldWidth(u"goodsname"_s), nameWidth);
    // Whatever the row, goodsno's width must stay within the class's limit; the huge-widths row is
    // where that limit is reached.
    QVERIFY(page.grid.fieldWidth(u"goodsno"_s) <= TGridLayouts::MaxWidth);
}

void TestGridLayouts::unwritableFileIsReported()
{
    Page page;
    QString error;
    // a folder in place of the file: no user, root included, can write it
    QVERIFY(QDir(m_folder.path()).mkdir(u"grid.ini"_s));
    // Opening a folder as a file fails, so save must return false and also fill in the error text.
    QVERIFY(!TGridLayouts(path(u"grid.ini"_s)).save(page.grid, Section, &error));
    QVERIFY(!error.isEmpty());
    TGridLayouts(path(u"grid.ini"_s)).restore(page.grid, Section); // reads as empty
    QCOMPARE(page.grid.visibleFields().size(), 4);
}

QTEST_MAIN(TestGridLayouts)
#include "tst_gridlayouts.moc"
