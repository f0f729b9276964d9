/*
 * Unit tests for TMemTableModel, the item model that shows a TMemTable to views. Each test builds
 * a Fixture, changes the table directly or through setData, then checks the model's answers and
 * signals. QAbstractItemModelTester runs alongside and fails the test on any signal that disagrees
 * with rowCount, columnCount or data. Column mapping, display roles, write-back with posting and
 * refusal, batch resets, cursor-to-selection linking and the table dying before the model are each
 * covered.
 */
#include "common/memtablemodel.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Five fields, of which only goodsname, goodsnum and goodsamt are visible, so model columns 0, 1
// and 2 map to table fields 2, 3 and 4.
QList<TFieldDef> lineFields()
{
    // id and changeflag are hidden and have no column, and goodsname is read-only, so its column
    // must never report Qt::ItemIsEditable.
    return {{.name = u"id"_s, .kind = TFieldKind::Text, .size = 36, .visible = false},
            {.name = u"changeflag"_s, .kind = TFieldKind::SmallInt, .visible = false},
            {.name = u"goodsname"_s,
             .kind = TFieldKind::Text,
             .size = 50,
             .label = u"品名"_s,
             .readOnly = true},
            {.name = u"goodsnum"_s, .kind = TFieldKind::Float, .label = u"数量"_s},
            {.name = u"goodsamt"_s, .kind = TFieldKind::Currency, .label = u"金额"_s}};
}

// A table, its model and the model tester watching every signal the model sends.
struct Fixture
{
    // Declaration order matters: the model and tester are built after the table and destroyed
    // before it, so neither sees a dead table here.
    TMemTable table;
    TMemTableModel model{&table};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fixture()
    {
        table.setFieldDefs(lineFields());
        // The filter hides rows whose changeflag is 3, but tests that need it must still switch it
        // on with setFiltered(true).
        table.setFilter(fieldNotEqual(u"changeflag"_s, 3));
    }
    // Stores name as both id and goodsname, flag as changeflag, num as goodsnum and num * 2 as
    // goodsamt. For example, num 3.5 gives goodsamt 7. QVERIFY2 returns only from add, but the
    // test is still marked failed.
    void add(const QString &name, int flag = 0, double num = 1)
    {
        QVERIFY2(table.appendRecord({name, flag, name, num, num * 2}),
                 qPrintable(table.errorString()));
    }
};

} // namespace

class TestMemTableModel : public QObject
{
    Q_OBJECT

private slots:
    void columnsAndHeaders();
    void rolesFollowTheFieldKinds();
    void randomOperationsKeepTheModelConsistent();
    void changesReachTheView();
    void setDataStoresAndPosts();
    void setDataRefusals();
    void setDataInsideAnOpenEdit();
    void disabledControlsGiveOneModelReset();
    void cursorAndSelectionFollowEachOther();
    void tableDestroyedFirst();
};

void TestMemTableModel::columnsAndHeaders()
{
    Fixture f;
    // Three visible fields give three columns. Hidden field 0 has no column (-1), and column 7
    // maps to no field (-1).
    QCOMPARE(f.model.columnCount(), 3);
    QCOMPARE(f.model.headerData(0, Qt::Horizontal).toString(), u"品名"_s);
    QCOMPARE(f.model.headerData(2, Qt::Horizontal, TMemTableModel::FieldNameRole).toString(),
             u"goodsamt"_s);
    QCOMPARE(f.model.fieldOfColumn(1), 3);
    QCOMPARE(f.model.columnOfField(0), -1);
    QCOMPARE(f.model.fieldOfColumn(7), -1);
    f.add(u"a"_s);
    f.add(u"b"_s);
    // Vertical headers count from 1, so row index 1 reads 2.
    QCOMPARE(f.model.headerData(1, Qt::Vertical).toInt(), 2);

    QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
    // A visibility change and a label change each reset the model once. With id now visible,
    // columns become id, goodsname, goodsnum, goodsamt, so column 0 of row 1 shows its id "b".
    QVERIFY(f.table.setFieldVisible(0, true));
    QVERIFY(f.table.setFieldLabel(4, u"合计"_s));
    QCOMPARE(resets.size(), 2);
    QCOMPARE(f.model.columnCount(), 4);
    QCOMPARE(f.model.headerData(3, Qt::Horizontal).toString(), u"合计"_s);
    QCOMPARE(f.model.data(f.model.index(1, 0)).toString(), u"b"_s);
}

