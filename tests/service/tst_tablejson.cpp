// Rows as JSON: the typed converter (savetable, upload, downloads, lists) and the text
// converter (unit row, login rows).
#include "common/memtable.h"
#include "service/tablejson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds one field definition; size 0 is the default, used for kinds that take no length.
TFieldDef field(const QString &name, TFieldKind kind = TFieldKind::Text, int size = 0)
{
    TFieldDef def;
    def.name = name;
    def.kind = kind;
    def.size = size;
    return def;
}

// Nine fields covering eight kinds (Text appears twice), in the order that appendRecord value
// lists follow.
QList<TFieldDef> goodsFields()
{
    return {
        field(u"id"_s, TFieldKind::Text, 36),         field(u"changeflag"_s, TFieldKind::SmallInt),
        field(u"updatetime"_s, TFieldKind::LargeInt), field(u"createdate"_s, TFieldKind::DateTime),
        field(u"goodsname"_s, TFieldKind::Text, 50),  field(u"goodsnote"_s, TFieldKind::Memo),
        field(u"goodspriceout"_s, TFieldKind::Float), field(u"active"_s, TFieldKind::Boolean),
        field(u"imagename"_s, TFieldKind::Blob)};
}

// On a parse error this only warns and still returns doc.array(), which is empty for an invalid
// document, so the test fails later on its own comparison.
QJsonArray parseArray(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << error.errorString() << text;
    return doc.array();
}

} // namespace

class TestTableJson : public QObject
{
    Q_OBJECT

private slots:
    void typedRowForms();
    void skipEmptyLeavesOutEmptyTexts();
    void blobOf100BytesIsMimeBase64();
    void tableTextAndDataText();
    void readerReplacesRowsWithHooksDetached();
    void readerConvertsMembers();
    void readerRoundTripsWriterOutput();
    void readerIgnoresNonArray();
    void textWriterEscapes();
    void textReaderKeepsValuesWhole();
    void textReaderDefinesFieldsFromFirstRow();
    void textReaderEmptyArray();
};

// With skipEmpty false, numbers and booleans are written bare, the date time as "yyyy-MM-dd
// HH:mm:ss", and quotes inside text are escaped; null cells such as goodsnote and imagename
// produce no member.
void TestTableJson::typedRowForms()
{
    TMemTable goods;
    QVERIFY(goods.setFieldDefs(goodsFields()));
    QVERIFY(goods.appendRecord({u"A1"_s, 0, Q_INT64_C(500),
                                QDateTime(QDate(2026, 12, 13), QTime(8, 5, 9)), u"螺丝\"M6\""_s,
                                QVariant(), QVariant(), true, QVariant()}));
    QVERIFY(goods.appendRecord(
        {u"B2"_s, 1, 0, QVariant(), u""_s, QVariant(), 12.5, false, QVariant()}));
    // the price of the first row is null: no member at all; an empty text is still sent
    QCOMPARE(TTableJSon::RowsToArray(goods, false),
             QByteArray("[{\"id\":\"A1\",\"changeflag\":0,\"updatetime\":500,\"createdate\":\"2026-"
                        "12-13 08:05:09\","
                        "\"goodsname\":\"螺丝\\\"M6\\\"\",\"active\":true},"
                        "{\"id\":\"B2\",\"changeflag\":1,\"updatetime\":0,\"goodsname\":\"\","
                        "\"goodspriceout\":12.5,\"active\":false}]"));
    QCOMPARE(goods.currentRow(), 1); // only read: the last appended row stays current
}

// With skipEmpty true, the empty goodsname and goodsnote drop out as well, leaving only id,
// changeflag, updatetime and the price.
void TestTableJson::skipEmptyLeavesOutEmptyTexts()
{
    TMemTable goods;
    QVERIFY(goods.setFieldDefs(goodsFields()));
    // Only seven values are given, so active and imagename are null; 0.1 + 0.2 must be written as
    // 0.3, not with its binary noise.
    QVERIFY(goods.appendRecord({u"B2"_s, 2, 0, QVariant(), u""_s, u""_s, 0.1 + 0.2}));
    QCOMPARE(
        TTableJSon::RowsToArray(goods, true),
        QByteArray("[{\"id\":\"B2\",\"changeflag\":2,\"updatetime\":0,\"goodspriceout\":0.3}]"));
}

