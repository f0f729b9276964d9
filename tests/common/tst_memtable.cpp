/*
 * Tests TMemTable, an in-memory table with typed fields, a cursor, Browse/Edit/Insert states,
 * hooks, guards, filtering and view signals, together with the GBK byte helpers used to cut text
 * fields. The helpers build a four-field line table with lineFields, fill it with fill, and read
 * back the visible names with visibleNames. The conversion tests check how values and typed text
 * are stored in each field kind. The state tests trace how edit, insert, post, cancel and cursor
 * moves hand over to one another. The hook tests pin down the exact order and guarding of the
 * callbacks. The filter tests check which rows stay visible and where the cursor lands when a row
 * leaves the filter.
 */
#include "common/gbktext.h"
#include "common/memtable.h"

#include <QDateTime>
#include <QJsonValue>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Lets TFieldKind be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TFieldKind)

namespace {

// A bill-line-like table: bookkeeping fields, a name, a quantity.
QList<TFieldDef> lineFields()
{
    // The field indices are 0 id, 1 changeflag, 2 goodsname and 3 goodsnum; tests address fields
    // by these numbers, as in text(1, 2).
    return {{.name = u"id"_s, .kind = TFieldKind::Text, .size = 36, .visible = false},
            {.name = u"changeflag"_s, .kind = TFieldKind::SmallInt, .visible = false},
            {.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 50, .label = u"品名"_s},
            {.name = u"goodsnum"_s, .kind = TFieldKind::Float, .label = u"数量"_s}};
}

// A table with rows named by `names`, changeflag from `flags`.
void fill(TMemTable &table, const QStringList &names, const QList<int> &flags = {})
{
    // Row i gets id "i", changeflag flags[i] (or 0 past the end of flags), the name, and goodsnum
    // i. For example, names {a, b} with flags {3} give ("0", 3, "a", 0.0) and ("1", 0, "b", 1.0).
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QVariant flag = i < flags.size() ? QVariant(flags[i]) : QVariant(0);
        // A failure prints the table's error text and returns only from fill, not from the calling
        // test.
        QVERIFY2(table.appendRecord({QString::number(i), flag, names[i], double(i)}),
                 qPrintable(table.errorString()));
    }
}

QStringList visibleNames(TMemTable &table)
{
    QStringList names;
    // rowCount counts only the rows that pass an active filter (compare totalRowCount), so this
    // lists what is visible.
    for (int row = 0; row < table.rowCount(); ++row)
        names << table.text(row, table.fieldIndex(u"goodsname"));
    return names;
}

} // namespace

class TestMemTable : public QObject
{
    Q_OBJECT

private slots:
    void conversion_data();
    void conversion();
    void typedTextIsStrict_data();
    void typedTextIsStrict();
    void fullWidthNumbers();
    void textForms();
    void gbkCounting_data();
    void gbkCounting();

    void fieldDefinitions();
    void cursorWalk();
    void locate();
    void editCancelPost();
    void insertPlacesRowBeforeCurrent();
    void editOnEmptyTableInserts();
    void movingAwayPostsOrDropsTheEdit();
    void deleteAndClear();
    void badCallsFailCleanly();

    void hookOrder();
    void beforeInsertRefusal();
    void beforePostRefusalKeepsTheEdit();
    void beforePostMayFillAndNotReenter();
    void fieldChangeHook();
    void setTextHook();
    void hookGuards();
    void guardOutlivesTable();

    void filterHidesAndKeepsNulls();
    void postedRowLeavingTheFilter();
    void filterSwitchingAsTheBillDoes();
    void disabledControlsGiveOneReset();
    void appendRecordRefusalLeavesNoRow();
};

// --- conversion -------------------------------------------------------------------------