void TestMemTableModel::rolesFollowTheFieldKinds()
{
    Fixture f;
    f.add(u"a"_s, 0, 3.5);
    const QModelIndex num = f.model.index(0, 1), amt = f.model.index(0, 2),
                      name = f.model.index(0, 0);
    // Float shows as typed (3.5), while Currency displays with two decimals (7.00). EditRole gives
    // the plain number for editors, and ValueRole gives the raw stored double.
    QCOMPARE(f.model.data(num).toString(), u"3.5"_s);
    QCOMPARE(f.model.data(amt).toString(), u"7.00"_s);
    QCOMPARE(f.model.data(amt, Qt::EditRole).toString(), u"7"_s);
    QCOMPARE(f.model.data(amt, TMemTableModel::ValueRole), QVariant(7.0));
    QCOMPARE(f.model.data(num, Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!f.model.data(name, Qt::TextAlignmentRole).isValid());
    QVERIFY(!(f.model.flags(name) & Qt::ItemIsEditable)); // read-only field
    QVERIFY(f.model.flags(num) & Qt::ItemIsEditable);
    f.model.setReadOnly(true);
    // The model-wide read-only switch overrides field permissions, so even the numeric column
    // stops being editable.
    QVERIFY(!(f.model.flags(num) & Qt::ItemIsEditable));
    QVERIFY(!f.model.data(f.model.index(5, 0)).isValid());
}

// Every operation of the table, at random, with the filter on and off: the tester checks
// each signal against the model's answers, and the model must always show the table.
void TestMemTableModel::randomOperationsKeepTheModelConsistent()
{
    Fixture f;
    QVERIFY(f.table.setFiltered(true));
    // Fixed seed keeps the 3000 steps reproducible, so a failure can be replayed exactly.
    QRandomGenerator random(20240229);
    int named = 0;
    for (int step = 0; step < 3000; ++step) {
        const int row = f.table.isEmpty() ? 0 : int(random.bounded(f.table.rowCount()));
        switch (random.bounded(12)) {
        case 0:
            f.table.append();
            break;
        case 1:
            f.table.setCurrentRow(row);
            f.table.insert();
            break;
        case 2:
        case 3:
            f.table.setCurrentRow(row);
            f.table.edit();
            f.table.setValue(u"goodsname", u"n%1"_s.arg(++named));
            f.table.setValue(u"changeflag", int(random.bounded(4)));
            break;
        case 4:
            f.table.post();
            break;
        case 5:
            f.table.cancel();
            break;
        case 6:
            f.table.setCurrentRow(row);
            f.table.deleteRow();
            break;
        case 7:
            f.table.setFiltered(!f.table.isFilterOn());
            break;
        case 8:
            f.model.setData(f.model.index(row, 1), QString::number(random.bounded(100)));
            break;
        case 9:
            f.table.next();
            break;
        case 10:
            // A clear happens on about one step in 240, so the table usually grows enough to
            // exercise larger row counts.
            if (random.bounded(20) == 0)
                f.table.clear();
            break;
        case 11: {
            // Appending with controls disabled checks that a quiet change still leaves the model
            // and tester consistent.
            TControlsGuard quiet(f.table);
            f.add(u"bulk"_s, int(random.bounded(4)));
            break;
        }
        }
        // After each step the model's row count must equal the table's. An empty table must have
        // no current row; otherwise the cursor lies within 0..rowCount-1.
        QCOMPARE(f.model.rowCount(), f.table.rowCount());
        if (f.table.isEmpty()) {
            QCOMPARE(f.table.currentRow(), -1);
            continue;
        }
        QVERIFY(f.table.currentRow() >= 0 && f.table.currentRow() < f.table.rowCount());
        const int check = int(random.bounded(f.table.rowCount()));
        // Column 0 is the goodsname field (field 2), so the model's text must equal the table's
        // text at field 2 for a random row.
        QCOMPARE(f.model.data(f.model.index(check, 0)).toString(), f.table.text(check, 2));
        // The row under edit is exempt because an unposted changeflag of 3 stays visible until it
        // is posted.
        if (f.table.filtered() && !(f.table.isEditing() && check == f.table.currentRow()))
            QVERIFY(f.table.value(check, 1) != QVariant(3));
    }
}

void TestMemTableModel::changesReachTheView()
{
    Fixture f;
    f.add(u"a"_s);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QVERIFY(f.table.edit());
    QVERIFY(f.table.setValue(u"goodsnum", 5));
    // id has no column, so changing it must not emit dataChanged. The spy count stays at one.
    QVERIFY(f.table.setValue(u"id", u"hidden"_s)); // no column: no signal
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].toModelIndex(), f.model.index(0, 1));
    // Cancelling restores the whole row, reported as one dataChanged spanning columns 0 to 2 of
    // row 0, and goodsnum shows its old value 1 again.
    f.table.cancel(); // the whole row comes back
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[1][0].toModelIndex(), f.model.index(0, 0));
    QCOMPARE(changed[1][1].toModelIndex(), f.model.index(0, 2));
    QCOMPARE(f.model.data(f.model.index(0, 1)).toString(), u"1"_s);
}

