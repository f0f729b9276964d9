/*
 * Tests TDataGrid over a TMemTable: columns set by field name, read-only tinting, footer sums that
 * follow every change to the table, money formatting, spare-width handling, sort markers, column
 * layout kept across model resets, and a cursor shared with the table. Most tests build one line
 * table with makeLines and the column list lineColumns, then pass it to setTable and setColumns in
 * that order. The grid reads the table live, so edits, appends, deletes, filters and field changes
 * made on the table show at once in the model and the footer. Tests that measure geometry show the
 * grid and wait until it is exposed before reading any sizes.
 */
#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridmodel.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A bill's lines, as the line grid shows them: texts, numbers, a hidden row key.
void makeLines(TMemTable &table, int rows)
{
    // Setting field definitions replaces the fields, and resetKeepsTheColumnLayout relies on that
    // to reset the model. Row r holds goodsnum r+1, price 2.5 and amount (r+1)×2.5, so row 3 gives
    // 4 and 10.0, and four rows sum to 25.
    table.setFieldDefs({{.name = u"id"_s, .kind = TFieldKind::Text, .size = 36, .visible = false},
                        {.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 50},
                        {.name = u"goodsnum"_s, .kind = TFieldKind::Float},
                        {.name = u"goodsprice"_s, .kind = TFieldKind::Float},
                        {.name = u"goodsamt"_s, .kind = TFieldKind::Currency},
                        {.name = u"recno"_s, .kind = TFieldKind::Integer},
                        {.name = u"goodsbarcode"_s, .kind = TFieldKind::Text, .size = 50}});
    for (int row = 0; row < rows; ++row)
        table.appendRecord({QString::number(row), u"商品%1"_s.arg(row), row + 1, 2.5,
                            (row + 1) * 2.5, row + 1, u"69%1"_s.arg(row)});
}

// Each entry is field, title and width, then two flags. The tests show that the fourth flag is
// whether the column starts visible (the barcode starts hidden) and the fifth whether it is tinted
// and refuses input (品名 and 金额). Fields not listed here, like recno, are hidden.
const QList<TGridColumn> lineColumns{
    {u"goodsname"_s, u"品名"_s, 87, true, true},
    {u"goodsnum"_s, u"数量"_s, 54},
    {u"goodsprice"_s, u"价格"_s, 70},
    {u"goodsamt"_s, u"金额"_s, 88, true, true},
    {u"goodsbarcode"_s, u"条码"_s, 50, false, true},
};

// The point in the header's viewport at the middle of a field's title, used for simulated clicks.
// sectionViewportPosition takes scrolling and moved columns into account.
QPoint titleCentre(const TDataGrid &grid, const QString &field)
{
    const QHeaderView *header = grid.horizontalHeader();
    const int column = grid.columnOf(field);
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2};
}

} // namespace

class TestDataGrid : public QObject
{
    Q_OBJECT

private slots:
    void columnsAreSetByField();
    void readOnlyColumnsAreTintedAndRefuseInput();
    void listGridIsReadOnlyWithoutTint();
    void footerSumsFollowTheTable();
    void footerNetOfBothDirections();
    void footerStaysUnderTheRows();
    void moneyShowsTwoDecimals();
    void textColumnsTakeTheSpareWidth();
    void titleClickMovesTheSortMarker();
    void resetKeepsTheColumnLayout();
    void currentRowFollowsTheCursor();
    void pictureOfALineGrid();
};