void TestMemTable::conversion_data()
{
    // size is the field's limit, which for Text counts GBK bytes. taken is whether setValue
    // succeeds, and stored is the value expected to be read back.
    QTest::addColumn<TFieldKind>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QVariant>("stored");

    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 30, 5));
    // Each of these characters is 2 GBK bytes, so 30 of them make 60 bytes; a limit of 50 keeps
    // 25.
    const QString thirtyHanzi = QString(30, QChar(u'中'));
    using K = TFieldKind;
    // text: cut in GBK bytes, never inside a character
    QTest::newRow("text 30 hanzi into 50 bytes")
        << K::Text << 50 << QVariant(thirtyHanzi) << true << QVariant(QString(25, QChar(u'中')));
    // 'a' is 1 byte and the first character is 2, giving exactly 3; the next character would make
    // 5, so it is dropped whole.
    QTest::newRow("text odd limit keeps whole hanzi")
        << K::Text << 3 << QVariant(u"a中文"_s) << true << QVariant(u"a中"_s);
    QTest::newRow("text ascii cut")
        << K::Text << 4 << QVariant(u"abcdef"_s) << true << QVariant(u"abcd"_s);
    QTest::newRow("text from int") << K::Text << 10 << QVariant(42) << true << QVariant(u"42"_s);
    QTest::newRow("text from double")
        << K::Text << 10 << QVariant(0.1 + 0.2) << true << QVariant(u"0.3"_s);
    QTest::newRow("text from date-time")
        << K::Text << 0 << QVariant(noon) << true << QVariant(u"2024-02-29 12:30:05"_s);
    QTest::newRow("text empty stays text")
        << K::Text << 10 << QVariant(u""_s) << true << QVariant(u""_s);
    QTest::newRow("text from map refused")
        << K::Text << 10 << QVariant(QVariantMap{{u"a"_s, 1}}) << false << QVariant();
    QTest::newRow("memo no limit")
        << K::Memo << 0 << QVariant(thirtyHanzi) << true << QVariant(thirtyHanzi);
    // A null QVariant, a JSON null and nullptr are each stored as null, whatever the field kind.
    QTest::newRow("null stays null") << K::Integer << 0 << QVariant() << true << QVariant();
    QTest::newRow("json null is null")
        << K::Text << 0 << QVariant::fromValue(QJsonValue(QJsonValue::Null)) << true << QVariant();
    QTest::newRow("nullptr is null")
        << K::Float << 0 << QVariant::fromValue(nullptr) << true << QVariant();
    // integers
    QTest::newRow("small from text")
        << K::SmallInt << 0 << QVariant(u" 12 "_s) << true << QVariant(12);
    QTest::newRow("small non-number text is 0")
        << K::SmallInt << 0 << QVariant(u"abc"_s) << true << QVariant(0);
    QTest::newRow("small empty text is null")
        << K::SmallInt << 0 << QVariant(u""_s) << true << QVariant();
    // SmallInt holds -32768 to 32767, so 40000 is refused and -32768 is kept.
    QTest::newRow("small out of range")
        << K::SmallInt << 0 << QVariant(40000) << false << QVariant();
    QTest::newRow("small -32768") << K::SmallInt << 0 << QVariant(-32768) << true
                                  << QVariant(-32768);
    // Doubles are rounded half to even: 2.5 becomes 2 and 3.5 becomes 4. The text "12.5" likewise
    // becomes 12.
    QTest::newRow("integer 2.5 rounds to even")
        << K::Integer << 0 << QVariant(2.5) << true << QVariant(2);
    QTest::newRow("integer 3.5 rounds to even")
        << K::Integer << 0 << QVariant(3.5) << true << QVariant(4);
    QTest::newRow("integer from decimal text")
        << K::Integer << 0 << QVariant(u"12.5"_s) << true << QVariant(12);
    // 1 << 31 is 2147483648, one more than the 32-bit maximum, so it is refused.
    QTest::newRow("integer beyond 32 bits")
        << K::Integer << 0 << QVariant(qlonglong(1) << 31) << false << QVariant();
    QTest::newRow("integer from bool") << K::Integer << 0 << QVariant(true) << true << QVariant(1);
    QTest::newRow("integer from date-time")
        << K::Integer << 0 << QVariant(noon) << false << QVariant();
    QTest::newRow("integer from json")
        << K::Integer << 0 << QVariant::fromValue(QJsonValue(7)) << true << QVariant(7);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold. Storing it exactly means the text
    // is read as a 64-bit integer, not through a double.
    QTest::newRow("large exact") << K::LargeInt << 0 << QVariant(u"9007199254740993"_s) << true
                                 << QVariant(qlonglong(9007199254740993LL));
    // The largest unsigned 64-bit value exceeds qint64, so it is refused rather than wrapped.
    QTest::newRow("large from huge unsigned")
        << K::LargeInt << 0 << QVariant(std::numeric_limits<qulonglong>::max()) << false
        << QVariant();
    // doubles
    QTest::newRow("float from text")
        << K::Float << 0 << QVariant(u"1.5"_s) << true << QVariant(1.5);
    QTest::newRow("float non-number text is 0")
        << K::Float << 0 << QVariant(u"x1"_s) << true << QVariant(0.0);
    QTest::newRow("float from int") << K::Float << 0 << QVariant(3) << true << QVariant(3.0);
    // NaN and infinity are refused for both Float and Currency.
    QTest::newRow("float NaN refused")
        << K::Float << 0 << QVariant(std::nan("")) << false << QVariant();
    QTest::newRow("currency infinity refused")
        << K::Currency << 0 << QVariant(std::numeric_limits<double>::infinity()) << false
        << QVariant();
    // booleans
    QTest::newRow("bool from text")
        << K::Boolean << 0 << QVariant(u"True"_s) << true << QVariant(true);
    QTest::newRow("bool from 0 text")
        << K::Boolean << 0 << QVariant(u"0"_s) << true << QVariant(false);
    QTest::newRow("bool from number") << K::Boolean << 0 << QVariant(2) << true << QVariant(true);
    QTest::newRow("bool from odd text")
        << K::Boolean << 0 << QVariant(u"maybe"_s) << false << QVariant();
    // date-times
    QTest::newRow("date-time text")
        << K::DateTime << 0 << QVariant(u"2024-02-29 12:30:05"_s) << true << QVariant(noon);
    QTest::newRow("date-time with ms and T")
        << K::DateTime << 0 << QVariant(u"2024-02-29T12:30:05.250"_s) << true
        << QVariant(noon.addMSecs(250));
    QTest::newRow("date only") << K::DateTime << 0 << QVariant(u"2024-02-29"_s) << true
                               << QVariant(QDate(2024, 2, 29).startOfDay());
    QTest::newRow("slashed date-time")
        << K::DateTime << 0 << QVariant(u"2024/2/29 12:30:05"_s) << true << QVariant(noon);
    QTest::newRow("QDate") << K::DateTime << 0 << QVariant(QDate(2024, 2, 29)) << true
                           << QVariant(QDate(2024, 2, 29).startOfDay());
    QTest::newRow("UTC given, local stored")
        << K::DateTime << 0 << QVariant(noon.toUTC()) << true << QVariant(noon);
    // 2023 is no leap year, so February 29 is refused.
    QTest::newRow("no such day") << K::DateTime << 0 << QVariant(u"2023-02-29 00:00:00"_s) << false
                                 << QVariant();
    QTest::newRow("date-time from number")
        << K::DateTime << 0 << QVariant(5) << false << QVariant();
    // blobs
    QTest::newRow("blob bytes") << K::Blob << 0 << QVariant(QByteArray("\x00\xff", 2)) << true
                                << QVariant(QByteArray("\x00\xff", 2));
    QTest::newRow("blob from text")
        << K::Blob << 0 << QVariant(u"中"_s) << true << QVariant(u"中"_s.toUtf8());
    QTest::newRow("blob from number") << K::Blob << 0 << QVariant(5) << false << QVariant();
}

