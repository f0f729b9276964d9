// Row ids, clean search text and the defaulting conversions.
#include "common/cleaninput.h"
#include "common/conversions.h"
#include "common/rowid.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Builds a variant that carries a type but was given no value. It is distinct from QVariant(), and
// the VarToStrDef rows treat the two differently.
QVariant nullOf(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

} // namespace

class TestSmallRoutines : public QObject
{
    Q_OBJECT

private slots:
    void rowIdsAreDistinctHexKeys();
    void cleanInput_data();
    void cleanInput();
    void varToIntDef_data();
    void varToIntDef();
    void varToFloatDef_data();
    void varToFloatDef();
    void varToStrDef_data();
    void varToStrDef();
    void randomNumberTextStaysInRange();
    void floatToText_data();
    void floatToText();
};

// Generates 2000 ids. Each must be 32 uppercase hex digits, and the set ending with 2000 entries
// shows that none of them repeats.
void TestSmallRoutines::rowIdsAreDistinctHexKeys()
{
    static const QRegularExpression shape(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString id = NewRowId();
        QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        seen.insert(id);
    }
    QCOMPARE(seen.size(), 2000);
}

void TestSmallRoutines::cleanInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");
    // The five removed characters are the apostrophe, backslash, space, semicolon and percent.
    // Inner spaces go as well, so "  a'b\c d;e%f  " becomes "abcdef".
    QTest::newRow("all five removed, blanks around")
        << QStringLiteral("  a'b\\c d;e%f  ") << QStringLiteral("abcdef");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only removable characters") << QStringLiteral(" ' \\ ; % ") << QString();
    // Tabs and line breaks are trimmed only at the ends. The next row shows that a tab inside the
    // text survives.
    QTest::newRow("tabs and line breaks at the ends")
        << QStringLiteral("\t\r\n商品\n") << QStringLiteral("商品");
    QTest::newRow("tab inside is kept") << QStringLiteral("a\tb") << QStringLiteral("a\tb");
    // Dropping the apostrophe, the spaces and the semicolon turns "x' or 1=1; --" into "xor1=1--".
    QTest::newRow("injection attempt")
        << QStringLiteral("x' or 1=1; --") << QStringLiteral("xor1=1--");
    // Only the ASCII forms are removed. The full-width apostrophe and the ideographic space stay.
    QTest::newRow("full-width quote and space kept")
        << QStringLiteral("＇a　b") << QStringLiteral("＇a　b");
    QTest::newRow("double quote and underscore kept")
        << QStringLiteral("\"a_b\"") << QStringLiteral("\"a_b\"");
}

void TestSmallRoutines::cleanInput()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    QCOMPARE(CleanInput(text), cleaned);
}

// Every failed conversion falls back to 7. A text that is only partly numeric, like "12x", gives 7
// and not 12.
void TestSmallRoutines::varToIntDef_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("result");
    QTest::newRow("12x") << QVariant(QStringLiteral("12x")) << 7;
    QTest::newRow("null") << nullOf(QMetaType::Int) << 7;
    QTest::newRow("null text") << nullOf(QMetaType::QString) << 7;
    QTest::newRow("unassigned") << QVariant() << 7;
    QTest::newRow("42") << QVariant(42) << 42;
    QTest::newRow("text 42 with blanks") << QVariant(QStringLiteral(" 42 ")) << 42;
    QTest::newRow("negative text") << QVariant(QStringLiteral("-15")) << -15;
    QTest::newRow("empty text") << QVariant(QString()) << 7;
    // A double converts only when it is whole: 3.0 gives 3, but 3.5 is not rounded and gives 7.
    QTest::newRow("whole double") << QVariant(3.0) << 3;
    QTest::newRow("fraction") << QVariant(3.5) << 7;
    // 2^40 does not fit in an int, so the default comes back rather than a truncated value.
    QTest::newRow("beyond 32 bits") << QVariant(qint64(1) << 40) << 7;
    QTest::newRow("hex text is not decimal") << QVariant(QStringLiteral("0x10")) << 7;
    // A boolean is not taken as 1. Bytes, on the other hand, are parsed like text, so "81" gives
    // 81.
    QTest::newRow("boolean") << QVariant(true) << 7;
    QTest::newRow("bytes") << QVariant(QByteArray("81")) << 81;
}

void TestSmallRoutines::varToIntDef()
{
    QFETCH(QVariant, value);
    QFETCH(int, result);
    QCOMPARE(VarToIntDef(value, 7), result);
}