void TestMemTableModel::setDataStoresAndPosts()
{
    Fixture f;
    f.add(u"a"_s);
    f.add(u"b"_s);
    QVERIFY(f.table.first());
    int posts = 0;
    f.table.setAfterPost([&](TMemTable &) { ++posts; });
    // setData on row 1 moves the cursor there, edits goodsnum, and posts, which runs the
    // after-post hook once and returns the table to Browse.
    QVERIFY(f.model.setData(f.model.index(1, 1), u"12.5"_s));
    QCOMPARE(f.table.currentRow(), 1); // the cursor went to the edited row
    QCOMPARE(f.table.state(), TTableState::Browse);
    QCOMPARE(f.table.value(1, 3), QVariant(12.5));
    QCOMPARE(posts, 1);
    // ValueRole writes the raw value: int 3 into the Currency column 2 (field 4) is stored as 3.0,
    // and the post counter rises to 2.
    QVERIFY(f.model.setData(f.model.index(0, 2), 3, TMemTableModel::ValueRole));
    QCOMPARE(f.table.value(0, 4), QVariant(3.0));
    QCOMPARE(posts, 2);
}

void TestMemTableModel::setDataRefusals()
{
    Fixture f;
    f.add(u"a"_s);
    QVERIFY(!f.model.setData(f.model.index(0, 0), u"x"_s)); // read-only field
    QVERIFY(!f.model.setData(f.model.index(3, 1), u"1"_s)); // no such row
    // Only edit-style roles are written; DisplayRole is refused even for an editable cell.
    QVERIFY(!f.model.setData(f.model.index(0, 1), u"1"_s, Qt::DisplayRole));

    // Text that does not convert to a number is refused before any edit state is left behind.
    QVERIFY(!f.model.setData(f.model.index(0, 1), u"abc"_s)); // not a number: nothing changes
    QCOMPARE(f.table.state(), TTableState::Browse);
    QCOMPARE(f.table.value(0, 3), QVariant(1.0));

    f.table.setBeforePost([](TMemTable &) { return false; });
    // A before-post hook that refuses makes setData fail and cancel the row, so the old goodsnum
    // 1.0 returns and the table is back in Browse.
    QVERIFY(!f.model.setData(f.model.index(0, 1), u"9"_s));
    QCOMPARE(f.table.state(), TTableState::Browse); // the refused row was cancelled
    QCOMPARE(f.table.value(0, 3), QVariant(1.0));
    f.table.setBeforePost({});

    // a set-text hook that cancels the row and refuses the input
    QVERIFY(f.table.setFieldSetTextHook(u"goodsnum", [](TMemTable &t, int, const QString &) {
        t.cancel();
        return false;
    }));
    // The hook cancels the row itself before refusing. setData must still report failure and must
    // not post or cancel again on a table already back in Browse.
    QVERIFY(!f.model.setData(f.model.index(0, 1), u"9"_s));
    QCOMPARE(f.table.state(), TTableState::Browse);
    QCOMPARE(f.table.value(0, 3), QVariant(1.0));
}