// Every conversion through the table itself: taken values are stored in the field's own
// type, refused ones leave the old value and report InvalidValue.
void TestMemTable::conversion()
{
    QFETCH(TFieldKind, kind);
    QFETCH(int, size);
    QFETCH(QVariant, input);
    QFETCH(bool, taken);
    QFETCH(QVariant, stored);

    TMemTable table;
    QVERIFY(table.setFieldDefs({{.name = u"f"_s, .kind = kind, .size = size}}));
    QVERIFY(table.append());
    QCOMPARE(table.setValue(0, input), taken);
    if (taken) {
        QCOMPARE(table.value(0), stored);
        // A null expectation has no type to compare.
        if (!stored.isNull())
            QCOMPARE(table.value(0).typeId(), stored.typeId());
        if (stored.typeId() == QMetaType::QDateTime)
            QCOMPARE(table.value(0).toDateTime().timeSpec(), Qt::LocalTime);
    } else {
        QCOMPARE(table.lastError(), TTableError::InvalidValue);
        QVERIFY(table.value(0).isNull());
    }
    // post must succeed whether or not the value was taken.
    QVERIFY(table.post());
}

void TestMemTable::typedTextIsStrict_data()
{
    QTest::addColumn<TFieldKind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("before");
    QTest::newRow("float letters") << TFieldKind::Float << u"abc"_s << false << u"1"_s;
    QTest::newRow("integer letters") << TFieldKind::Integer << u"1x"_s << false << u"1"_s;
    QTest::newRow("float number") << TFieldKind::Float << u"-2.25"_s << true << u"1"_s;
    QTest::newRow("empty clears") << TFieldKind::Currency << u""_s << true << u"1"_s;
    QTest::newRow("date-time garbage")
        << TFieldKind::DateTime << u"tomorrow"_s << false << u"2024-01-01"_s;
}

void TestMemTable::typedTextIsStrict()
{
    QFETCH(TFieldKind, kind);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(QString, before);
    TMemTable table;
    QVERIFY(table.setFieldDefs({{.name = u"f"_s, .kind = kind}}));
    QVERIFY(table.append());
    // A valid value is set first, so a refusal can be seen to leave it unchanged.
    QVERIFY(table.setText(0, before));
    const QVariant stored = table.value(0);
    QCOMPARE(table.setText(0, typed), taken);
    if (!taken) {
        QCOMPARE(table.lastError(), TTableError::InvalidValue);
        QCOMPARE(table.value(0), stored);
        // The error text quotes the refused input.
        QVERIFY(table.errorString().contains(typed));
    }
}

// Digits typed with a Chinese input method are numbers like any other.
void TestMemTable::fullWidthNumbers()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs({{.name = u"num"_s, .kind = TFieldKind::Float},
                                {.name = u"count"_s, .kind = TFieldKind::Integer}}));
    QVERIFY(table.append());
    const QList<std::pair<QString, double>> floats{
        {u"１０"_s, 10}, {u"－２．５"_s, -2.5}, {u"1０.５"_s, 10.5}, {u"\u22123"_s, -3}};
    for (const auto &[typed, number] : floats) {
        QVERIFY2(table.setText(0, typed), qPrintable(typed));
        QCOMPARE(table.value(0).toDouble(), number);
    }
    QVERIFY(table.setText(1, u"１２３４５"_s));
    QCOMPARE(table.value(1).toInt(), 12345);
    // full-width letters are no number
    QVERIFY(!table.setText(0, u"１ｘ"_s));
    QCOMPARE(table.value(0).toDouble(), -3.0);
}

void TestMemTable::textForms()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs({{.name = u"amt"_s, .kind = TFieldKind::Currency},
                                {.name = u"ok"_s, .kind = TFieldKind::Boolean},
                                {.name = u"at"_s, .kind = TFieldKind::DateTime},
                                {.name = u"pic"_s, .kind = TFieldKind::Blob},
                                {.name = u"num"_s, .kind = TFieldKind::Float}}));
    QVERIFY(table.appendRecord({7, true, u"2024-01-02 03:04:05.678"_s, QByteArray("xy"), 1e20}));
    QCOMPARE(table.text(0), u"7"_s);
    // text() gives the plain value "7". The field's display text formats the currency with two
    // decimals.
    QCOMPARE(table.fieldDef(0).displayText(table.value(0)), u"7.00"_s);
    QCOMPARE(table.text(1), u"True"_s);
    // The milliseconds given at 784 are kept in the value but left out of the text.
    QCOMPARE(table.text(2), u"2024-01-02 03:04:05"_s);
    QCOMPARE(table.fieldDef(3).displayText(table.value(3)), u"(BLOB)"_s);
    QCOMPARE(table.text(4), u"1e+20"_s);
    // An unknown field name gives an empty text, not an error value.
    QCOMPARE(table.text(u"NO_SUCH"), QString());
}

void TestMemTable::gbkCounting_data()
{
    QTest::addColumn<QString>("text");
    // bytes is the expected gbkByteLength, with -1 meaning not checked. cut is the expected result
    // of cutting to limit.
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("cut");
    QTest::newRow("ascii") << u"abc"_s << 3 << 2 << u"ab"_s;
    // The text counts 2 + 2 + 1 + 1 = 6 bytes. A limit of 3 keeps only the first character, since
    // the second would make 4.
    QTest::newRow("hanzi") << u"中文ab"_s << 6 << 3 << u"中"_s;
    QTest::newRow("full-width punctuation") << u"，。"_s << 4 << 3 << u"，"_s;
    // a character outside code page 936 is never split, whatever it counts
    QTest::newRow("outside 936") << u"a😀b"_s << -1 << 1 << u"a"_s;
    QTest::newRow("zero limit") << u"中"_s << 2 << 0 << u""_s;
}

