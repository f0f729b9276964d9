/*
 * Tests TFieldBinder, which ties the USER property of an input object to a field of a TMemTable.
 * Each test builds the two-row goods table with makeGoods, binds TextInput or CheckInput objects
 * to fields, and then drives either the table (cursor moves, edits by code, clear) or the inputs
 * (setText, setChecked). Table changes are expected to be written into every bound input. Writing
 * an input is expected to start an edit, or an insert on an empty table, and store the value
 * without posting. Refused input leaves the table alone and emits inputRejected.
 */
#include "common/fieldbinder.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Stand-ins for editor inputs: a text input and a check input with USER properties.
class TextInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
public:
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit textChanged(text);
    }
signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};

// Its notify signal is toggled rather than a name derived from the property, so the binder must
// find the signal through the Q_PROPERTY declaration.
class CheckInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY toggled USER true)
public:
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked)
    {
        if (checked == m_checked)
            return;
        m_checked = checked;
        emit toggled(checked);
    }
signals:
    void toggled(bool checked);

private:
    bool m_checked = false;
};

// Has a property, but no USER property and no notify signal; bind is expected to refuse it.
class PlainObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER m_text)
    QString m_text;
};

namespace {

// goodsname is limited to 4, which is why "screw" later shows as "scre". Row two has a null price
// and goodsno is read-only. The cursor is left on the first row, "nail". A failing QVERIFY here
// returns only from this helper, not from the calling test.
void makeGoods(TMemTable &table)
{
    QVERIFY(
        table.setFieldDefs({{.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 4},
                            {.name = u"goodspricein"_s, .kind = TFieldKind::Float},
                            {.name = u"enabled"_s, .kind = TFieldKind::Boolean},
                            {.name = u"goodsno"_s, .kind = TFieldKind::Text, .readOnly = true}}));
    QVERIFY(table.appendRecord({u"nail"_s, 1.5, true, u"001"_s}));
    QVERIFY(table.appendRecord({u"bolt"_s, QVariant(), false, u"002"_s}));
    QVERIFY(table.first());
}

} // namespace

class TestFieldBinder : public QObject
{
    Q_OBJECT

private slots:
    void bindRefusals();
    void inputsFollowTheCursor();
    void typingEditsWithoutPosting();
    void typedTextIsNotRewrittenWhileTyping();
    void refusedInput();
    void typingIntoAnEmptyTableInserts();
    void hooksSeeTheInput();
    void destroyedInputs();
};

// Bind refuses null, unknown fields and inputs without a USER property. A successful bind writes
// the current value into the input at once.
void TestFieldBinder::bindRefusals()
{
    TMemTable table;
    makeGoods(table);
    TFieldBinder binder(&table);
    PlainObject plain;
    TextInput input;
    QVERIFY(!binder.bind(&plain, u"goodsname")); // no USER property
    QVERIFY(!binder.bind(&input, u"nosuchfield"));
    QVERIFY(!binder.bind(nullptr, u"goodsname"));
    QVERIFY(binder.bind(&input, u"GOODSNAME")); // field names without regard to case
    QCOMPARE(input.text(), u"nail"_s);
    QVERIFY(binder.bind(&input, u"goodsno")); // binding again moves the input
    QCOMPARE(input.text(), u"001"_s);
    binder.unbind(&input);
    QVERIFY(!binder.isBound(&input));
    // After unbind the cursor moves to "bolt"/"002", but the input keeps the text it last had.
    QVERIFY(table.next());
    QCOMPARE(input.text(), u"001"_s);
}

