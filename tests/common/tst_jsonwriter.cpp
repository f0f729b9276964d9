// The JSON writer of request bodies.
#include "common/jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>
#include <limits>

using Charset = TJsonWriter::Charset;
using Steps = std::function<void(TJsonWriter &)>;
// Registering both types lets the QTest data columns and QFETCH carry the charset and the call
// sequences as values.
Q_DECLARE_METATYPE(Charset)
Q_DECLARE_METATYPE(Steps)

class TestJsonWriter : public QObject
{
    Q_OBJECT

private slots:
    void memberListBody();
    void rowTableBody();
    void escaping_data();
    void escaping();
    void everyCharacterReadsBack_data();
    void everyCharacterReadsBack();
    void numbers_data();
    void numbers();
    void misuseIsReportedNotWritten_data();
    void misuseIsReportedNotWritten();
};

// The login body: members in order, empty texts kept in their places, the size a number.
void TestJsonWriter::memberListBody()
{
    // The default-constructed writer writes non-ASCII text as raw UTF-8 bytes. Output is compact,
    // with no spaces. A null QString at 318 is written as "", the same as the empty text at 316.
    TJsonWriter body;
    body.beginObject();
    body.key(u"unitid").string(u"100");
    body.key(u"username").string(u"管理员");
    body.key(u"userpwd").string(u"a\"b");
    body.key(u"dbid").string(u"");
    body.key(u"softver").string(u"1.0.3");
    body.key(u"runtimes").string(QString());
    body.key(u"filesize").integer(2449408);
    body.endObject();
    QVERIFY(body.isComplete());
    QCOMPARE(body.text(),
             QByteArray(R"({"unitid":"100","username":"管理员","userpwd":"a\"b","dbid":"",)"
                        R"("softver":"1.0.3","runtimes":"","filesize":2449408})"));
}

// Nested objects, arrays of objects, empty containers and pre-written JSON values.
void TestJsonWriter::rowTableBody()
{
    TJsonWriter body;
    // Each call returns the writer, so calls chain. Commas between sibling values and between
    // members are expected to be inserted by the writer, not by the caller.
    body.beginObject().key(u"data").beginArray();
    body.beginObject()
        .key(u"id")
        .string(u"5")
        .key(u"price")
        .number(12.5)
        .key(u"stop")
        .boolean(false)
        .endObject();
    body.beginObject().key(u"memo").null().key(u"tags").beginArray().endArray().endObject();
    body.beginObject().endObject();
    body.endArray();
    body.key(u"table").string(u"goodsinfo");
    // Pre-written JSON is inserted with its leading and trailing whitespace, including the
    // newline, dropped.
    body.key(u"where").raw(" {\"id\":\"5\"} \n");
    // An empty raw value is written as null, so the member still has a valid value.
    body.key(u"page").raw("");
    body.endObject();
    QVERIFY(body.isComplete());
    QCOMPARE(
        body.text(),
        QByteArray(R"({"data":[{"id":"5","price":12.5,"stop":false},{"memo":null,"tags":[]},{}],)"
                   R"("table":"goodsinfo","where":{"id":"5"},"page":null})"));
    // Besides the exact bytes, the body must also parse as JSON.
    QVERIFY(!QJsonDocument::fromJson(body.text()).isNull());
}