void TestMemTable::gbkCounting()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QFETCH(int, limit);
    QFETCH(QString, cut);
    if (bytes >= 0)
        QCOMPARE(gbkByteLength(text), bytes);
    QCOMPARE(cutToGbkBytes(text, limit), cut);
    // Whatever the input, the cut text never exceeds the limit.
    QVERIFY(gbkByteLength(cutToGbkBytes(text, limit)) <= limit);
}

// --- fields, cursor, states --------------------------------------------------------------

void TestMemTable::fieldDefinitions()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    // Names match without regard to case, but a prefix does not match.
    QCOMPARE(table.fieldIndex(u"GoodsName"), 2);
    QCOMPARE(table.fieldIndex(u"goodsnam"), -1);
    // Names differing only in case count as duplicates, and an empty name is refused as well; a
    // refused set leaves the old definitions in place.
    QVERIFY(!table.setFieldDefs({{.name = u"a"_s}, {.name = u"A"_s}}));
    QCOMPARE(table.lastError(), TTableError::DuplicateField);
    QCOMPARE(table.fieldCount(), 4); // the refused definitions changed nothing
    QVERIFY(!table.setFieldDefs({{.name = QString()}}));

    fill(table, {u"a"_s, u"b"_s});
    // A field added to a table with rows gets the next index, 4, and null in every existing row. A
    // duplicate name returns -1.
    QCOMPARE(table.addField({.name = u"goodsprice"_s, .kind = TFieldKind::Float}), 4);
    QCOMPARE(table.addField({.name = u"GOODSPRICE"_s}), -1);
    QCOMPARE(table.rowValues(1).size(), 5);
    QVERIFY(table.value(1, 4).isNull());
    // An out-of-range index gives a default definition with an empty name.
    QCOMPARE(table.fieldDef(99).name, QString());

    QVERIFY(table.setFieldDefs(lineFields())); // new definitions drop the rows
    QCOMPARE(table.rowCount(), 0);
}

void TestMemTable::cursorWalk()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    // On an empty table first() fails, bof and eof are both true, and there is no current row
    // (-1).
    QVERIFY(!table.first());
    QVERIFY(table.bof() && table.eof());
    QCOMPARE(table.currentRow(), -1);

    fill(table, {u"a"_s, u"b"_s, u"c"_s});
    QStringList seen;
    // eof becomes true only when next() fails on the last row, so the loop body sees all three
    // rows; prior() behaves the same way at row 0 with bof.
    for (table.first(); !table.eof(); table.next())
        seen << table.text(u"goodsname");
    QCOMPARE(seen, QStringList({u"a"_s, u"b"_s, u"c"_s}));
    QCOMPARE(table.currentRow(), 2); // next() at the end stays

    seen.clear();
    for (table.last(); !table.bof(); table.prior())
        seen << table.text(u"goodsname");
    QCOMPARE(seen, QStringList({u"c"_s, u"b"_s, u"a"_s}));
    QCOMPARE(table.currentRow(), 0);

    QVERIFY(table.setCurrentRow(1));
    QVERIFY(!table.bof() && !table.eof());
    // Row 3 does not exist among rows 0 to 2. The failure sets NoCurrentRow and leaves the cursor
    // at 1.
    QVERIFY(!table.setCurrentRow(3));
    QCOMPARE(table.lastError(), TTableError::NoCurrentRow);
    QCOMPARE(table.currentRow(), 1);
    QVERIFY(table.value(-1, 0).isNull());
    QVERIFY(table.value(0, 17).isNull());
    QVERIFY(table.rowValues(5).isEmpty());
}

void TestMemTable::locate()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    // The rows are Apple (flag 0), Banana (flag 3) and apricot (flag 2).
    fill(table, {u"Apple"_s, u"Banana"_s, u"apricot"_s}, {0, 3, 2});
    QVERIFY(table.locate(u"goodsname", u"banana"_s, TLocateOption::CaseInsensitive));
    QCOMPARE(table.currentRow(), 1);
    // Without options the match is exact and case-sensitive; a failed locate does not move the
    // cursor.
    QVERIFY(!table.locate(u"goodsname", u"banana"_s));
    QCOMPARE(table.currentRow(), 1);
    // Both names start with "ap" when case is ignored; the first matching row, Apple, wins.
    QVERIFY(table.locate(u"goodsname", u"ap"_s,
                         TLocateOption::CaseInsensitive | TLocateOption::PartialKey));
    QCOMPARE(table.currentRow(), 0);
    QVERIFY(table.locate(u"changeflag", u"2"_s)); // text compared with a number's text
    QCOMPARE(table.currentRow(), 2);
    QVERIFY(table.locate(u"goodsnum", 1)); // int compared with a double
    QCOMPARE(table.currentRow(), 1);
    QVERIFY(!table.locate(u"nosuchfield", 1));
    QCOMPARE(table.lastError(), TTableError::UnknownField);
}

void TestMemTable::editCancelPost()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    fill(table, {u"a"_s, u"b"_s});
    // stateChanged fires once per transition: edit, cancel, edit and post make 4.
    QSignalSpy states(&table, &TMemTable::stateChanged);

    QVERIFY(table.setCurrentRow(1));
    QVERIFY(table.edit());
    QCOMPARE(table.state(), TTableState::Edit);
    // Entering Edit alone does not mark the row modified; only a changed value does.
    QVERIFY(!table.isModified());
    QVERIFY(table.setValue(u"goodsname", u"changed"_s));
    QVERIFY(table.isModified());
    table.cancel();
    QCOMPARE(table.state(), TTableState::Browse);
    QCOMPARE(table.text(u"goodsname"), u"b"_s);

    QVERIFY(table.edit());
    QVERIFY(table.setValue(u"goodsname", u"kept"_s));
    QVERIFY(table.post());
    QCOMPARE(table.text(1, 2), u"kept"_s);
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(states.size(), 4); // edit, browse, edit, browse
}