// Base64 of 100 bytes is 34 groups × 4 = 136 characters, split after 76 by one CR LF for 138 in
// all; 57 bytes give exactly 76 characters and get no break.
void TestTableJson::blobOf100BytesIsMimeBase64()
{
    QByteArray bytes;
    for (int i = 0; i < 100; ++i)
        bytes.append(char(i * 7));
    const QByteArray mime = TTableJSon::MimeBase64(bytes);
    QCOMPARE(mime.size(), 136 + 2);
    QCOMPARE(mime.indexOf("\r\n"), 76);
    QCOMPARE(mime.count("\r\n"), 1);
    QCOMPARE(mime.left(76) + mime.mid(78), bytes.toBase64());
    QCOMPARE(TTableJSon::MimeBase64(QByteArray(57, 'x')).size(), 76); // exactly one line: no break

    TMemTable images;
    QVERIFY(images.setFieldDefs({field(u"keyname"_s), field(u"imagename"_s, TFieldKind::Blob)}));
    QVERIFY(images.appendRecord({u"sj1"_s, bytes}));
    // The blob is written as MIME Base64 inside the JSON string, and ArrayToRows must decode it
    // back to the same 100 bytes despite the break.
    const QByteArray json = TTableJSon::RowsToArray(images, true);
    // in the JSON string the break is written \r\n (and each slash of the Base64 as \/)
    QByteArray written = mime.left(76) + "\\r\\n" + mime.mid(78);
    QVERIFY(json.contains(written.replace("/", "\\/")));

    TMemTable back;
    QVERIFY(back.setFieldDefs(images.fieldDefs()));
    QVERIFY(TTableJSon::ArrayToRows(parseArray(json), back));
    QCOMPARE(back.value(u"imagename").toByteArray(), bytes);
}

// RowsToTableText puts the rows under "data" with the table name after them, keeping the empty
// cfgtext because skipEmpty is false.
void TestTableJson::tableTextAndDataText()
{
    TMemTable rows;
    QVERIFY(rows.setFieldDefs({field(u"id"_s), field(u"cfgtext"_s, TFieldKind::Text)}));
    QVERIFY(rows.appendRecord({u"X"_s, u""_s}));
    QCOMPARE(TTableJSon::RowsToTableText(rows, u"syscfg"_s, false),
             QByteArray("{\"data\":[{\"id\":\"X\",\"cfgtext\":\"\"}],\"table\":\"syscfg\"}"));
    // a row still being edited is written as the table shows it, and the table is left as it was
    QVERIFY(rows.append());
    QVERIFY(rows.setValue(u"id", u"Y"_s));
    // QueryRowsToDataText leaves out X's empty cfgtext and Y's unset one, so it drops empty values
    // the way skipEmpty true does.
    QCOMPARE(TTableJSon::QueryRowsToDataText(rows),
             QByteArray("{\"data\":[{\"id\":\"X\"},{\"id\":\"Y\"}]}"));
    QVERIFY(rows.isEditing());
    QCOMPARE(rows.rowCount(), 2);
}