void TestJsonWriter::escaping_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<Charset>("charset");
    QTest::addColumn<QByteArray>("written");
    // Adds a row for each charset with the same expected bytes, since these values hold only ASCII
    // characters.
    const auto both = [](const char *name, const QString &value, const QByteArray &written) {
        QTest::addRow("%s, utf-8", name) << value << Charset::Utf8 << written;
        QTest::addRow("%s, ascii", name) << value << Charset::Ascii << written;
    };
    both("quote", QStringLiteral("a\"b"), QByteArray(R"("a\"b")"));
    both("backslash then quote", QStringLiteral("\\\""), QByteArray(R"("\\\"")"));
    // The forward slash is escaped as \/ even though JSON does not require it.
    both("slash", QStringLiteral("http://x/y"), QByteArray(R"("http:\/\/x\/y")"));
    both("short escapes", QStringLiteral("\b\t\n\f\r"), QByteArray(R"("\b\t\n\f\r")"));
    both("other controls", QString(QChar(0)) + QChar(1) + QChar(0x1F),
         QByteArray(R"("\u0000\u0001\u001F")"));
    both("plain ascii", QStringLiteral("Ab 1~"), QByteArray(R"("Ab 1~")"));
    both("empty", QString(), QByteArray(R"("")"));

    QTest::newRow("chinese, utf-8")
        << QStringLiteral("单位") << Charset::Utf8 << QByteArray("\"单位\"");
    QTest::newRow("chinese, ascii")
        << QStringLiteral("单位") << Charset::Ascii << QByteArray(R"("\u5355\u4F4D")");
    QTest::newRow("latin-1, ascii")
        << QStringLiteral("é") << Charset::Ascii << QByteArray(R"("\u00E9")");
    // DEL is written raw in UTF-8 but escaped in ASCII, because the ASCII form keeps only 0x20 to
    // 0x7E.
    QTest::newRow("delete, utf-8")
        << QStringLiteral("\x7f") << Charset::Utf8 << QByteArray("\"\x7f\"");
    QTest::newRow("delete, ascii")
        << QStringLiteral("\x7f") << Charset::Ascii << QByteArray(R"("\u007F")");
    QTest::newRow("beyond BMP, utf-8")
        << QStringLiteral("😀") << Charset::Utf8 << QByteArray("\"\xF0\x9F\x98\x80\"");
    QTest::newRow("beyond BMP, ascii")
        << QStringLiteral("😀") << Charset::Ascii << QByteArray(R"("\uD83D\uDE00")");
    const QString lone = QString(QChar(0xD83D)) + QLatin1Char('x') + QChar(0xDE00);
    QTest::newRow("lone surrogates, utf-8")
        << lone << Charset::Utf8 << QByteArray("\"\xEF\xBF\xBDx\xEF\xBF\xBD\"");
    QTest::newRow("lone surrogates, ascii")
        << lone << Charset::Ascii << QByteArray(R"("\uFFFDx\uFFFD")");
}

void TestJsonWriter::escaping()
{
    QFETCH(QString, value);
    QFETCH(Charset, charset);
    QFETCH(QByteArray, written);
    // quoted is static and its result includes the surrounding quotes.
    QCOMPARE(TJsonWriter::quoted(value, charset), written);

    // keys follow the same rules
    TJsonWriter object(charset);
    // A key is quoted like a string value, so the object text is that quoted form, a colon and the
    // value.
    object.beginObject().key(value).integer(1).endObject();
    QCOMPARE(object.text(), '{' + written + ":1}");
}

void TestJsonWriter::everyCharacterReadsBack_data()
{
    QTest::addColumn<Charset>("charset");
    QTest::newRow("utf-8") << Charset::Utf8;
    QTest::newRow("ascii") << Charset::Ascii;
}

// Whatever the text, a JSON parser reads back exactly what was written.
void TestJsonWriter::everyCharacterReadsBack()
{
    QFETCH(Charset, charset);
    QString all;
    // Covers every code unit below 0x800, so controls, ASCII and the two-byte UTF-8 range all go
    // through the escaper.
    for (char16_t c = 0; c < 0x800; ++c)
        all.append(QChar(c));
    // Adds characters above that range, including ones outside the BMP that need surrogate pairs.
    all += QStringLiteral("库存￿😀𠀀");
    TJsonWriter body(charset);
    body.beginArray().string(all).endArray();
    QVERIFY(body.isComplete());
    if (charset == Charset::Ascii) {
        // In ASCII mode every byte must be printable ASCII, so all other characters have to come
        // out escaped.
        for (const char byte : body.text())
            QVERIFY(byte >= 0x20 && byte < 0x7F);
    }
    QJsonParseError error;
    const QJsonDocument read = QJsonDocument::fromJson(body.text(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The parsed string must equal the input exactly, so no character may be lost or replaced.
    QCOMPARE(read.array().at(0).toString(), all);
}

void TestJsonWriter::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("written");
    // 0.1 + 0.2 is 0.30000000000000004 as a double; with at most 15 significant digits it is
    // written "0.3". The 15-digit row rounds 1234567890123.456 to ...3.46.
    QTest::newRow("binary noise") << 0.1 + 0.2 << QByteArray("0.3");
    QTest::newRow("whole") << 12.0 << QByteArray("12");
    // Negative zero is written as "0", without a sign.
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("money") << -1234.56 << QByteArray("-1234.56");
    QTest::newRow("15 significant digits") << 1234567890123.456 << QByteArray("1234567890123.46");
    QTest::newRow("large") << 1e20 << QByteArray("1e+20");
    QTest::newRow("tiny") << 1e-7 << QByteArray("1e-07");
    // JSON has no NaN or infinity, so each of these is written as null.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QByteArray("null");
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << QByteArray("null");
    QTest::newRow("minus infinity")
        << -std::numeric_limits<double>::infinity() << QByteArray("null");
}

void TestJsonWriter::numbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, written);
    TJsonWriter array;
    // The most negative qint64 follows each double; its magnitude has no positive qint64, and it
    // must still come out in full.
    array.beginArray().number(value).integer(std::numeric_limits<qint64>::min()).endArray();
    QCOMPARE(array.text(), '[' + written + ",-9223372036854775808]");
    QVERIFY(!QJsonDocument::fromJson(array.text()).isNull());
}