void TestMemTable::insertPlacesRowBeforeCurrent()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    fill(table, {u"a"_s, u"b"_s, u"c"_s});
    QVERIFY(table.setCurrentRow(1));
    // insert places the new row at the cursor's index, pushing b and c down one place.
    QVERIFY(table.insert());
    QCOMPARE(table.state(), TTableState::Insert);
    QCOMPARE(table.currentRow(), 1);
    QVERIFY(table.setValue(u"goodsname", u"x"_s));
    QVERIFY(table.post());
    QCOMPARE(visibleNames(table), QStringList({u"a"_s, u"x"_s, u"b"_s, u"c"_s}));

    QVERIFY(table.append());
    // append adds at the end, index 4. Cancelling an inserted row removes it and puts the cursor
    // on the last row, 3.
    QCOMPARE(table.currentRow(), 4);
    table.cancel(); // an inserted row disappears
    QCOMPARE(table.rowCount(), 4);
    QCOMPARE(table.currentRow(), 3);
    QCOMPARE(visibleNames(table), QStringList({u"a"_s, u"x"_s, u"b"_s, u"c"_s}));
}

void TestMemTable::editOnEmptyTableInserts()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    // With no rows, edit starts an insert, so a row exists at once.
    QVERIFY(table.edit());
    QCOMPARE(table.state(), TTableState::Insert);
    QCOMPARE(table.rowCount(), 1);
}

void TestMemTable::movingAwayPostsOrDropsTheEdit()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    fill(table, {u"a"_s, u"b"_s});
    QVERIFY(table.first());
    QVERIFY(table.edit());
    QVERIFY(table.setValue(u"goodsname", u"a2"_s));
    QVERIFY(table.next()); // a modified row is stored on leaving it
    QCOMPARE(table.state(), TTableState::Browse);
    QCOMPARE(table.text(0, 2), u"a2"_s);

    // The appended row is left untouched, so first() drops it instead of storing an empty row.
    QVERIFY(table.append()); // an untouched new row is dropped on leaving it
    QVERIFY(table.first());
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.currentRow(), 0);
}

void TestMemTable::deleteAndClear()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    // setFilter only stores the filter; it is not switched on (see 994), so every row here counts
    // as visible.
    table.setFilter(fieldNotEqual(u"changeflag"_s, 3));
    fill(table, {u"a"_s, u"b"_s, u"c"_s});
    QVERIFY(table.setCurrentRow(1));
    QVERIFY(table.deleteRow());
    QCOMPARE(visibleNames(table), QStringList({u"a"_s, u"c"_s}));
    // Deleting row 1 of 3 leaves the cursor at index 1, now on "c".
    QCOMPARE(table.currentRow(), 1); // the next row moved under the cursor
    QVERIFY(table.deleteRow());
    QCOMPARE(table.currentRow(), 0); // the last row went: the cursor falls back
    QVERIFY(table.edit());
    QVERIFY(table.setValue(u"goodsname", u"dropped with the row"_s));
    // Deleting the row being edited drops the edit with it and returns to Browse.
    QVERIFY(table.deleteRow());
    QVERIFY(table.isEmpty());
    QCOMPARE(table.state(), TTableState::Browse);
    QVERIFY(!table.deleteRow());
    QCOMPARE(table.lastError(), TTableError::NoCurrentRow);

    fill(table, {u"d"_s});
    QVERIFY(table.append());
    // clear also ends the pending insert from 989.
    table.clear();
    QCOMPARE(table.totalRowCount(), 0);
    QCOMPARE(table.state(), TTableState::Browse);
    QCOMPARE(table.fieldCount(), 4); // fields and filter stay
    QVERIFY(!table.isFilterOn());
    fill(table, {u"e"_s});
    QCOMPARE(table.rowCount(), 1);
}

void TestMemTable::badCallsFailCleanly()
{
    TMemTable table;
    // post outside Edit or Insert fails with NotEditing and a non-empty message.
    QVERIFY(!table.post());
    QCOMPARE(table.lastError(), TTableError::NotEditing);
    QVERIFY(!table.errorString().isEmpty());
    QVERIFY(table.setFieldDefs(lineFields()));
    fill(table, {u"a"_s});
    // setValue does not start an edit by itself: in Browse it fails and the stored "a" stays.
    QVERIFY(!table.setValue(2, u"x"_s));
    QCOMPARE(table.lastError(), TTableError::NotEditing);
    QCOMPARE(table.text(2), u"a"_s);
    QVERIFY(table.edit());
    QVERIFY(!table.setValue(u"nosuch", 1));
    QCOMPARE(table.lastError(), TTableError::UnknownField);
    QVERIFY(!table.setValue(-1, 1));
    // Field 4 does not exist in the four-field table.
    QVERIFY(!table.setText(4, u"1"_s));
    QVERIFY(table.setValue(2, u"b"_s)); // success clears the error
    QCOMPARE(table.lastError(), TTableError::None);
    QVERIFY(table.errorString().isEmpty());
    table.cancel();
    table.cancel(); // harmless in browse state
    QVERIFY(!table.setFieldVisible(9, false));
    // A hook cannot be set on an unknown field.
    QVERIFY(!table.setFieldChangeHook(u"nosuch", {}));
}

// --- hooks ------------------------------------------------------------------------------

