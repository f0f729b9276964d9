// Amounts in Chinese capitals, with units and as bare digits.
#include "common/capitals.h"

#include <QTest>
#include <limits>

class TestCapitals : public QObject
{
    Q_OBJECT

private slots:
    void withUnits_data();
    void withUnits();
    void digits_data();
    void digits();
};

void TestCapitals::withUnits_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    // Each row is named by the given text and carries the amount with its expected capitals,
    // converted from a UTF-16 literal.
    const auto row = [](const char *name, double amount, const char16_t *text) {
        QTest::newRow(name) << amount << QString::fromUtf16(text);
    };
    // the reference table
    row("0", 0, u"");
    // An amount of 0.005 gives the same empty text as zero: no cent is written for it.
    row("0.005", 0.005, u"");
    // A negative amount too small to show a cent still keeps the 负 sign, unlike negative zero
    // further down.
    row("-0.001", -0.001, u"负");
    row("1", 1, u"壹元整");
    row("10", 10, u"壹拾元整");
    row("10.5", 10.5, u"壹拾元伍角");
    row("101", 101, u"壹佰零壹元整");
    row("1010", 1010, u"壹仟零壹拾元整");
    // A skipped place within a group is written as a single 零, and a zero 角 before a non-zero 分
    // also gets 零, as in 3.07.
    row("1003.04", 1003.04, u"壹仟零叁元零肆分");
    row("3.07", 3.07, u"叁元零柒分");
    row("20.02", 20.02, u"贰拾元零贰分");
    row("600.8", 600.8, u"陆佰元捌角");
    row("10000", 10000, u"壹万元整");
    row("40000.6", 40000.6, u"肆万元陆角");
    row("100100", 100100, u"壹拾万零壹佰元整");
    row("300020001.5", 300020001.5, u"叁亿零贰万零壹元伍角");
    row("-12.3", -12.3, u"负壹拾贰元叁角");
    row("987654321098.76", 987654321098.76,
        u"玖仟捌佰柒拾陆亿伍仟肆佰叁拾贰万壹仟零玖拾捌元柒角陆分");
    row("999999999999.99", 999999999999.99,
        u"玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
    // Ten to the twelfth needs a place above 仟亿, so the text is empty.
    row("1000000000000", 1000000000000, u"");
    // below one yuan: from the first non-zero unit
    row("0.5", 0.5, u"伍角");
    row("0.05", 0.05, u"伍分");
    row("0.01", 0.01, u"壹分");
    row("0.99", 0.99, u"玖角玖分");
    row("-0.5", -0.5, u"负伍角");
    // Rounding to cents comes before the units are chosen, so 0.999 becomes 1.00 and reads as
    // whole yuan.
    row("0.999 rounds to one yuan", 0.999, u"壹元整");
    // an empty 万 group under a 亿 digit
    row("100000000", 100000000, u"壹亿元整");
    row("100000001", 100000001, u"壹亿零壹元整");
    row("100001000", 100001000, u"壹亿零壹仟元整");
    row("100000000.5", 100000000.5, u"壹亿元伍角");
    row("1000000000", 1000000000, u"壹拾亿元整");
    row("100010000", 100010000, u"壹亿零壹万元整");
    // values no bill should hold
    row("NaN", std::numeric_limits<double>::quiet_NaN(), u"");
    row("infinity", std::numeric_limits<double>::infinity(), u"");
    row("minus infinity", -std::numeric_limits<double>::infinity(), u"");
    // Beyond the range, a negative amount yields only its sign, while a positive one yields
    // nothing.
    row("negative beyond range", -1e300, u"负");
    row("largest double", std::numeric_limits<double>::max(), u"");
    row("negative zero", -0.0, u"");
}

void TestCapitals::withUnits()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(AmountToCapitals(amount), text);
}

void TestCapitals::digits_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    const auto row = [](const char *name, double amount, const char16_t *text) {
        QTest::newRow(name) << amount << QString::fromUtf16(text);
    };
    // Digits mode writes each digit, including two decimal places, with no units: 1234.5 is read
    // as 1234.50.
    row("1234.5", 1234.5, u"壹贰叁肆伍零");
    // Zero is a single 零, while 1 keeps its two decimal zeros.
    row("0", 0, u"零");
    row("-12.3", -12.3, u"负壹贰叁零");
    row("1", 1, u"壹零零");
    row("half cent to even, down", 0.125, u"壹贰");
    row("half cent to even, up", 0.375, u"叁捌");
    // Ten to the thirteenth is still written digit by digit, though it is past the units range;
    // ten to the sixteenth is refused.
    row("beyond the units range", 1e13, u"壹零零零零零零零零零零零零零零零");
    row("10^16 refused", 1e16, u"");
    row("NaN", std::numeric_limits<double>::quiet_NaN(), u"");
    row("minus infinity", -std::numeric_limits<double>::infinity(), u"");
}

void TestCapitals::digits()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(AmountToCapitalDigits(amount), text);
}

QTEST_GUILESS_MAIN(TestCapitals)
#include "tst_capitals.moc"