void TestDataGrid::columnsAreSetByField()
{
    TMemTable table;
    makeLines(table, 3);
    TDataGrid grid;
    grid.setTable(&table);
    grid.setColumns(lineColumns);

    // Fields are found by name regardless of case, as GOODSAMT shows. A hidden column keeps its
    // width and gets it back when it is shown, and an unknown field gives -1.
    QCOMPARE(grid.visibleFields(),
             (QStringList{u"goodsname"_s, u"goodsnum"_s, u"goodsprice"_s, u"goodsamt"_s}));
    // fields() lists the configured columns first, in the order given, hidden ones included.
    QCOMPARE(grid.fields().mid(0, 5), (QStringList{u"goodsname"_s, u"goodsnum"_s, u"goodsprice"_s,
                                                   u"goodsamt"_s, u"goodsbarcode"_s}));
    QVERIFY(!grid.isFieldVisible(u"recno"_s)); // not listed: hidden
    QCOMPARE(grid.title(u"GOODSAMT"_s), u"金额"_s);
    QCOMPARE(grid.fieldWidth(u"goodsname"_s), 87);
    QCOMPARE(grid.fieldWidth(u"goodsbarcode"_s), 50);               // kept while hidden
    QCOMPARE(grid.model()->headerData(0, Qt::Vertical).toInt(), 1); // row numbers from 1
    QCOMPARE(grid.model()->headerData(2, Qt::Vertical).toInt(), 3);

    grid.setFieldVisible(u"goodsbarcode"_s, true);
    QCOMPARE(grid.columnWidth(grid.columnOf(u"goodsbarcode"_s)), 50);
    grid.moveField(u"goodsbarcode"_s, 0);
    QCOMPARE(grid.visibleFields().first(), u"goodsbarcode"_s);
    // Moving the barcode to position 0 shifts 品名 to position 1.
    QCOMPARE(grid.fieldPosition(u"goodsname"_s), 1);
    QCOMPARE(grid.columnOf(u"nosuchfield"_s), -1);
    grid.setFieldWidth(u"nosuchfield"_s, 40); // ignored
    // Only the ordering is checked, because the pixel widths depend on the font.
    QVERIFY(grid.widthForChars(20) > grid.widthForChars(8));
}

void TestDataGrid::readOnlyColumnsAreTintedAndRefuseInput()
{
    TMemTable table;
    makeLines(table, 2);
    TDataGrid grid;
    grid.setTable(&table);
    grid.setColumns(lineColumns);
    const QAbstractItemModel &model = *grid.model();
    const QModelIndex name = model.index(0, grid.columnOf(u"goodsname"_s));
    const QModelIndex num = model.index(0, grid.columnOf(u"goodsnum"_s));

    // Read-only columns answer BackgroundRole with a tint. Editable columns give an invalid
    // variant, so the view's default background shows.
    QVERIFY(model.data(name, Qt::BackgroundRole).isValid());
    QVERIFY(!model.data(num, Qt::BackgroundRole).isValid());
    QVERIFY(!(model.flags(name) & Qt::ItemIsEditable));
    QVERIFY(model.flags(num) & Qt::ItemIsEditable);

    // typed like a person: the number column takes it, the name column does not
    grid.resize(500, 300);
    grid.show();
    grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    grid.setCurrentIndex(num);
    QTest::keyClick(&grid, Qt::Key_7); // opens the cell's editor with the digit
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != &grid);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(table.value(0, table.fieldIndex(u"goodsnum")).toDouble(), 7.0);
    // The model itself refuses setData on a read-only cell, so the check does not depend on the
    // view blocking input.
    QVERIFY(!grid.model()->setData(name, u"x"_s));
    QCOMPARE(table.text(0, table.fieldIndex(u"goodsname")), u"商品0"_s);
}

void TestDataGrid::listGridIsReadOnlyWithoutTint()
{
    TMemTable table;
    makeLines(table, 2);
    TDataGrid grid;
    grid.setTable(&table);
    // Makes every cell non-editable without adding a tint, and makes the grid select whole rows.
    grid.setReadOnly(true);
    const QModelIndex num = grid.model()->index(0, grid.columnOf(u"goodsnum"_s));
    QVERIFY(!(grid.model()->flags(num) & Qt::ItemIsEditable));
    QVERIFY(!grid.model()->data(num, Qt::BackgroundRole).isValid());
    QCOMPARE(grid.selectionBehavior(), QAbstractItemView::SelectRows);
}

