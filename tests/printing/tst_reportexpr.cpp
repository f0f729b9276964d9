// Expressions and display formats of report templates.
#include "billfixture.h"
#include "printing/billdatasets.h"
#include "printing/reportexpr.h"
#include "printing/reportformat.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The bill's datasets, page 2 of 3, and the bill functions.
class TFixtureContext : public TExprContext
{
public:
    // m_datasets is assigned in the body rather than the initializer list so that it is built from
    // the header and lines of m_bill, which is already constructed by then.
    TFixtureContext() : m_bill(TBillFixture::TwoLines()), m_functions(BillReportFunctions())
    {
        m_datasets = BillDatasets(*m_bill.header, *m_bill.lines);
    }
    std::optional<QVariant> fieldValue(const QString &dataset, const QString &field) const override
    {
        // Datasets are matched by exact name, first match wins; an unknown dataset falls through
        // to nullopt, the same result as an unknown field, which is why both rows in
        // errorsShowInPlace_data expect "未知字段".
        for (const TReportDataset &d : m_datasets) {
            if (d.name == dataset) {
                // A negative index means the dataset has no such field, whether asked by alias or
                // by hidden name (both "单号" and "reptype" resolve here).
                const int index = d.fieldFor(field);
                // Only row 0 is read, so every field of 商品 shows the first line of the bill, e.g.
                // its 金额 of 1234.56 behind the "cents of the line" row.
                return index < 0 ? std::nullopt : std::optional(d.table->value(0, index));
            }
        }
        return std::nullopt;
    }
    std::optional<QVariant> variable(const QString &name) const override
    {
        // Names compare case-insensitively, so [Page] and [page] both give 2; the values are
        // doubles, and the "page variables" row expects them printed as "2" and "3" without a
        // fraction.
        if (name.compare(u"page", Qt::CaseInsensitive) == 0)
            return 2.0;
        if (name.compare(u"totalpages", Qt::CaseInsensitive) == 0)
            return 3.0;
        // Any other name is reported by the expression code as "未知变量".
        return std::nullopt;
    }
    std::optional<QVariant> callFunction(const QString &name,
                                         const QVariantList &args) const override
    {
        // A null entry turns into nullopt, which the expression code reports as "未知函数 <name>".
        const TReportFunctions::Entry *entry = m_functions.find(name);
        return entry ? std::optional(entry->function(args)) : std::nullopt;
    }

private:
    TBillFixture m_bill;
    QList<TReportDataset> m_datasets;
    TReportFunctions m_functions;
};

} // namespace

class TestReportExpr : public QObject
{
    Q_OBJECT

private slots:
    void templateTexts_data();
    void templateTexts();
    void errorsShowInPlace_data();
    void errorsShowInPlace();
    void formats_data();
    void formats();
    void deepNestingIsRefused();
};