void TestMemTable::hookOrder()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    QStringList calls;
    table.setBeforeInsert([&](TMemTable &) { return calls << u"beforeInsert"_s, true; });
    table.setAfterInsert([&](TMemTable &t) {
        // afterInsert runs while the table is still in Insert, printed as 2. afterPost runs after
        // it is back in Browse, printed as 0. The afterScroll after afterInsert comes from the
        // cursor moving onto the new row.
        calls << u"afterInsert:"_s + QString::number(int(t.state()));
        t.setValue(u"goodsnum", 1); // defaults belong here
    });
    table.setBeforePost([&](TMemTable &) { return calls << u"beforePost"_s, true; });
    table.setAfterPost(
        [&](TMemTable &t) { calls << u"afterPost:"_s + QString::number(int(t.state())); });
    table.setAfterScroll(
        [&](TMemTable &t) { calls << u"afterScroll:"_s + QString::number(t.currentRow()); });

    QVERIFY(table.append());
    QVERIFY(table.post());
    QCOMPARE(table.value(u"goodsnum"), QVariant(1.0));
    QCOMPARE(calls, QStringList({u"beforeInsert"_s, u"afterInsert:2"_s, u"afterScroll:0"_s,
                                 u"beforePost"_s, u"afterPost:0"_s}));
    calls.clear();
    // Traced: append gives bi, ai, as:1; post gives bp, ap:0; first gives as:0; next gives as:1;
    // deleting row 1 moves to 0, giving as:0; clear leaves no row, giving as:-1.
    QVERIFY(table.append());
    QVERIFY(table.post());
    QVERIFY(table.first());
    QVERIFY(!table.prior()); // no move: no after-scroll
    QVERIFY(table.next());
    QVERIFY(table.setCurrentRow(1)); // already there: no after-scroll
    QVERIFY(table.deleteRow());
    table.clear();
    QCOMPARE(calls, QStringList({u"beforeInsert"_s, u"afterInsert:2"_s, u"afterScroll:1"_s,
                                 u"beforePost"_s, u"afterPost:0"_s, u"afterScroll:0"_s,
                                 u"afterScroll:1"_s, u"afterScroll:0"_s, u"afterScroll:-1"_s}));
}

void TestMemTable::beforeInsertRefusal()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    fill(table, {u"a"_s});
    bool afterInsertRan = false;
    table.setBeforeInsert([](TMemTable &) { return false; });
    table.setAfterInsert([&](TMemTable &) { afterInsertRan = true; });
    QSignalSpy inserted(&table, &TMemTable::rowAboutToBeInserted);
    // append, insert and appendRecord are all stopped by beforeInsert. No rowAboutToBeInserted is
    // emitted, so the refusal comes before any view signal.
    QVERIFY(!table.append());
    QVERIFY(!table.insert());
    QVERIFY(!table.appendRecord({u"x"_s}));
    QCOMPARE(table.lastError(), TTableError::RefusedByHook);
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.state(), TTableState::Browse);
    QVERIFY(!afterInsertRan);
    QCOMPARE(inserted.size(), 0);
}

void TestMemTable::beforePostRefusalKeepsTheEdit()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    bool allow = false;
    int afterPosts = 0;
    table.setBeforePost([&](TMemTable &) { return allow; });
    table.setAfterPost([&](TMemTable &) { ++afterPosts; });
    QVERIFY(table.append());
    QVERIFY(table.setValue(u"goodsname", u"typed"_s));
    QVERIFY(!table.post());
    QCOMPARE(table.lastError(), TTableError::RefusedByHook);
    QCOMPARE(table.state(), TTableState::Insert);
    QCOMPARE(table.text(u"goodsname"), u"typed"_s);
    // Moving the cursor must store the row first, so the refused post also stops the move.
    QVERIFY(!table.last()); // leaving the row means storing it: refused as well
    QCOMPARE(table.state(), TTableState::Insert);
    QCOMPARE(afterPosts, 0);
    allow = true;
    QVERIFY(table.post());
    QCOMPARE(afterPosts, 1);
    QCOMPARE(table.text(0, 2), u"typed"_s);
}

// The bill line's before-post fills identity fields; an after-post may edit again.
void TestMemTable::beforePostMayFillAndNotReenter()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    TTableError inner = TTableError::None;
    table.setBeforePost([&](TMemTable &t) {
        if (t.state() == TTableState::Insert) {
            t.setValue(u"id", u"NEW"_s);
            t.setValue(u"changeflag", 1);
        }
        // The nested post fails with Busy while the outer post is running, and the outer post
        // still completes.
        if (!t.post()) // calling back into post (or moving) is refused, not recursive
            inner = t.lastError();
        return true;
    });
    // After the post, edit() starts a new edit, so the table ends in Edit.
    table.setAfterPost([](TMemTable &t) { t.edit(); });
    QVERIFY(table.append());
    QVERIFY(table.post());
    QCOMPARE(inner, TTableError::Busy);
    QCOMPARE(table.text(u"id"), u"NEW"_s);
    QCOMPARE(table.value(u"changeflag"), QVariant(1));
    QCOMPARE(table.state(), TTableState::Edit);
}

void TestMemTable::fieldChangeHook()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    int calls = 0;
    QVERIFY(table.setFieldChangeHook(u"goodsnum", [&](TMemTable &t, int field) {
        ++calls;
        // The hook's own setValue does not run the hook again, so 3 becomes 6.0 and calls stays 1.
        t.setValue(field, t.value(field).toDouble() * 2); // never re-enters itself
        t.setValue(u"goodsname", u"recalculated"_s);
    }));
    QVERIFY(table.append());
    QVERIFY(table.setValue(u"goodsnum", 3));
    QCOMPARE(calls, 1);
    QCOMPARE(table.value(u"goodsnum"), QVariant(6.0));
    QCOMPARE(table.text(u"goodsname"), u"recalculated"_s);
    QVERIFY(table.setText(u"goodsnum", u"4"_s)); // typed text runs it too
    QCOMPARE(calls, 2);
    QVERIFY(!table.setValue(u"goodsnum", QVariantList())); // a refused value runs nothing
    QCOMPARE(calls, 2);
}