void TestDataGrid::footerSumsFollowTheTable()
{
    TMemTable table;
    makeLines(table, 4); // amounts 2.5 + 5 + 7.5 + 10
    TDataGrid grid;
    grid.setTable(&table);
    grid.setFooterText(u"goodsname"_s, u"合计"_s);
    grid.setFooterSum(u"goodsamt"_s);
    grid.setFooterSum(u"recno"_s);
    const int amount = grid.columnOf(u"goodsamt"_s);

    // The sum is 2.5 + 5 + 7.5 + 10 = 25, shown as 25.00 because goodsamt is Currency. recno is
    // Integer, so 1 + 2 + 3 + 4 = 10 shows without decimals. A footer text is shown as given, and
    // a column with neither shows an empty string.
    QCOMPARE(grid.footerSum(u"goodsamt"_s), 25.0);
    QCOMPARE(grid.footerDisplay(amount), u"25.00"_s); // currency: two decimals
    QCOMPARE(grid.footerDisplay(grid.columnOf(u"recno"_s)), u"10"_s);
    QCOMPARE(grid.footerDisplay(grid.columnOf(u"goodsname"_s)), u"合计"_s);
    QCOMPARE(grid.footerDisplay(grid.columnOf(u"goodsnum"_s)), QString());

    // Each change runs in turn on the same table, so each expected sum builds on the previous one.
    struct Change
    {
        const char *what;
        std::function<void()> apply;
        double expected;
    };
    // Worked through: row 0's amount goes from 2.5 to 0.1, giving 22.6, and appending 0.2 gives
    // 22.8. A record with no amount adds nothing. Deleting row 1 removes 5, giving 17.8, and
    // filtering out the 新 row drops its 0.2, giving 17.6. Clearing gives 0.
    const QList<Change> changes{
        {"edit",
         [&] {
             table.setCurrentRow(0);
             table.edit();
             table.setValue(u"goodsamt", 0.1);
             table.post();
         },
         22.6},
        {"append",
         [&] {
             table.appendRecord({u"x"_s, u"新"_s, 1, 1, 0.2});
         },
         22.8},
        {"null amount",
         [&] {
             table.appendRecord({u"y"_s, u"空"_s});
         },
         22.8},
        {"delete",
         [&] {
             table.setCurrentRow(1);
             table.deleteRow();
         },
         17.8},
        {"filter",
         [&] {
             table.setFilter(fieldNotEqual(u"goodsname"_s, u"新"_s));
             table.setFiltered(true);
         },
         17.6},
        {"clear", [&] { table.clear(); }, 0},
    };
    for (const Change &change : changes) {
        change.apply();
        // Compared within 1e-9 because these sums are binary doubles, and a value like 22.6 is not
        // exact.
        QVERIFY2(qAbs(grid.footerSum(u"goodsamt"_s) - change.expected) < 1e-9, change.what);
    }
    grid.clearFooter();
    QVERIFY(!grid.hasFooter());
    // Once the footer is cleared, footerSum gives 0 for any field.
    QCOMPARE(grid.footerSum(u"goodsamt"_s), 0.0);
}

// Income and expense in one list: the footer shows the net, never their sum.
void TestDataGrid::footerNetOfBothDirections()
{
    TMemTable table;
    table.setFieldDefs({{.name = u"occuramt"_s, .kind = TFieldKind::Currency},
                        {.name = u"rowsign"_s, .kind = TFieldKind::Integer, .visible = false}});
    table.appendRecord({589, 1});
    table.appendRecord({732.5, -1});
    table.appendRecord({10, QVariant()}); // no sign: counts as it stands
    TDataGrid grid;
    grid.setTable(&table);
    // The second field gives each row's sign: 589 × 1 + 732.5 × −1 + 10 = −133.5. Deleting the
    // unsigned 10 then gives −143.5.
    grid.setFooterSum(u"occuramt"_s, u"rowsign"_s);
    QCOMPARE(grid.footerSum(u"occuramt"_s), -133.5);
    QCOMPARE(grid.footerDisplay(grid.columnOf(u"occuramt"_s)), u"-133.50"_s);
    table.setCurrentRow(2);
    table.deleteRow();
    QCOMPARE(grid.footerDisplay(grid.columnOf(u"occuramt"_s)), u"-143.50"_s);
}

void TestDataGrid::moneyShowsTwoDecimals()
{
    TMemTable table;
    makeLines(table, 2);
    table.setCurrentRow(0);
    table.edit();
    table.setValue(u"goodsprice", 0.125); // a price finer than a cent keeps its digits
    table.post();
    TDataGrid grid;
    grid.setTable(&table);
    grid.setFooterSum(u"goodsprice"_s);
    // Listed fields show at least two decimals but keep finer digits: 2.5 shows as 2.50, 0.125
    // stays as it is, and the footer sum shows as 2.625.
    grid.setMoneyFields({u"goodsprice"_s});
    const auto shown = [&](int row) {
        return grid.model()->index(row, grid.columnOf(u"goodsprice"_s)).data().toString();
    };
    QCOMPARE(shown(0), u"0.125"_s);
    QCOMPARE(shown(1), u"2.50"_s);
    QCOMPARE(grid.footerDisplay(grid.columnOf(u"goodsprice"_s)), u"2.625"_s);
    // input still sees the stored value; other number columns stay as they were
    QCOMPARE(grid.model()->index(1, grid.columnOf(u"goodsprice"_s)).data(Qt::EditRole), u"2.5"_s);
    QCOMPARE(grid.model()->index(1, grid.columnOf(u"goodsnum"_s)).data().toString(), u"2"_s);
    // The formatting on its own: 732.5 gives 732.50 and −3 gives −3.00.
    QCOMPARE(TGridModel::MoneyText(732.5), u"732.50"_s);
    QCOMPARE(TGridModel::MoneyText(-3), u"-3.00"_s);
}