void TestSmallRoutines::varToFloatDef_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("result");
    QTest::newRow("empty text") << QVariant(QString()) << 0.0;
    QTest::newRow("null") << nullOf(QMetaType::Double) << 0.0;
    QTest::newRow("unassigned") << QVariant() << 0.0;
    QTest::newRow("decimal text") << QVariant(QStringLiteral("12.75")) << 12.75;
    QTest::newRow("exponent") << QVariant(QStringLiteral("1e3")) << 1000.0;
    QTest::newRow("integer") << QVariant(5) << 5.0;
    QTest::newRow("double") << QVariant(-0.25) << -0.25;
    // No locale decimal comma is accepted, so "1,5" falls back to the default 0.
    QTest::newRow("comma is no decimal point") << QVariant(QStringLiteral("1,5")) << 0.0;
    QTest::newRow("letters") << QVariant(QStringLiteral("abc")) << 0.0;
    // NaN and infinity, whether given as text or as a value, fall back to the default, so every
    // result in these rows is finite.
    QTest::newRow("nan text") << QVariant(QStringLiteral("nan")) << 0.0;
    QTest::newRow("nan value") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 0.0;
    QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << 0.0;
}

void TestSmallRoutines::varToFloatDef()
{
    QFETCH(QVariant, value);
    QFETCH(double, result);
    QCOMPARE(VarToFloatDef(value, 0), result);
}

void TestSmallRoutines::varToStrDef_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("result");
    QTest::newRow("null") << nullOf(QMetaType::QString) << QStringLiteral("abc");
    QTest::newRow("null number") << nullOf(QMetaType::Double) << QStringLiteral("abc");
    // Only typed nulls take the default "abc". An unassigned QVariant and an empty string both
    // give an empty string.
    QTest::newRow("unassigned") << QVariant() << QString();
    QTest::newRow("empty text is no null") << QVariant(QString()) << QString();
    QTest::newRow("text") << QVariant(QStringLiteral("单位")) << QStringLiteral("单位");
    QTest::newRow("integer") << QVariant(-3) << QStringLiteral("-3");
    // 0.1 + 0.2 is 0.30000000000000004 in binary, and the trailing noise digit is dropped.
    QTest::newRow("double without noise") << QVariant(0.1 + 0.2) << QStringLiteral("0.3");
    QTest::newRow("whole double") << QVariant(12.0) << QStringLiteral("12");
    // Dates and date-times are written as yyyy-MM-dd, with HH:mm:ss added for a date-time.
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)))
                               << QStringLiteral("2024-03-05 07:08:09");
    QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << QStringLiteral("2024-03-05");
    QTest::newRow("boolean") << QVariant(true) << QStringLiteral("true");
}

void TestSmallRoutines::varToStrDef()
{
    QFETCH(QVariant, value);
    QFETCH(QString, result);
    QCOMPARE(VarToStrDef(value, QStringLiteral("abc")), result);
}

void TestSmallRoutines::randomNumberTextStaysInRange()
{
    // Both bounds start just outside the accepted range of 0 to 56599, so the first draw replaces
    // each of them.
    int highest = -1;
    int lowest = 56600;
    for (int i = 0; i < 20000; ++i) {
        bool ok = false;
        const int number = RandomNumberText().toInt(&ok);
        QVERIFY(ok);
        highest = std::max(highest, number);
        lowest = std::min(lowest, number);
    }
    QVERIFY(lowest >= 0);
    QVERIFY(highest <= 56599);
    QVERIFY(highest - lowest > 50000); // the draws really spread over the range
}

// The rows pin 15 significant digits. 123456789012.345 has exactly 15 and stays whole, while
// 1234567890123.456 has 16 and rounds to …123.46. Fifteen nines still print without an exponent,
// negative zero prints as "0", and 0.0001 stays in plain notation.
void TestSmallRoutines::floatToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("binary noise") << 0.1 + 0.2 << QStringLiteral("0.3");
    QTest::newRow("whole") << 100.0 << QStringLiteral("100");
    QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
    QTest::newRow("15 digits kept") << 123456789012.345 << QStringLiteral("123456789012.345");
    QTest::newRow("16th digit rounded") << 1234567890123.456 << QStringLiteral("1234567890123.46");
    QTest::newRow("money") << -1234.5 << QStringLiteral("-1234.5");
    QTest::newRow("largest without exponent")
        << 999999999999999.0 << QStringLiteral("999999999999999");
    QTest::newRow("small") << 0.0001 << QStringLiteral("0.0001");
}

void TestSmallRoutines::floatToText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FloatToText(value), text);
}

// The whole test runs without a GUI, since none of these routines needs widgets.
QTEST_GUILESS_MAIN(TestSmallRoutines)
#include "tst_smallroutines.moc"