void TestJsonWriter::misuseIsReportedNotWritten_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QByteArray>("written");
    // Each row is a wrong call sequence together with the bytes written before the first wrong
    // call.
    QTest::newRow("value without key")
        << Steps([](TJsonWriter &w) { w.beginObject().string(u"x").endObject(); })
        << QByteArray("{");
    QTest::newRow("key in array") << Steps([](TJsonWriter &w) {
        w.beginArray().key(u"k").endArray();
    }) << QByteArray("[");
    // The second key is refused while the first key still waits for its value.
    QTest::newRow("two keys") << Steps([](TJsonWriter &w) { w.beginObject().key(u"a").key(u"b"); })
                              << QByteArray(R"({"a":)");
    QTest::newRow("close a key left open")
        << Steps([](TJsonWriter &w) { w.beginObject().key(u"a").endObject(); })
        << QByteArray(R"({"a":)");
    QTest::newRow("wrong bracket")
        << Steps([](TJsonWriter &w) { w.beginObject().endArray(); }) << QByteArray("{");
    // With nothing open, there is nothing to close, so nothing is written.
    QTest::newRow("close nothing") << Steps([](TJsonWriter &w) { w.endObject(); }) << QByteArray();
    QTest::newRow("key at top level") << Steps([](TJsonWriter &w) { w.key(u"a"); }) << QByteArray();
    // Once one top-level value is complete, another top-level value is refused.
    QTest::newRow("second top-level value")
        << Steps([](TJsonWriter &w) { w.beginObject().endObject().beginObject(); })
        << QByteArray("{}");
}

void TestJsonWriter::misuseIsReportedNotWritten()
{
    QFETCH(Steps, steps);
    QFETCH(QByteArray, written);
    TJsonWriter writer;
    steps(writer);
    QVERIFY(writer.hasError());
    QVERIFY(!writer.isComplete());
    // After the first error, all later calls are ignored, even ones that would otherwise be valid.
    writer.endObject().endArray().integer(1); // everything after the error is ignored
    QCOMPARE(writer.text(), written);
}

QTEST_GUILESS_MAIN(TestJsonWriter)
#include "tst_jsonwriter.moc"