// A text column that cuts its text beside empty room is widened into that room.
void TestDataGrid::textColumnsTakeTheSpareWidth()
{
    TMemTable table;
    makeLines(table, 2);
    table.setCurrentRow(1);
    table.edit();
    table.setValue(u"goodsname", u"不锈钢六角螺栓 M8×40 全牙 镀锌"_s);
    table.post();
    TDataGrid grid;
    grid.setTable(&table);
    grid.setColumns(lineColumns);
    grid.resize(700, 200);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    const int name = grid.columnOf(u"goodsname"_s);
    // The width the long name asks for. It is more than the designed 87, so the column really is
    // cut before spare width is handed out.
    const int needed = static_cast<QAbstractItemView &>(grid).sizeHintForColumn(name);
    QVERIFY(needed > 87);
    // Only the listed fields may be widened; the other columns keep their set widths.
    grid.setSpareWidthFields({u"goodsprice"_s, u"goodsname"_s});
    // the name gets what it needs, the first field the rest: the columns fill the grid
    QTRY_COMPARE(grid.horizontalHeader()->length(), grid.viewport()->width());
    QCOMPARE(grid.columnWidth(name), needed);
    QVERIFY(grid.columnWidth(grid.columnOf(u"goodsprice"_s)) > 70);
    QCOMPARE(grid.columnWidth(grid.columnOf(u"goodsnum"_s)), 54); // others keep theirs
    // the layout kept between runs is the designed one
    for (const TGridColumnState &state : grid.columnStates())
        if (state.field == u"goodsname"_s || state.field == u"goodsprice"_s)
            QCOMPARE(state.width, state.field == u"goodsname"_s ? 87 : 70);
    // a narrower grid takes the room back
    const int widePrice = grid.columnWidth(grid.columnOf(u"goodsprice"_s));
    // Shrinking the grid takes back spare width, but goodsprice stays at or above its designed 70.
    grid.resize(450, 200);
    QTRY_VERIFY(grid.columnWidth(grid.columnOf(u"goodsprice"_s)) < widePrice);
    QVERIFY(grid.columnWidth(grid.columnOf(u"goodsprice"_s)) >= 70);

    // a narrow grid: no room to give, nothing widened, nothing made narrower
    TDataGrid narrow;
    // At 200 pixels the designed columns already overflow, so there is no spare width. The short
    // wait lets any pending relayout run before 品名 is checked at 87.
    narrow.setTable(&table);
    narrow.setColumns(lineColumns);
    narrow.resize(200, 200);
    narrow.setSpareWidthFields({u"goodsname"_s});
    narrow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&narrow));
    QTest::qWait(20);
    QCOMPARE(narrow.columnWidth(name), 87);
}