// All five hooks add to hookRuns, so any hook call during the fill would push the count past the
// single final move to the first row.
void TestTableJson::readerReplacesRowsWithHooksDetached()
{
    TMemTable list;
    QVERIFY(list.setFieldDefs(goodsFields()));
    QVERIFY(list.appendRecord({u"OLD"_s}));
    int hookRuns = 0;
    list.setAfterScroll([&](TMemTable &) { ++hookRuns; });
    list.setBeforeInsert([&](TMemTable &) {
        ++hookRuns;
        return true;
    });
    list.setAfterInsert([&](TMemTable &) { ++hookRuns; });
    list.setBeforePost([&](TMemTable &) {
        ++hookRuns;
        return true;
    });
    list.setAfterPost([&](TMemTable &) { ++hookRuns; });
    const QJsonArray data = parseArray(R"([{"id":"A"},{"id":"B"},{"id":"C"}])");
    QVERIFY(TTableJSon::ArrayToRows(data, list));
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.currentRow(), 0);
    QCOMPARE(list.text(u"id"), u"A"_s);
    // only the final move to the first row may tell the page; nothing ran during the fill
    QVERIFY(hookRuns <= 1);
    // the hooks are attached again afterwards
    hookRuns = 0;
    // Moving to the second row must call exactly one hook, which shows the hooks were attached
    // again.
    QVERIFY(list.next());
    QCOMPARE(hookRuns, 1);
}

// Member names match fields without regard to case, numbers sent as text are converted to the
// field's kind, JSON null stays null, 1 reads as true for a Boolean, and members with no field are
// ignored.
void TestTableJson::readerConvertsMembers()
{
    TMemTable goods;
    QVERIFY(goods.setFieldDefs(goodsFields()));
    const QJsonArray data = parseArray(
        R"([{"ID":"A1","ChangeFlag":"3","updatetime":"1700000000123","createdate":"2026-12-13 08:05:09",)"
        R"("goodsname":null,"goodsnote":"5ZWG5ZOB\r\n5aSH5rOo","goodspriceout":"9.75","active":1,"unknown":"x"},)"
        R"("not an object",{"updatetime":"abc","goodspriceout":3}])");
    QVERIFY(TTableJSon::ArrayToRows(data, goods));
    QCOMPARE(goods.rowCount(), 3);
    QCOMPARE(goods.text(u"id"), u"A1"_s);
    QCOMPARE(goods.value(u"changeflag").toInt(), 3);
    // The value needs more than 32 bits, so the LargeInt field must keep it whole.
    QCOMPARE(goods.value(u"updatetime").toLongLong(), Q_INT64_C(1700000000123));
    QCOMPARE(goods.value(u"createdate").toDateTime(),
             QDateTime(QDate(2026, 12, 13), QTime(8, 5, 9)));
    QVERIFY(goods.isNull(u"goodsname"));
    QCOMPARE(goods.text(u"goodsnote"), u"商品备注"_s);
    QCOMPARE(goods.value(u"goodspriceout").toDouble(), 9.75);
    QCOMPARE(goods.value(u"active").toBool(), true);
    QVERIFY(goods.next());
    QVERIFY(goods.isNull(u"id")); // the element that is no object gives an empty row
    QVERIFY(goods.next());
    QCOMPARE(goods.value(u"updatetime").toLongLong(), 0); // a text that is no number reads 0
    QCOMPARE(goods.value(u"goodspriceout").toDouble(), 3.0);
}

// Writer output read back must give equal values for every kind: JSON-special characters in text,
// CR LF in a memo, a 13-digit large integer, a float and a blob holding a zero byte.
void TestTableJson::readerRoundTripsWriterOutput()
{
    TMemTable goods;
    QVERIFY(goods.setFieldDefs(goodsFields()));
    QVERIFY(goods.appendRecord({u"A1"_s, 2, Q_INT64_C(9007199254740),
                                QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), u"名,称/\\\"[x]{y}"_s,
                                u"多行\r\n备注"_s, 1234.5678, false, QByteArray("\0\1\2", 3)}));
    TMemTable back;
    QVERIFY(back.setFieldDefs(goodsFields()));
    QVERIFY(TTableJSon::ArrayToRows(parseArray(TTableJSon::RowsToArray(goods, false)), back));
    QCOMPARE(back.rowValues(0), goods.rowValues(0));
}

