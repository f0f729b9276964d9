// The in-memory table behind real widgets, driven like a user does: a grid edited in place
// and editor inputs bound through the binder.
#include "common/fieldbinder.h"
#include "common/memtablemodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void makeLines(TMemTable &table)
{
    QVERIFY(table.setFieldDefs(
        {{.name = u"changeflag"_s, .kind = TFieldKind::SmallInt, .visible = false},
         {.name = u"goodsname"_s,
          .kind = TFieldKind::Text,
          .size = 10,
          .label = u"品名"_s,
          .readOnly = true},
         {.name = u"goodsnum"_s, .kind = TFieldKind::Float, .label = u"数量"_s},
         {.name = u"paid"_s, .kind = TFieldKind::Boolean, .label = u"已付"_s}}));
    QVERIFY(table.appendRecord({0, u"钉子"_s, 1, false}));
    QVERIFY(table.appendRecord({0, u"螺丝"_s, 2, true}));
    QVERIFY(table.first());
}

} // namespace

class TestMemTableWidgets : public QObject
{
    Q_OBJECT

private slots:
    void gridEditsInPlace();
    void editorInputsBound();
};

// Builds its own table, model and view. followCursor ties the view's selection to the table's
// cursor in both directions: a click moves the table's current row, and table.append moves the
// view's current index.
void TestMemTableWidgets::gridEditsInPlace()
{
    TMemTable table;
    makeLines(table);
    TMemTableModel model(&table);
    QTableView view;
    view.setModel(&model);
    model.followCursor(view.selectionModel());
    view.setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Header 0 is the name, so the hidden changeflag field gets no column. Model column c shows
    // table field c+1; for example, model index(1, 1) is table value(1, 2), the quantity.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), u"品名"_s);

    // the user clicks into the second line: the table's cursor follows
    const QModelIndex quantity = model.index(1, 1);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(quantity).center());
    QCOMPARE(table.currentRow(), 1);

    // and types a new quantity
    QTest::keyClick(&view, Qt::Key_F2);
    auto *editor = view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // The stored Float 2 is shown as "2", with no trailing ".0".
    QCOMPARE(editor->text(), u"2"_s);
    editor->selectAll();
    QTest::keyClicks(editor, u"7.5"_s);
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY_ waits because the commit may arrive through the event loop. The typed text ends up
    // stored as the double 7.5.
    QTRY_COMPARE(table.value(1, 2), QVariant(7.5));
    // A commit from the grid posts the record at once, so the table is back in Browse and not left
    // in Edit.
    QCOMPARE(table.state(), TTableState::Browse);
    QTRY_VERIFY(view.viewport()->findChildren<QLineEdit *>().isEmpty()); // editor closed

    // a quantity that is no number is not taken
    view.setCurrentIndex(quantity);
    QTest::keyClick(&view, Qt::Key_F2);
    // A QPointer turns null when the editor is deleted. That lets the QTRY_VERIFY below wait for
    // the editor to close.
    QPointer<QLineEdit> second = view.viewport()->findChild<QLineEdit *>();
    QVERIFY(second);
    second->selectAll();
    QTest::keyClicks(second, u"lots"_s);
    // The line edit accepts any text. The refusal happens only at commit, and the stored 7.5 stays
    // unchanged.
    QCOMPARE(second->text(), u"lots"_s);
    QTest::keyClick(second, Qt::Key_Return);
    QTRY_VERIFY(!second);
    QCOMPARE(table.value(1, 2), QVariant(7.5));

    // the read-only name column opens no editor
    view.setCurrentIndex(model.index(0, 0));
    QCOMPARE(table.currentRow(), 0);
    QTest::keyClick(&view, Qt::Key_F2);
    QVERIFY(!view.indexWidget(model.index(0, 0)));
    // Earlier editors may still exist as hidden children, so only visible line edits count as an
    // opened editor.
    const auto editors = view.viewport()->findChildren<QLineEdit *>();
    QVERIFY(
        std::none_of(editors.begin(), editors.end(), [](QLineEdit *e) { return e->isVisible(); }));

    // a row added by code appears in the grid
    QVERIFY(table.append());
    QCOMPARE(view.currentIndex().row(), 2);
    QCOMPARE(model.rowCount(), 3);
}

// The binder ties each widget to a field of the current record and keeps it filled from the
// cursor's row.
void TestMemTableWidgets::editorInputsBound()
{
    TMemTable table;
    makeLines(table);
    TFieldBinder binder(&table);
    QWidget form;
    auto *name = new QLineEdit(&form);
    auto *quantity = new QLineEdit(&form);
    auto *paid = new QCheckBox(u"已付"_s, &form);
    quantity->move(0, 30);
    paid->move(0, 60);
    QVERIFY(binder.bind(name, u"goodsname"));
    QVERIFY(binder.bind(quantity, u"goodsnum"));
    QVERIFY(binder.bind(paid, u"paid"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // After bind, the widgets already show row 0, where makeLines left the cursor.
    QCOMPARE(name->text(), u"钉子"_s);
    QVERIFY(!paid->isChecked());

    quantity->setFocus();
    quantity->selectAll();
    QTest::keyClicks(quantity, u"12"_s);
    // A keystroke alone puts the table into Edit. The value is converted to the double 12.0 before
    // any post.
    QCOMPARE(table.state(), TTableState::Edit);
    QCOMPARE(table.value(u"goodsnum"), QVariant(12.0));
    QTest::mouseClick(paid, Qt::LeftButton);
    QCOMPARE(table.value(u"paid"), QVariant(true));
    QVERIFY(table.post());

    // Moving the cursor refills every bound widget from row 1: 螺丝, 2 and checked.
    QVERIFY(table.next());
    QCOMPARE(name->text(), u"螺丝"_s);
    QCOMPARE(quantity->text(), u"2"_s);
    QVERIFY(paid->isChecked());
}

QTEST_MAIN(TestMemTableWidgets)
#include "tst_memtablewidgets.moc"