void TestDataGrid::footerStaysUnderTheRows()
{
    TMemTable table;
    makeLines(table, 200);
    TDataGrid grid;
    grid.setTable(&table);
    grid.setFooterSum(u"goodsamt"_s);
    grid.resize(400, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // The footer is a child widget named gridFooter. It must sit right below the rows' viewport
    // and above the horizontal scroll bar.
    auto *footer = grid.findChild<QWidget *>(u"gridFooter"_s);
    QVERIFY(footer && footer->isVisible());
    const QRect rows = grid.viewport()->geometry();
    QCOMPARE(footer->geometry().top(), rows.bottom() + 1);
    const QScrollBar *across = grid.horizontalScrollBar();
    QVERIFY(across->isVisible()); // the five columns are wider than the grid
    QVERIFY(footer->geometry().bottom() < across->mapTo(&grid, QPoint(0, 0)).y());

    // the last row can be scrolled fully into view above the footer
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QTest::qWait(10);
    // Row 199 is the last of the 200 rows.
    const QRect last = grid.visualRect(grid.model()->index(199, 0));
    QVERIFY(last.isValid());
    QVERIFY2(last.bottom() <= grid.viewport()->height(), "last row hidden under the footer");

    // rows that all fit leave no scroll range
    table.clear();
    table.appendRecord({u"a"_s, u"一"_s, 1, 1, 1});
    QTest::qWait(10);
    QCOMPARE(grid.verticalScrollBar()->maximum(), 0);
}

void TestDataGrid::titleClickMovesTheSortMarker()
{
    TMemTable table;
    makeLines(table, 3);
    TDataGrid grid;
    grid.setTable(&table);
    grid.setReadOnly(true);
    grid.resize(600, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy spy(&grid, &TDataGrid::sortMarkingChanged);
    QWidget *titles = grid.horizontalHeader()->viewport();

    // without sorting by title click a click changes nothing
    QTest::mouseClick(titles, Qt::LeftButton, {}, titleCentre(grid, u"goodsname"_s));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(grid.sortField(), QString());

    // With title-click sorting on, repeated clicks on one title cycle through ascending,
    // descending and no marker (an empty field). Each click emits sortMarkingChanged, and the
    // table itself is never reordered.
    grid.setSortOnTitleClick(true);
    const QList<std::pair<QString, Qt::SortOrder>> expected{
        {u"goodsname"_s, Qt::AscendingOrder},
        {u"goodsname"_s, Qt::DescendingOrder},
        {QString(), Qt::AscendingOrder},
    };
    for (const auto &[field, order] : expected) {
        QTest::mouseClick(titles, Qt::LeftButton, {}, titleCentre(grid, u"goodsname"_s));
        // spy.last() holds the latest emission's arguments, field then order. The order is checked
        // only when a field is marked.
        QCOMPARE(spy.last().at(0).toString(), field);
        QCOMPARE(grid.sortField(), field);
        if (!field.isEmpty())
            QCOMPARE(spy.last().at(1).value<Qt::SortOrder>(), order);
    }
    QCOMPARE(spy.count(), 3);
    QCOMPARE(table.text(0, table.fieldIndex(u"goodsname")), u"商品0"_s); // never sorted here

    grid.setSortMarker(u"goodsnum"_s, Qt::DescendingOrder); // quietly
    QCOMPARE(spy.count(), 3);
    QCOMPARE(grid.sortField(), u"goodsnum"_s);
    QCOMPARE(grid.sortOrder(), Qt::DescendingOrder);
}

void TestDataGrid::resetKeepsTheColumnLayout()
{
    TMemTable table;
    makeLines(table, 3);
    TDataGrid grid;
    grid.setTable(&table);
    grid.setColumns(lineColumns);
    grid.moveField(u"goodsamt"_s, 0);
    grid.setSortMarker(u"goodsprice"_s, Qt::AscendingOrder);
    const QStringList before = grid.visibleFields();

    // After the reset, the visible order, widths, titles and sort marker are all as before.
    makeLines(table, 5); // new field definitions and rows: the model resets
    QCOMPARE(grid.visibleFields(), before);
    QCOMPARE(grid.fieldWidth(u"goodsname"_s), 87);
    QCOMPARE(grid.sortField(), u"goodsprice"_s);
    QCOMPARE(grid.title(u"goodsname"_s), u"品名"_s);

    // fields with another layout: columns that still exist keep their state
    table.setFieldDefs({{.name = u"goodsamt"_s, .kind = TFieldKind::Float},
                        {.name = u"other"_s, .kind = TFieldKind::Text}});
    // goodsamt, the only old field left, keeps its earlier move to the front and its width of 88
    // from lineColumns.
    QCOMPARE(grid.fields().first(), u"goodsamt"_s);
    QCOMPARE(grid.fieldWidth(u"goodsamt"_s), 88);
}

void TestDataGrid::currentRowFollowsTheCursor()
{
    TMemTable table;
    makeLines(table, 10);
    TDataGrid grid;
    grid.setTable(&table);
    grid.setReadOnly(true);
    // The cursor is shared both ways: the table's current row moves the grid's index, and setting
    // the grid's index moves the table's row.
    table.setCurrentRow(6);
    QCOMPARE(grid.currentIndex().row(), 6);
    grid.setCurrentIndex(grid.model()->index(2, 1));
    QCOMPARE(table.currentRow(), 2);
}

// The bill line grid as a person sees it, for a look: tint, footer, hidden columns.
void TestDataGrid::pictureOfALineGrid()
{
    TMemTable table;
    makeLines(table, 30);
    TDataGrid grid;
    grid.setTable(&table);
    grid.setColumns(lineColumns);
    grid.setFooterText(u"goodsname"_s, u"合计"_s);
    grid.setFooterSum(u"goodsamt"_s);
    grid.setSortMarker(u"goodsnum"_s, Qt::AscendingOrder);
    grid.resize(420, 260);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    table.setCurrentRow(3);
    // A folder fixed at build time. The picture is for looking at; the test fails only if the
    // folder or the file cannot be written.
    const QString folder = QStringLiteral(QUELMOR_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(grid.grab().save(folder + u"/linegrid.png"_s));
}

QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