void TestFieldBinder::inputsFollowTheCursor()
{
    TMemTable table;
    makeGoods(table);
    TFieldBinder binder(&table);
    TextInput name, price;
    CheckInput enabled;
    QVERIFY(binder.bind(&name, u"goodsname"));
    QVERIFY(binder.bind(&price, u"goodspricein"));
    QVERIFY(binder.bind(&enabled, u"enabled"));
    // The double 1.5 is shown as its text "1.5", and a true Boolean checks the check input.
    QCOMPARE(price.text(), u"1.5"_s);
    QVERIFY(enabled.isChecked());

    QVERIFY(table.next());
    QCOMPARE(name.text(), u"bolt"_s);
    QCOMPARE(price.text(), QString()); // null shows empty
    QVERIFY(!enabled.isChecked());

    QVERIFY(table.edit()); // a change by code reaches the inputs
    QVERIFY(table.setValue(u"goodsname", u"screw"_s));
    // The table stores "screw" cut to the 4-character size of goodsname, and the input shows the
    // stored value, not the text that was set.
    QCOMPARE(name.text(), u"scre"_s);
    table.cancel();
    QCOMPARE(name.text(), u"bolt"_s);

    // Clear leaves no current row, so text inputs go empty and check inputs unchecked.
    table.clear();
    QCOMPARE(name.text(), QString());
    QVERIFY(!enabled.isChecked());
}

// Every input write goes into the current row while the table stays in Edit. Nothing is stored in
// the row until post.
void TestFieldBinder::typingEditsWithoutPosting()
{
    TMemTable table;
    makeGoods(table);
    TFieldBinder binder(&table);
    TextInput name, price, nameAgain;
    CheckInput enabled;
    QVERIFY(binder.bind(&name, u"goodsname"));
    QVERIFY(binder.bind(&nameAgain, u"goodsname"));
    QVERIFY(binder.bind(&price, u"goodspricein"));
    QVERIFY(binder.bind(&enabled, u"enabled"));

    // The first write into an input while browsing switches the table to Edit by itself.
    name.setText(u"pin"_s);
    QCOMPARE(table.state(), TTableState::Edit);
    QCOMPARE(table.text(u"goodsname"), u"pin"_s);
    QCOMPARE(nameAgain.text(), u"pin"_s); // other inputs of the field follow
    price.setText(u"2.25"_s);
    // The typed text "2.25" is converted to the field's double. An empty text at 157 stores null
    // rather than 0.
    QCOMPARE(table.value(u"goodspricein"), QVariant(2.25));
    enabled.setChecked(false);
    QCOMPARE(table.value(u"enabled"), QVariant(false));
    price.setText(QString());
    QVERIFY(table.isNull(u"goodspricein"));

    QVERIFY(table.post());
    // Row 0, field 0 is goodsname of the first row, stored only now by post.
    QCOMPARE(table.text(0, 0), u"pin"_s);
}

// A double field turns "1." into 1, but the input being typed in keeps its text.
void TestFieldBinder::typedTextIsNotRewrittenWhileTyping()
{
    TMemTable table;
    makeGoods(table);
    TFieldBinder binder(&table);
    TextInput price, shown;
    QVERIFY(binder.bind(&price, u"goodspricein"));
    QVERIFY(binder.bind(&shown, u"goodspricein"));
    // "3." converts to 3.0. The other input of the field shows the stored value as "3", while the
    // input being typed in keeps "3." as typed.
    price.setText(u"3."_s);
    QCOMPARE(price.text(), u"3."_s);
    QCOMPARE(shown.text(), u"3"_s);
    QCOMPARE(table.value(u"goodspricein"), QVariant(3.0));
    QVERIFY(table.post());
    // The price of the row moved onto is null, so the typing input is overwritten with empty text.
    QVERIFY(table.next()); // moving on writes the inputs again
    QCOMPARE(price.text(), QString());
}

