// "列自定义" as a user meets it from the bill editor's "自定义表格" button.
#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridlayouts.h"
#include "grid/gridsetupform.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A page with the bill editor's line grid: some columns shown, some hidden.
struct Page
{
    // The grid is a child of this widget, which deletes it; the grid sits at 0, 0 and shows only
    // once the widget is shown.
    QWidget widget;
    TMemTable lines;
    TDataGrid *grid;
    Page()
    {
        lines.setFieldDefs({{.name = u"goodsname"_s},
                            {.name = u"goodsnum"_s, .kind = TFieldKind::Float},
                            {.name = u"goodsamt"_s, .kind = TFieldKind::Float},
                            {.name = u"goodsbarcode"_s},
                            {.name = u"goodsnote"_s}});
        grid = new TDataGrid(&widget);
        grid->setObjectName(u"grid"_s);
        grid->setTable(&lines);
        // The fourth item, false, makes 条码 and 备注 start hidden, each with a width of 50.
        grid->setColumns({{u"goodsname"_s, u"品名"_s, 87},
                          {u"goodsnum"_s, u"数量"_s, 54},
                          {u"goodsamt"_s, u"金额"_s, 88},
                          {u"goodsbarcode"_s, u"条码"_s, 50, false},
                          {u"goodsnote"_s, u"备注"_s, 50, false}});
        grid->setGeometry(0, 0, 600, 400);
        widget.resize(640, 480);
        widget.show();
    }
};

// Finds the setup table's row by its column title, or returns -1 when no row matches.
int rowOf(TGridSetupForm &form, const QString &title)
{
    TMemTable &columns = form.columns();
    for (int row = 0; row < columns.rowCount(); ++row)
        if (columns.text(row, columns.fieldIndex(u"ColumnName")) == title)
            return row;
    return -1;
}

// Clicks the "显示" check box of a row as a person would.
void clickCheckBox(TGridSetupForm &form, int row)
{
    // The setup form's own table is a TDataGrid, and its IsVisible column carries a check
    // indicator.
    TDataGrid &table = *form.table();
    const QModelIndex index = table.model()->index(row, table.columnOf(u"IsVisible"));
    QStyleOptionViewItem option;
    option.initFrom(&table);
    option.rect = table.visualRect(index);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    // The style supplies the check box's rectangle inside the cell, so the click lands on the box
    // whatever style is in use, as a person's click would.
    const QRect box =
        table.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &table);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, box.center());
}

} // namespace

class TestGridSetup : public QObject
{
    Q_OBJECT

private slots:
    void listsColumnsInGridOrder();
    void tickingShowsAndHidesAtOnce();
    void visibilityReachesTheLayoutFile();
    void windowMovesAndCloses();
};

void TestGridSetup::listsColumnsInGridOrder()
{
    Page page;
    page.grid->moveField(u"goodsamt"_s, 0);
    TGridSetupForm *form = ShowGridSetup(&page.widget, *page.grid);
    QCOMPARE(form->windowTitle(), u"列自定义"_s);
    QCOMPARE(form->findChild<QLabel *>(u"captionLabel"_s)->text(), u"表格列显示"_s);
    // The form opens at 150, 50 inside the page widget; windowMovesAndCloses starts its drag from
    // this spot.
    QCOMPARE(form->pos(), QPoint(150, 50));
    QCOMPARE(form->parentWidget(), &page.widget);
    QCOMPARE(form->table()->horizontalHeader()->count(), 2); // field name not shown
    QCOMPARE(form->table()->title(u"ColumnName"_s), u"列标题"_s);
    QCOMPARE(form->table()->title(u"IsVisible"_s), u"显示"_s);

    TMemTable &columns = form->columns();
    QStringList titles;
    QList<bool> shown;
    for (int row = 0; row < columns.rowCount(); ++row) {
        titles << columns.text(row, columns.fieldIndex(u"ColumnName"));
        shown << columns.value(row, columns.fieldIndex(u"IsVisible")).toBool();
    }
    // Shown columns come first in the grid's order, with 金额 moved to the front, followed by the
    // hidden ones in designed order.
    QCOMPARE(titles, (QStringList{u"金额"_s, u"品名"_s, u"数量"_s, u"条码"_s, u"备注"_s}));
    QCOMPARE(shown, (QList<bool>{true, true, true, false, false}));
    QVERIFY(QTest::qWaitForWindowExposed(&page.widget));
    QVERIFY(QDir().mkpath(QStringLiteral(QUELMOR_SCREENSHOT_DIR)));
    QVERIFY(page.widget.grab().save(QStringLiteral(QUELMOR_SCREENSHOT_DIR "/gridsetup.png")));
    QVERIFY(ShowGridSetup(&page.widget, *page.grid) != form); // every click a new window
}