// Anything other than an array returns false and leaves the existing row in place.
void TestTableJson::readerIgnoresNonArray()
{
    TMemTable goods;
    QVERIFY(goods.setFieldDefs(goodsFields()));
    QVERIFY(goods.appendRecord({u"KEEP"_s}));
    QVERIFY(!TTableJSon::ArrayToRows(QJsonObject{{u"id"_s, u"X"_s}}, goods));
    QVERIFY(!TTableJSon::ArrayToRows(QJsonValue(), goods));
    QCOMPARE(goods.rowCount(), 1);
    QCOMPARE(goods.text(0, 0), u"KEEP"_s);
}

// RowsToTextArray writes each value as a JSON string, even the Integer qq, escaping backslash,
// quote, slash as \/ and tab as \t; a table with no rows gives [].
void TestTableJson::textWriterEscapes()
{
    TMemTable unit;
    QVERIFY(unit.setFieldDefs(
        {field(u"unitname"_s), field(u"tel"_s), field(u"qq"_s, TFieldKind::Integer)}));
    QVERIFY(unit.appendRecord({u"\\\""_s, u"a/b\tc"_s, 12345}));
    QCOMPARE(TJSONDB::RowsToTextArray(unit),
             QByteArray("[{\"unitname\":\"\\\\\\\"\",\"tel\":\"a\\/b\\tc\",\"qq\":\"12345\"}]"));
    TMemTable empty;
    QVERIFY(empty.setFieldDefs({field(u"x"_s)}));
    QCOMPARE(TJSONDB::RowsToTextArray(empty), QByteArray("[]"));
}

// Member names match without regard to case, commas, brackets and quotes stay inside the value, \/
// reads as /, tel has no field and is dropped, and email with no member stays empty.
void TestTableJson::textReaderKeepsValuesWhole()
{
    TMemTable unit;
    QVERIFY(unit.setFieldDefs({field(u"unitname"_s, TFieldKind::Text, 100),
                               field(u"welmsg"_s, TFieldKind::Text, 100),
                               field(u"email"_s, TFieldKind::Text, 100)}));
    const QJsonArray data = parseArray(
        R"([{"UnitName":"布伦维克,五金[总店]","welmsg":"见 http:\/\/x.cn \"欢迎\"","tel":"1"}])");
    QVERIFY(TJSONDB::TextArrayToRows(data, unit));
    QCOMPARE(unit.rowCount(), 1);
    QCOMPARE(unit.text(u"unitname"), u"布伦维克,五金[总店]"_s);
    QCOMPARE(unit.text(u"welmsg"), u"见 http://x.cn \"欢迎\""_s);
    QVERIFY(unit.text(u"email").isEmpty());
}

// With no fields defined, the reader takes them from the first object only, all as Text; email
// appears only in the second row and adds no field, so there are three, and the number 2 is stored
// as the text "2".
void TestTableJson::textReaderDefinesFieldsFromFirstRow()
{
    TMemTable unit;
    const QJsonArray data =
        parseArray(R"([{"unitname":"A","tel":"1","qq":2},{"unitname":"B","email":"e"}])");
    QVERIFY(TJSONDB::TextArrayToRows(data, unit));
    QCOMPARE(unit.fieldCount(), 3);
    QCOMPARE(unit.fieldDef(unit.fieldIndex(u"qq")).kind, TFieldKind::Text);
    QCOMPARE(unit.rowCount(), 2);
    QCOMPARE(unit.text(0, unit.fieldIndex(u"qq")), u"2"_s);
    QCOMPARE(unit.text(1, unit.fieldIndex(u"unitname")), u"B"_s);
}

// An empty array still succeeds, defining no fields and adding no rows.
void TestTableJson::textReaderEmptyArray()
{
    TMemTable unit;
    QVERIFY(TJSONDB::TextArrayToRows(QJsonArray(), unit));
    QCOMPARE(unit.fieldCount(), 0);
    QCOMPARE(unit.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestTableJson)
#include "tst_tablejson.moc"