// The line table's quantity input: refuse on a blank line (cancelling it), otherwise
// store the typed text and recalculate.
void TestMemTable::setTextHook()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    int changes = 0;
    QVERIFY(table.setFieldChangeHook(u"goodsnum", [&](TMemTable &, int) { ++changes; }));
    QVERIFY(
        table.setFieldSetTextHook(u"goodsnum", [&](TMemTable &t, int field, const QString &text) {
            // On a blank line the hook cancels the appended row and refuses; the table reports
            // RefusedByHook and is left empty.
            if (t.text(u"id").isEmpty()) {
                t.cancel();
                return false;
            }
            // The setText inside the hook does not re-enter the hook. It still runs the change
            // hook, and it refuses "five" at 1174, which leaves 5.0.
            return t.setText(field, text); // stores normally from inside the hook
        }));
    QVERIFY(table.append());
    QVERIFY(!table.setText(u"goodsnum", u"5"_s));
    QCOMPARE(table.lastError(), TTableError::RefusedByHook);
    QVERIFY(table.isEmpty());

    QVERIFY(table.append());
    QVERIFY(table.setValue(u"id", u"G1"_s));
    QVERIFY(table.setText(u"goodsnum", u"5"_s));
    QCOMPARE(table.value(u"goodsnum"), QVariant(5.0));
    QCOMPARE(changes, 1);
    QVERIFY(!table.setText(u"goodsnum", u"five"_s));
    QCOMPARE(table.value(u"goodsnum"), QVariant(5.0));
    // setValue skips the set-text hook but still runs the change hook, so changes becomes 2.
    QVERIFY(table.setValue(u"goodsnum", u"7"_s)); // setValue bypasses the set-text hook
    QCOMPARE(changes, 2);
}

void TestMemTable::hookGuards()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    QStringList calls;
    table.setBeforeInsert([&](TMemTable &) { return calls << u"bi"_s, true; });
    table.setAfterInsert([&](TMemTable &) { calls << u"ai"_s; });
    table.setBeforePost([&](TMemTable &) { return calls << u"bp"_s, true; });
    table.setAfterPost([&](TMemTable &) { calls << u"ap"_s; });
    table.setAfterScroll([&](TMemTable &) { calls << u"as"_s; });
    QVERIFY(table.setFieldChangeHook(u"goodsnum", [&](TMemTable &, int) { calls << u"num"_s; }));
    QVERIFY(table.setFieldChangeHook(u"goodsname", [&](TMemTable &, int) { calls << u"name"_s; }));

    {
        // DataHooks suppresses the table-level hooks but not the field change hooks. Ending the
        // nested guard does not restore hooks while the outer guard lives.
        THookGuard quiet(table, DataHooks);
        {
            THookGuard nested(table, DataHooks);
        }
        fill(table, {u"a"_s, u"b"_s}); // field hooks still run
        QVERIFY(table.first());
    }
    // Each appended row runs the goodsname hook and then the goodsnum hook, in field order; no
    // insert, post or scroll hooks appear.
    QCOMPARE(calls, QStringList({u"name"_s, u"num"_s, u"name"_s, u"num"_s}));
    calls.clear();
    QVERIFY(table.first());
    QCOMPARE(calls, QStringList({u"as"_s})); // restored at the end of the scope

    calls.clear();
    QVERIFY(table.edit());
    {
        // A field-list guard suppresses only the hooks of the listed fields; an unknown name in
        // the list is ignored.
        THookGuard lines(table, {u"goodsnum"_s, u"nosuchfield"_s});
        QVERIFY(table.setValue(u"goodsnum", 2));
        QVERIFY(table.setValue(u"goodsname", u"n"_s));
    }
    QVERIFY(table.setValue(u"goodsnum", 3));
    QCOMPARE(calls, QStringList({u"name"_s, u"num"_s}));

    calls.clear();
    // The suppression moves to moved. release() restores the hooks early and does nothing when
    // called again, so the first post runs no post hooks and the second runs bp and ap.
    THookGuard early(table, THook::BeforePost | THook::AfterPost);
    THookGuard moved(std::move(early));
    QVERIFY(table.post());
    moved.release();
    moved.release(); // once only
    QVERIFY(table.edit());
    QVERIFY(table.setValue(u"goodsnum", 4));
    QVERIFY(table.post());
    QCOMPARE(calls, QStringList({u"num"_s, u"bp"_s, u"ap"_s}));
}

void TestMemTable::guardOutlivesTable()
{
    auto *table = new TMemTable;
    QVERIFY(table->setFieldDefs(lineFields()));
    THookGuard guard(*table, DataHooks);
    // Both kinds of guard are made on a heap table that is deleted before their destructors run at
    // the end of the function.
    TControlsGuard controls(*table);
    delete table; // the guards' destructors must not touch it
}

// --- filter and display updates ----------------------------------------------------------

void TestMemTable::filterHidesAndKeepsNulls()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    // Only three flags are given, so fill gives nullflag 0; it is then set to null below.
    fill(table, {u"stored"_s, u"deleted"_s, u"new"_s, u"nullflag"_s}, {0, 3, 1});
    QVERIFY(table.setCurrentRow(3));
    QVERIFY(table.edit());
    QVERIFY(table.setValue(u"changeflag", QVariant()));
    QVERIFY(table.post());

    QVERIFY(table.setFilter(fieldNotEqual(u"changeflag"_s, 3)));
    QCOMPARE(table.rowCount(), 4); // carried, not yet switched on
    // Switching on hides the row with changeflag 3. The null flag passes the not-equal test, and
    // the cursor goes to the first visible row.
    QVERIFY(table.setFiltered(true));
    QCOMPARE(visibleNames(table), QStringList({u"stored"_s, u"new"_s, u"nullflag"_s}));
    QCOMPARE(table.currentRow(), 0);
    QCOMPARE(table.totalRowCount(), 4);

    // Replacing the filter while it is on applies at once. The text "1" matches the SmallInt 1.
    QVERIFY(table.setFilter(fieldEqual(u"changeflag"_s, u"1"_s)));
    QCOMPARE(visibleNames(table), QStringList({u"new"_s}));
    QVERIFY(table.setFilter(fieldNotEqual(u"nosuchfield"_s, 3))); // unknown field: null: kept
    QCOMPARE(table.rowCount(), 4);
    // An empty filter switches filtering off.
    QVERIFY(table.setFilter({}));
    QVERIFY(!table.filtered());
    QCOMPARE(table.rowCount(), 4);
}