// inputRejected carries the input as argument 0 and a message naming the field as argument 1.
void TestFieldBinder::refusedInput()
{
    TMemTable table;
    makeGoods(table);
    TFieldBinder binder(&table);
    QSignalSpy rejected(&binder, &TFieldBinder::inputRejected);
    TextInput price, number;
    QVERIFY(binder.bind(&price, u"goodspricein"));
    QVERIFY(binder.bind(&number, u"goodsno"));

    // "abc" is not a number: the stored 1.5 stays and the input keeps the bad text.
    price.setText(u"abc"_s);
    QCOMPARE(rejected.size(), 1);
    QCOMPARE(rejected[0][0].value<QObject *>(), &price);
    QVERIFY(rejected[0][1].toString().contains(u"goodspricein"_s));
    QCOMPARE(table.value(u"goodspricein"), QVariant(1.5));
    QCOMPARE(price.text(), u"abc"_s); // what the user typed stays for correction

    number.setText(u"999"_s); // read-only field: shown back as it is
    QCOMPARE(rejected.size(), 2);
    QCOMPARE(number.text(), u"001"_s);
    QCOMPARE(table.text(u"goodsno"), u"001"_s);
}

// afterInsert runs once for the implicit insert. The default it sets for goodsno reaches the other
// bound input in the same step.
void TestFieldBinder::typingIntoAnEmptyTableInserts()
{
    TMemTable table;
    makeGoods(table);
    table.clear();
    int inserts = 0;
    table.setAfterInsert([&](TMemTable &t) {
        ++inserts;
        t.setValue(u"goodsno"_s, u"NEW"_s);
    });
    TFieldBinder binder(&table);
    TextInput name, number;
    QVERIFY(binder.bind(&name, u"goodsname"));
    QVERIFY(binder.bind(&number, u"goodsno"));
    name.setText(u"cap"_s);
    QCOMPARE(inserts, 1);
    QCOMPARE(table.state(), TTableState::Insert);
    QCOMPARE(table.text(u"goodsname"), u"cap"_s);
    QCOMPARE(number.text(), u"NEW"_s);

    // a table that refuses new rows refuses the input
    table.cancel();
    // With beforeInsert returning false, typing into the empty table cannot create a row, so the
    // input is rejected and the table stays empty.
    table.setBeforeInsert([](TMemTable &) { return false; });
    QSignalSpy rejected(&binder, &TFieldBinder::inputRejected);
    name.setText(u"lid"_s);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(table.isEmpty());
}

// The set-text hook receives the raw typed text and stores it through setText. Only the price
// field has a hook, so unchecking enabled adds nothing to typed.
void TestFieldBinder::hooksSeeTheInput()
{
    TMemTable table;
    makeGoods(table);
    QStringList typed;
    QVERIFY(table.setFieldSetTextHook(u"goodspricein",
                                      [&](TMemTable &t, int field, const QString &text) {
                                          typed << text;
                                          return t.setText(field, text);
                                      }));
    TFieldBinder binder(&table);
    TextInput price;
    CheckInput enabled;
    QVERIFY(binder.bind(&price, u"goodspricein"));
    QVERIFY(binder.bind(&enabled, u"enabled"));
    price.setText(u"7"_s);
    enabled.setChecked(false);
    QCOMPARE(typed, QStringList({u"7"_s}));
    QCOMPARE(table.value(u"goodspricein"), QVariant(7.0));
}

// The table lives on the heap so it can be deleted while the binder still exists. The binder's own
// destructor then runs at the end of the function with the table already gone.
void TestFieldBinder::destroyedInputs()
{
    auto *table = new TMemTable;
    makeGoods(*table);
    TFieldBinder binder(table);
    {
        TextInput gone;
        // gone is destroyed at the end of this block while still bound.
        QVERIFY(binder.bind(&gone, u"goodsname"));
    }
    QVERIFY(table->next()); // no dangling input is written
    TextInput kept;
    QVERIFY(binder.bind(&kept, u"goodsname"));
    delete table;
    kept.setText(u"after"_s); // the table is gone: nothing happens
    binder.refresh();
    QCOMPARE(kept.text(), u"after"_s);
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The .moc include that follows is
// needed because the Q_OBJECT classes are declared in this .cpp.
QTEST_GUILESS_MAIN(TestFieldBinder)
#include "tst_fieldbinder.moc"