void TestGridSetup::tickingShowsAndHidesAtOnce()
{
    Page page;
    TGridSetupForm *form = ShowGridSetup(&page.widget, *page.grid);
    QVERIFY(QTest::qWaitForWindowExposed(&page.widget));

    clickCheckBox(*form, rowOf(*form, u"条码"_s));
    // Ticking shows the column in the grid at once, with the width it had while hidden.
    QVERIFY(page.grid->isFieldVisible(u"goodsbarcode"_s));
    QCOMPARE(page.grid->fieldWidth(u"goodsbarcode"_s), 50);

    // the keyboard works too: the space bar on the "显示" cell of 金额
    TDataGrid &table = *form->table();
    table.setFocus();
    table.setCurrentIndex(
        table.model()->index(rowOf(*form, u"金额"_s), table.columnOf(u"IsVisible")));
    // Space toggles the check on the current cell, here hiding 金额, which leaves the three fields
    // listed below.
    QTest::keyClick(&table, Qt::Key_Space);
    QVERIFY(!page.grid->isFieldVisible(u"goodsamt"_s));
    QCOMPARE(page.grid->visibleFields(),
             (QStringList{u"goodsname"_s, u"goodsnum"_s, u"goodsbarcode"_s}));
    // the title column takes no input
    QVERIFY(!(table.model()->flags(table.model()->index(0, table.columnOf(u"ColumnName"))) &
              Qt::ItemIsEditable));
}

void TestGridSetup::visibilityReachesTheLayoutFile()
{
    QTemporaryDir folder;
    // The form changes only the grid; save then writes it under the purchase bill's section, and
    // the sale section is never written, so restoring that section leaves the designed layout.
    const TGridLayouts layouts(folder.filePath(u"grid.ini"_s));
    {
        Page page;
        TGridSetupForm *form = ShowGridSetup(&page.widget, *page.grid);
        QVERIFY(QTest::qWaitForWindowExposed(&page.widget));
        clickCheckBox(*form, rowOf(*form, u"条码"_s));
        clickCheckBox(*form, rowOf(*form, u"金额"_s));
        QVERIFY(layouts.save(*page.grid, u"TBatchInfoEditForm1"_s)); // the page closes
    }
    Page purchase; // the next purchase bill opens with the columns as they were left
    layouts.restore(*purchase.grid, u"TBatchInfoEditForm1"_s);
    QVERIFY(purchase.grid->isFieldVisible(u"goodsbarcode"_s));
    QVERIFY(!purchase.grid->isFieldVisible(u"goodsamt"_s));
    Page sale; // sale bills keep their own layout
    layouts.restore(*sale.grid, u"TBatchInfoEditForm2"_s);
    QVERIFY(!sale.grid->isFieldVisible(u"goodsbarcode"_s));
    QVERIFY(sale.grid->isFieldVisible(u"goodsamt"_s));
}

void TestGridSetup::windowMovesAndCloses()
{
    Page page;
    // QPointer turns null once the form is deleted, which lets the close check below wait for that
    // deletion.
    QPointer<TGridSetupForm> form = ShowGridSetup(&page.widget, *page.grid);
    QVERIFY(QTest::qWaitForWindowExposed(&page.widget));
    auto *caption = form->findChild<QLabel *>(u"captionLabel"_s);
    const QPoint start = caption->rect().center();
    const QPoint onScreen = caption->mapToGlobal(start);
    // The caption label is the drag handle: the test presses on it, moves, then releases.
    QTest::mousePress(caption, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) { // the mouse moves with the button held
        const QPoint offset(10 * step, 5 * step);
        // Each move event is built by hand with LeftButton held, stepping 10, 5 at a time; after
        // four steps the cursor is 40, 20 from where it started.
        QMouseEvent move(QEvent::MouseMove, caption->mapFromGlobal(onScreen + offset),
                         onScreen + offset, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(caption, &move);
    }
    QTest::mouseRelease(caption, Qt::LeftButton, {}, start + QPoint(40, 20));
    // The form moved by the same 40, 20: 150 + 40 = 190 and 50 + 20 = 70.
    QCOMPARE(form->pos(), QPoint(190, 70));

    QTest::mouseClick(form->findChild<QToolButton *>(u"closeButton"_s), Qt::LeftButton);
    // QTRY_VERIFY keeps the event loop running until the deletion is seen or the wait times out.
    QTRY_VERIFY(form.isNull());
    QVERIFY(page.grid->isFieldVisible(u"goodsname"_s)); // the grid is untouched
}

QTEST_MAIN(TestGridSetup)
#include "tst_gridsetup.moc"