void TestMemTable::postedRowLeavingTheFilter()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    fill(table, {u"a"_s, u"b"_s, u"c"_s});
    QVERIFY(table.setFilter(fieldNotEqual(u"changeflag"_s, 3)));
    QVERIFY(table.setFiltered(true));
    int scrolls = 0;
    table.setAfterScroll([&](TMemTable &) { ++scrolls; });

    QVERIFY(table.setCurrentRow(1));
    scrolls = 0;
    QVERIFY(table.edit());
    QVERIFY(table.setValue(u"changeflag", 3));
    // An edited row stays visible until it is posted.
    QCOMPARE(table.rowCount(), 3); // still shown while edited
    QVERIFY(table.post());
    QCOMPARE(visibleNames(table), QStringList({u"a"_s, u"c"_s}));
    // After the post hides b, the cursor keeps index 1, which is now c, and afterScroll fires
    // once.
    QCOMPARE(table.currentRow(), 1);
    QCOMPARE(table.text(u"goodsname"), u"c"_s);
    QCOMPARE(scrolls, 1);

    // an appended row that does not pass goes too; the cursor falls back to the last row
    QVERIFY(table.append());
    QVERIFY(table.setValue(u"changeflag", 3));
    QVERIFY(table.post());
    // The appended row has flag 3, so it is hidden after its post and the cursor falls back to the
    // last visible row. totalRowCount still counts it.
    QCOMPARE(table.rowCount(), 2);
    QCOMPARE(table.currentRow(), 1);
    QCOMPARE(table.totalRowCount(), 4);

    // inserting into the filtered table keeps every row in its place
    QVERIFY(table.first());
    QVERIFY(table.insert());
    QVERIFY(table.setValue(u"goodsname", u"first"_s));
    QVERIFY(table.post());
    QVERIFY(table.setFiltered(false));
    // The inserted row sits before a. The hidden row appended at 1287 had no name and shows last,
    // as an empty text.
    QCOMPARE(visibleNames(table), QStringList({u"first"_s, u"a"_s, u"b"_s, u"c"_s, u""_s}));
}

// The line table's save: hide deleted lines, show the lines to send, then back.
void TestMemTable::filterSwitchingAsTheBillDoes()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    fill(table, {u"stored"_s, u"new"_s, u"changed"_s, u"deleted"_s}, {0, 1, 2, 3});
    QVERIFY(table.setFilter(fieldNotEqual(u"changeflag"_s, 3)));
    QVERIFY(table.setFiltered(true));
    QCOMPARE(table.rowCount(), 3);
    // Changing the filter while it is on takes effect without calling setFiltered again.
    QVERIFY(table.setFilter(fieldNotEqual(u"changeflag"_s, 0)));
    QCOMPARE(visibleNames(table), QStringList({u"new"_s, u"changed"_s, u"deleted"_s}));
    QVERIFY(table.setFilter(fieldNotEqual(u"changeflag"_s, 3)));
    QCOMPARE(visibleNames(table), QStringList({u"stored"_s, u"new"_s, u"changed"_s}));

    // switching the filter stores a pending edit first; a refused store changes nothing
    QVERIFY(table.edit());
    QVERIFY(table.setValue(u"goodsname", u"edited"_s));
    table.setBeforePost([](TMemTable &) { return false; });
    // Switching the filter first tries to store the pending edit. The refusal keeps both the
    // filtered view and the Edit state.
    QVERIFY(!table.setFiltered(false));
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(table.state(), TTableState::Edit);
}

void TestMemTable::disabledControlsGiveOneReset()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    QSignalSpy resets(&table, &TMemTable::tableReset);
    QSignalSpy aboutToReset(&table, &TMemTable::aboutToReset);
    QSignalSpy inserts(&table, &TMemTable::rowInserted);
    QSignalSpy values(&table, &TMemTable::valueChanged);
    QSignalSpy moves(&table, &TMemTable::currentRowChanged);
    {
        TControlsGuard outer(table);
        // The guard and this call make two levels. enableControls at 1341 drops only one, so no
        // reset is sent yet.
        table.disableControls();
        fill(table, {u"a"_s, u"b"_s});
        table.clear();
        fill(table, {u"c"_s});
        table.enableControls();
        QCOMPARE(resets.size(), 0);
    }
    table.enableControls(); // one too many: ignored
    // Ending the guard releases the last level. That gives one aboutToReset/tableReset pair and
    // one currentRowChanged, but no per-row insert or value signals for the batch.
    QCOMPARE(aboutToReset.size(), 1);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(inserts.size(), 0);
    QCOMPARE(values.size(), 0);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(table.rowCount(), 1);
}

void TestMemTable::appendRecordRefusalLeavesNoRow()
{
    TMemTable table;
    QVERIFY(table.setFieldDefs(lineFields()));
    fill(table, {u"a"_s});
    // 70000 is beyond the SmallInt range of changeflag. The message names the field, and the
    // half-built row is removed again.
    QVERIFY(!table.appendRecord({u"id"_s, 70000, u"b"_s}));
    QCOMPARE(table.lastError(), TTableError::InvalidValue);
    QVERIFY(table.errorString().contains(u"changeflag"_s));
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.state(), TTableState::Browse);

    table.setBeforePost([](TMemTable &) { return false; });
    // appendRecord posts through beforePost. When the hook refuses, the row is removed as well.
    QVERIFY(!table.appendRecord({u"id"_s, 1, u"b"_s}));
    QCOMPARE(table.lastError(), TTableError::RefusedByHook);
    QCOMPARE(table.rowCount(), 1);
}

// Runs the slots under a QCoreApplication. The .moc include below is needed for the Q_OBJECT class
// declared in this .cpp.
QTEST_GUILESS_MAIN(TestMemTable)
#include "tst_memtable.moc"