// Each row gives a template text, an optional display format for every bracketed value, and the
// exact expansion; none is a null QString, meaning no format.
void TestReportExpr::templateTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    const QString none;
    QTest::newRow("plain text") << u"合计(大写)"_s << none << u"合计(大写)"_s;
    QTest::newRow("field by alias") << u"No: [表.\"单号\"]"_s << none << u"No: CG20260305-0007"_s;
    QTest::newRow("angle field") << u"[<商品.\"品名\">]"_s << none << u"不锈钢合页"_s;
    QTest::newRow("hidden field by name") << u"[表.\"reptype\"]"_s << none << u"1"_s;
    // Worked: StrToFloatDef gives 1234.56, times 100 is 123456.0, Round keeps it, and %g prints it
    // without a fraction.
    QTest::newRow("cents of the line")
        << u"[Round(StrToFloatDef(<商品.\"金额\">, 0)*100)]"_s << u"%g"_s << u"123456"_s;
    // Ties go to the even neighbour: 2.5 to 2, 3.5 to 4, -2.5 to -2.
    QTest::newRow("round ties to even")
        << u"[Round(2.5)] [Round(3.5)] [Round(-2.5)]"_s << none << u"2 4 -2"_s;
    QTest::newRow("StrToFloatDef of text")
        << u"[StrToFloatDef('x', 7)] [StrToFloatDef(' 2.5 ', 0)]"_s << none << u"7 2.5"_s;
    // 7 / 2 gives 3.5, so division is never integer division even with two integer operands.
    QTest::newRow("arithmetic") << u"[1 + 2 * 3] [(1 + 2) * 3] [7 / 2] [-3 + 1]"_s << none
                                << u"7 9 3.5 -2"_s;
    QTest::newRow("text concatenation")
        << u"['No: ' + 表.\"单号\"]"_s << none << u"No: CG20260305-0007"_s;
    QTest::newRow("comparisons") << u"[1 < 2] [2 <= 1] ['a' = 'a'] [3 <> 3]"_s << none
                                 << u"True False True False"_s;
    QTest::newRow("IIF") << u"[IIF(<商品.\"数量\"> > 2, '多', '少')]"_s << none << u"多"_s;
    // 1/0 would add a "除数为零" error, so an empty error list proves the untaken branch is never
    // evaluated.
    QTest::newRow("IIF skips the other branch") << u"[IIF(1 = 1, 'ok', 1/0)]"_s << none << u"ok"_s;
    QTest::newRow("FormatFloat") << u"[FormatFloat('#,##0.00', 1234.5)] [FormatFloat('0.#', 2)]"_s
                                 << none << u"1,234.50 2"_s;
    QTest::newRow("FormatDateTime")
        << u"[FormatDateTime('yyyy年m月d日', 表.\"日期\")]"_s << none << u"2026年3月5日"_s;
    QTest::newRow("date pattern as format")
        << u"日期: [表.\"日期\"]"_s << u"yyyy年m月d日"_s << u"日期: 2026年3月5日"_s;
    QTest::newRow("date default") << u"[表.\"日期\"]"_s << none << u"2026-03-05"_s;
    QTest::newRow("page variables") << u"第[Page]页 共[TotalPages]页"_s << none << u"第2页 共3页"_s;
    QTest::newRow("szzf any case") << u"[SZZF(1234.56)]"_s << none << u"壹仟贰佰叁拾肆元伍角陆分"_s;
    QTest::newRow("szzf2") << u"[szzf2(<商品.\"金额\">)]"_s << none << u"壹贰叁肆伍陆"_s;
    QTest::newRow("capitals field")
        << u"ⓧ [表.\"金额大写\"]"_s << none << u"ⓧ 壹仟贰佰肆拾壹元伍角陆分"_s;
    QTest::newRow("money format") << u"[表.\"金额\"]"_s << u"%2.2m"_s << u"¥1,241.56"_s;
    // A doubled quote is one quote inside a text, and brackets inside quotes do not open a field.
    QTest::newRow("quote inside a text")
        << u"['it''s [not] a field']"_s << none << u"it's [not] a field"_s;
    // A null field expands to nothing, leaving only the "|" after it.
    QTest::newRow("null field is empty") << u"[表.\"备注\"]|"_s << none << u"|"_s;
}

void TestReportExpr::templateTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // A fresh context per row, so no row depends on another.
    const TFixtureContext context;
    QStringList errors;
    // Every value goes through FormatReportValue with the row's format and zeros shown; the row
    // must also produce no errors.
    const QString result = TTemplateText::Parse(text).expand(
        context, [&format](const QVariant &v) { return FormatReportValue(v, format, false); },
        &errors);
    QCOMPARE(result, expected);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
}

void TestReportExpr::errorsShowInPlace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown field") << u"a[表.\"没有\"]b"_s << u"未知字段 表.\"没有\""_s;
    QTest::newRow("unknown dataset") << u"[客户.\"名称\"]"_s << u"未知字段 客户.\"名称\""_s;
    QTest::newRow("unknown function") << u"[Foo(1)]"_s << u"未知函数 Foo"_s;
    QTest::newRow("unknown variable") << u"[Bar]"_s << u"未知变量 Bar"_s;
    QTest::newRow("wrong argument count") << u"[Round(1, 2)]"_s << u"需要 1 个参数"_s;
    QTest::newRow("division by zero") << u"[1/0]"_s << u"除数为零"_s;
    QTest::newRow("not a number") << u"['a' * 2]"_s << u"不是数字"_s;
    QTest::newRow("does not parse") << u"[1 +]"_s << u"表达式不完整"_s;
    QTest::newRow("unclosed quote") << u"['abc]"_s << u"没有对应的“]”"_s;
    QTest::newRow("unclosed bracket") << u"No: [表.\"单号\""_s << u"没有对应的“]”"_s;
    QTest::newRow("trailing text") << u"[1 2]"_s << u"多余的内容"_s;
    QTest::newRow("bad angle field") << u"[<商品>]"_s << u"“<”后应是"_s;
}