void TestMemTableModel::setDataInsideAnOpenEdit()
{
    Fixture f;
    f.add(u"a"_s);
    QVERIFY(f.table.edit());
    // When the table is already in Edit, setData stores the value but does not post, leaving the
    // caller's edit open.
    QVERIFY(f.model.setData(f.model.index(0, 1), u"4"_s));
    QCOMPARE(f.table.state(), TTableState::Edit); // the page's own edit stays open
    // A refused input inside an open edit neither cancels it nor loses the earlier value 4.
    QVERIFY(!f.model.setData(f.model.index(0, 1), u"x"_s));
    QCOMPARE(f.table.state(), TTableState::Edit);
    QCOMPARE(f.table.value(0, 3), QVariant(4.0));
}

void TestMemTableModel::disabledControlsGiveOneModelReset()
{
    Fixture f;
    QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&f.model, &QAbstractItemModel::rowsInserted);
    {
        TControlsGuard quiet(f.table);
        // With controls and data hooks off, clearing, 50 appends and turning the filter on produce
        // no per-row signals, only one reset when the guards leave scope.
        THookGuard noHooks(f.table, DataHooks);
        f.table.clear();
        for (int i = 0; i < 50; ++i)
            f.add(u"r%1"_s.arg(i), i % 4);
        QVERIFY(f.table.setFiltered(true));
    }
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserts.size(), 0);
    // Flags run i % 4, so 12 of the 50 rows (i = 3, 7, …, 47) carry changeflag 3 and are filtered
    // out, leaving 38.
    QCOMPARE(f.model.rowCount(), 38);
}

void TestMemTableModel::cursorAndSelectionFollowEachOther()
{
    Fixture f;
    for (const auto &name : {u"a"_s, u"b"_s, u"c"_s})
        f.add(name);
    QVERIFY(f.table.first());
    QItemSelectionModel selection(&f.model);
    // Linking puts the selection's current index on the table's current row at once, then keeps
    // cursor and selection moving together both ways.
    f.model.followCursor(&selection);
    QCOMPARE(selection.currentIndex().row(), 0);

    QVERIFY(f.table.last());
    QCOMPARE(selection.currentIndex().row(), 2);
    selection.setCurrentIndex(f.model.index(1, 1), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(f.table.currentRow(), 1);

    // a row that may not be left pulls the selection back
    QVERIFY(f.table.edit());
    QVERIFY(f.table.setValue(u"goodsnum", 8));
    f.table.setBeforePost([](TMemTable &) { return false; });
    // Leaving row 1 would post it and the hook refuses, so the cursor stays and the selection is
    // moved back to row 1.
    selection.setCurrentIndex(f.model.index(0, 1), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(f.table.currentRow(), 1);
    QCOMPARE(selection.currentIndex().row(), 1);

    f.table.setBeforePost({});
    f.table.cancel();
    f.table.clear();
    // Once the table is emptied there is no current row, so the selection holds no valid current
    // index.
    QVERIFY(!selection.currentIndex().isValid());
}

void TestMemTableModel::tableDestroyedFirst()
{
    // The table is on the heap so it can be deleted while the model still points to it. Afterwards
    // the model must report no rows or columns and refuse writes.
    auto *table = new TMemTable;
    table->setFieldDefs(lineFields());
    table->appendRecord({u"a"_s});
    TMemTableModel model(table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    delete table;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    QVERIFY(!model.setData(model.index(0, 0), u"x"_s));
}

// GUI-less main is enough because item and selection models need no widgets. The moc include is
// required for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestMemTableModel)
#include "tst_memtablemodel.moc"