// Each row must produce exactly one error, and that same message must appear in the output in
// place of the bracket, as "[错误: message]".
void TestReportExpr::errorsShowInPlace()
{
    QFETCH(QString, text);
    QFETCH(QString, error);
    const TFixtureContext context;
    QStringList errors;
    // ReportValueText is used here because these rows carry no display format.
    const QString result = TTemplateText::Parse(text).expand(
        context, [](const QVariant &v) { return ReportValueText(v); }, &errors);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
    QVERIFY2(result.contains(u"[错误: "_s + errors.first() + u']'), qPrintable(result));
}

// Rows check FormatReportValue alone: value, format, whether zeros are hidden, and the exact text.
void TestReportExpr::formats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("hideZeros");
    QTest::addColumn<QString>("expected");
    QTest::newRow("%g integer") << QVariant(123456.0) << u"%g"_s << false << u"123456"_s;
    QTest::newRow("%g fraction") << QVariant(3.5) << u"%g"_s << false << u"3.5"_s;
    // 0.1 + 0.2 is not exactly 0.3 as a double; the row expects %g to print "0.3", as its name
    // says, with 15 significant digits.
    QTest::newRow("%g 15 digits") << QVariant(0.1 + 0.2) << u"%g"_s << false << u"0.3"_s;
    // With hideZeros a zero yields an empty string, also when no format is given, as the row at
    // 173 shows.
    QTest::newRow("%g zero hidden") << QVariant(0.0) << u"%g"_s << true << QString();
    QTest::newRow("%g zero shown") << QVariant(0.0) << u"%g"_s << false << u"0"_s;
    QTest::newRow("%g text stays") << QVariant(u"abc"_s) << u"%g"_s << false << u"abc"_s;
    QTest::newRow("%2.2m") << QVariant(1234567.5) << u"%2.2m"_s << false << u"¥1,234,567.50"_s;
    QTest::newRow("%2.2m negative") << QVariant(-12.3) << u"%2.2m"_s << false << u"-¥12.30"_s;
    QTest::newRow("%2.2m small") << QVariant(0.5) << u"%2.2m"_s << false << u"¥0.50"_s;
    QTest::newRow("%2.2f") << QVariant(2.0) << u"%2.2f"_s << false << u"2.00"_s;
    // %d rounds rather than truncates: 2.6 gives "3".
    QTest::newRow("%d") << QVariant(2.6) << u"%d"_s << false << u"3"_s;
    QTest::newRow("hide zeros without format") << QVariant(0) << QString() << true << QString();
    QTest::newRow("null") << QVariant() << u"%g"_s << false << QString();
    QTest::newRow("date pattern") << QVariant(QDateTime(QDate(2026, 12, 1), QTime(9, 5)))
                                  << u"yyyy-mm-dd hh:nn"_s << false << u"2026-12-01 09:05"_s;
    // "mm" right after "h" means minutes, not months, giving "14:07"; "nn" in the row above is
    // minutes too.
    QTest::newRow("minutes after h")
        << QVariant(QDateTime(QDate(2026, 1, 2), QTime(14, 7))) << u"h:mm"_s << false << u"14:07"_s;
    // Text in single quotes is copied as it stands, so only the last d is formatted, giving day 2.
    QTest::newRow("quoted literal")
        << QVariant(QDateTime(QDate(2026, 1, 2), QTime(0, 0))) << u"'yd:'d"_s << false << u"yd:2"_s;
    QTest::newRow("number pattern")
        << QVariant(-1234.567) << u"#,##0.00"_s << false << u"-1,234.57"_s;
}

void TestReportExpr::formats()
{
    QFETCH(QVariant, value);
    QFETCH(QString, format);
    QFETCH(bool, hideZeros);
    QFETCH(QString, expected);
    QCOMPARE(FormatReportValue(value, format, hideZeros), expected);
}

// Each input nests 5000 levels, through parentheses, unary minus and not; Parse must return an
// invalid expression whose parse error contains "嵌套太深".
void TestReportExpr::deepNestingIsRefused()
{
    const TFixtureContext context;
    for (const QString &deep : {QString(5000, u'(') + u'1' + QString(5000, u')'),
                                QString(5000, u'-') + u'1', u"not "_s.repeated(5000) + u'1'}) {
        const TExpression expression = TExpression::Parse(deep);
        QVERIFY(!expression.isValid());
        QVERIFY(expression.parseError().contains(u"嵌套太深"));
    }
}

// The tests need no GUI, so the test runner is started without one.
QTEST_GUILESS_MAIN(TestReportExpr)
#include "tst_reportexpr.moc"
