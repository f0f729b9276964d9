// The template file form, the built-in bill templates laid out over a bill, PDF and pictures.
#include "billfixture.h"
#include "printing/billdatasets.h"
#include "printing/report.h"
#include "printing/reportengine.h"
#include "printing/reportfonts.h"
#include "printing/reportpainter.h"
#include "printing/reportsheet.h"
#include "printing/reportxml.h"
#include "sheets/sheetreader.h"
#include "support/testpictures.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An unknown key or a template that cannot be read gives an empty default template, not an error.
TReportTemplate builtin(const QString &key)
{
    const auto text = BuiltinReportTemplate(key);
    if (!text)
        return {};
    return ReadReportTemplate(*text).report.value_or(TReportTemplate{});
}

// Lays a template out over the bill's header and lines, with the bill functions available to
// expressions; the functions live until this one prepare call returns.
TPreparedReport prepare(const TReportTemplate &report, const TBillFixture &bill)
{
    const TReportFunctions functions = BillReportFunctions();
    return TReportEngine(report, BillDatasets(*bill.header, *bill.lines), &functions).prepare();
}

// The name of the first object whose text contains `part`.
QString objectWith(const TReportTemplate &report, const QString &part)
{
    // Searches bands and objects in template order, so the first match is returned; with no match
    // the name is empty.
    for (const TReportBand &band : report.bands) {
        for (const TReportObject &object : band.objects) {
            if (object.text.contains(part))
                return object.name;
        }
    }
    return {};
}

// Keeps the page's order, so the tests can index the rows as they are printed.
QList<TDrawItem> itemsOf(const TReportPage &page, const QString &object, TDrawItem::Kind kind)
{
    QList<TDrawItem> found;
    for (const TDrawItem &item : page.items) {
        if (item.object == object && item.kind == kind)
            found.append(item);
    }
    return found;
}

// Only text items are kept, in page order; frames, images and check boxes are left out.
QStringList pageTexts(const TReportPage &page)
{
    QStringList texts;
    for (const TDrawItem &item : page.items) {
        if (item.kind == TDrawItem::Kind::Text)
            texts.append(item.text);
    }
    return texts;
}

// If the tool cannot start, runs past 30 s or exits nonzero, the result is an empty string, which
// then fails the contains checks that use it.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void builtinTemplatesRoundTrip_data();
    void builtinTemplatesRoundTrip();
    void badTemplates_data();
    void badTemplates();
    void templateWithoutBandsStillPrints();
    void twoLineBillPrintsSixRows();
    void lineAmountFillsDigitCells();
    void footerShowsCapitalsAndTotal();
    void longBillBreaksPages();
    void minRowsAddsBlankRows();
    void barcodeAndCheckBox();
    void pdfOfABill();
    void pdfToUnwritablePathFails();
    void workbookOfABill();
    void exportFormatFollowsTheFileName_data();
    void exportFormatFollowsTheFileName();
    void picturesOfBothTemplates();
    void missingFontsAreNamed();
};

void TestReportEngine::builtinTemplatesRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("sj1") << u"sj1"_s;
    // The key is matched without regard to case.
    QTest::newRow("sj2 (any case)") << u"SJ2"_s;
    QTest::newRow("sj3, purchase returns") << u"sj3"_s;
    QTest::newRow("sj4, sale returns") << u"sj4"_s;
}

void TestReportEngine::builtinTemplatesRoundTrip()
{
    QFETCH(QString, key);
    const TReportTemplate report = builtin(key);
    // Each built-in bill template is a 180 by 110 mm page with no left or top margin and five
    // bands.
    QCOMPARE(report.page.paperSize, QSizeF(180, 110));
    QCOMPARE(report.page.marginLeft + report.page.marginTop, 0.0);
    QCOMPARE(report.bands.size(), 5);
    // The template is written under a default locale that writes a decimal comma, to check that
    // the writer still writes a point, as in left="116.9"; the C locale is set back before the
    // template is read again.
    QLocale::setDefault(QLocale(QLocale::German)); // numbers still written with "."
    const QByteArray written = WriteReportTemplate(report);
    QLocale::setDefault(QLocale::c());
    QVERIFY(written.contains("left=\"116.9\""));
    // Reading the written text back must give a template equal to the built-in one.
    const TReportReadResult again = ReadReportTemplate(written);
    QVERIFY2(again.report, qPrintable(again.error));
    QVERIFY(*again.report == report);
    // a colour with more than 8 bits a channel is kept as the file can write it
    const auto coloured = ReadReportTemplate("<report version=\"1\"><band kind=\"footer\"><object "
                                             "color=\"#fff000fff\"/></band></report>");
    // A colour given with more than two hex digits a channel is accepted, and writing then reading
    // it gives back the same template.
    QVERIFY(coloured.report);
    QVERIFY(ReadReportTemplate(WriteReportTemplate(*coloured.report)).report == coloured.report);
    // An unknown key finds no template, and neither does a key with a path part.
    QVERIFY(!BuiltinReportTemplate(u"sj5"_s));
    QVERIFY(!BuiltinReportTemplate(u"../sj1"_s));
}

void TestReportEngine::badTemplates_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");
    QTest::newRow("not XML") << QByteArray("PK\x03\x04 binary") << u"不是有效的XML"_s;
    QTest::newRow("broken XML") << QByteArray("<report version=\"1\"><band kind=\"footer\">")
                                << u"不是有效的XML"_s;
    QTest::newRow("other XML") << QByteArray("<html/>") << u"不是本程序的报表文件"_s;
    // The error names the version it found.
    QTest::newRow("newer version") << QByteArray("<report version=\"2\"/>") << u"版本（2）"_s;
    QTest::newRow("no version") << QByteArray("<report/>") << u"版本号"_s;
    // Numbers must use a point: 1,5 is refused, and the error names the attribute.
    QTest::newRow("comma number")
        << QByteArray("<report version=\"1\"><band kind=\"footer\" height=\"1,5\"/></report>")
        << u"height"_s;
    QTest::newRow("unknown band kind")
        << QByteArray("<report version=\"1\"><band kind=\"sidebar\"/></report>") << u"sidebar"_s;
    // A width of 1e300 is refused as out of range, and the error names the attribute.
    QTest::newRow("huge length") << QByteArray(
                                        "<report version=\"1\"><page width=\"1e300\"/></report>")
                                 << u"width"_s;
}

void TestReportEngine::badTemplates()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    const TReportReadResult result = ReadReportTemplate(xml);
    QVERIFY(!result.report);
    QVERIFY2(result.error.contains(error), qPrintable(result.error));

    TReport report; // the report object keeps what it had
    report.LoadTemplate(*BuiltinReportTemplate(u"sj1"_s));
    // LoadTemplate throws TReportError on a bad file, and the template loaded before (sj1, five
    // bands) stays in place.
    QVERIFY_THROWS_EXCEPTION(TReportError, report.LoadTemplate(xml));
    QCOMPARE(report.reportTemplate().bands.size(), 5);
}

void TestReportEngine::templateWithoutBandsStillPrints()
{
    TReportTemplate report = builtin(u"sj1"_s);
    // With no MasterData band the goods lines have nowhere to go; the other bands still lay out
    // one page without errors.
    report.bands.removeIf([](const TReportBand &b) { return b.kind == TBandKind::MasterData; });
    const TBillFixture bill = TBillFixture::TwoLines();
    const TPreparedReport prepared = prepare(report, bill);
    QCOMPARE(prepared.pages.size(), 1);
    // The spaced title may be set as separate text items, so either the joined text or any text
    // item of the title's object is accepted.
    QVERIFY(pageTexts(prepared.pages[0]).contains(u"商品采购单"_s) ||
            !itemsOf(prepared.pages[0], objectWith(report, u"商品采购单"_s), TDrawItem::Kind::Text)
                 .isEmpty());
    QVERIFY(prepared.errors.isEmpty());
}

void TestReportEngine::twoLineBillPrintsSixRows()
{
    const TReportTemplate report = builtin(u"sj1"_s);
    const TBillFixture bill = TBillFixture::TwoLines();
    const TPreparedReport prepared = prepare(report, bill);
    QVERIFY2(prepared.errors.isEmpty(), qPrintable(prepared.errors.join(u'\n')));
    QCOMPARE(prepared.pages.size(), 1);
    const TReportPage &page = prepared.pages[0];
    const QString code = objectWith(report, u"商品.\"编号\""_s);
    const QString name = objectWith(report, u"商品.\"品名\""_s);
    // There are six frames of the code cell but only two names: the two-line bill prints six rows,
    // and the other four are blank.
    QCOMPARE(itemsOf(page, code, TDrawItem::Kind::Frame).size(), 6);
    const QList<TDrawItem> names = itemsOf(page, name, TDrawItem::Kind::Text);
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0].text, u"不锈钢合页"_s);
    QCOMPARE(names[1].text, u"木螺丝"_s);
    // rows follow each other at the band's height, below title, page and column headers
    const QList<TDrawItem> frames = itemsOf(page, code, TDrawItem::Kind::Frame);
    // The first row starts below the three bands above it, 19 + 14 + 9 = 42 mm from the page top,
    // since the top margin is zero; each further row is 7 mm lower, so the sixth is 35 mm below
    // the first.
    QCOMPARE(frames[0].rect.top(), 19.0 + 14.0 + 9.0);
    QCOMPARE(frames[5].rect.top() - frames[0].rect.top(), 5 * 7.0);
    // zero quantity and price are hidden on blank rows: two quantities only
    QCOMPARE(itemsOf(page, objectWith(report, u"商品.\"数量\""_s), TDrawItem::Kind::Text).size(),
             2);
}

void TestReportEngine::lineAmountFillsDigitCells()
{
    const TReportTemplate report = builtin(u"sj1"_s);
    const TBillFixture bill = TBillFixture::TwoLines();
    const TReportPage page = prepare(report, bill).pages.value(0);
    // Each digit of the rounded amount becomes a text item of its own, found through the object
    // whose expression contains Round(.
    const QList<TDrawItem> digits =
        itemsOf(page, objectWith(report, u"Round("_s), TDrawItem::Kind::Text);
    // first row 1234.56 → six digits, second row 7.00 → 700
    QCOMPARE(digits.size(), 9);
    const QString units = u"十万千百十元角分"_s;
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(digits[i].text, QString(u"123456"_s[i]));
        // The cells are 6 mm wide from x = 117; the six digits fill the last six of eight cells,
        // so digit i is in cell i + 2, and the first one spans 129 to 135 mm.
        const double cellLeft = 117 + 6 * (i + 2); // 千 is the third cell
        const double centre = digits[i].rect.center().x();
        // The centre must fall in the middle 4 mm of its cell, clear of both edges.
        QVERIFY2(centre > cellLeft + 1 && centre < cellLeft + 5,
                 qPrintable(u"%1 at %2 mm, cell %3 from %4 mm"_s.arg(digits[i].text)
                                .arg(centre)
                                .arg(units[i + 2])
                                .arg(cellLeft)));
    }
}

void TestReportEngine::footerShowsCapitalsAndTotal()
{
    const TBillFixture bill = TBillFixture::TwoLines();
    const QStringList texts = pageTexts(prepare(builtin(u"sj1"_s), bill).pages.value(0));
    // The total 1,241.56 is the two line amounts added, 1234.56 + 7.00; the capitals spell out the
    // same sum.
    QVERIFY(texts.contains(u"ⓧ 壹仟贰佰肆拾壹元伍角陆分"_s));
    // sj1 writes the date in Chinese form, and sj2 below writes it as year-month-day digits.
    QVERIFY(texts.contains(u"¥1,241.56"_s));
    QVERIFY(texts.contains(u"日期: 2026年3月5日"_s));
    QVERIFY(texts.contains(u"No: CG20260305-0007"_s));
    const QStringList sale =
        pageTexts(prepare(builtin(u"sj2"_s), TBillFixture::TwoLines(2)).pages.value(0));
    QVERIFY(sale.contains(u"日期: 2026-03-05"_s));
}

void TestReportEngine::longBillBreaksPages()
{
    TReportTemplate report = builtin(u"sj1"_s);
    // A page footer with page number and page count is added; page 1 already shows a count of 2,
    // so the count is filled in once every page is known.
    report.bands.append(
        TReportBand{.kind = TBandKind::PageFooter,
                    .name = u"PageFooter1"_s,
                    .height = 5,
                    .objects = {TReportObject{.name = u"PageNo"_s,
                                              .rect = QRectF(0, 0, 40, 5),
                                              .text = u"第[Page]页/共[TotalPages]页"_s}}});
    QList<TBillLine> lines;
    for (int i = 1; i <= 12; ++i)
        lines.append({QString::number(i), u"商品%1"_s.arg(i), {}, u"个"_s, 1, 1});
    // Twelve lines of quantity 1 and price 1 do not fit one 110 mm page; only the sum of the rows
    // on both pages is checked, not how they are split.
    const TPreparedReport prepared = prepare(report, TBillFixture::Make(1, lines, 6));
    QCOMPARE(prepared.pages.size(), 2);
    const QString code = objectWith(report, u"商品.\"编号\""_s);
    const int first = int(itemsOf(prepared.pages[0], code, TDrawItem::Kind::Frame).size());
    const int second = int(itemsOf(prepared.pages[1], code, TDrawItem::Kind::Frame).size());
    QCOMPARE(first + second, 12);
    QVERIFY(pageTexts(prepared.pages[1]).contains(u"第2页/共2页"_s));
    QVERIFY(pageTexts(prepared.pages[0]).contains(u"第1页/共2页"_s));
    // the column header repeats, the title does not, the footer closes the last page
    const QString header = objectWith(report, u"单价"_s);
    QCOMPARE(itemsOf(prepared.pages[1], header, TDrawItem::Kind::Text).size(), 1);
    QVERIFY(!pageTexts(prepared.pages[1]).contains(u"商品采购单"_s));
    QVERIFY(pageTexts(prepared.pages[1]).contains(u"合计(大写)"_s));
    // On page 1 nothing may reach past the 110 mm page bottom, with 0.01 mm allowed for rounding,
    // except the object Memo7.
    for (const TDrawItem &item : prepared.pages[0].items)
        QVERIFY(item.rect.bottom() <= 110.01 || item.object == u"Memo7");
}

void TestReportEngine::minRowsAddsBlankRows()
{
    TReportTemplate report = builtin(u"sj1"_s);
    // minRows 8 pads a one-line bill with seven blank rows, and each row draws the code cell's
    // frame.
    report.band(TBandKind::MasterData)->minRows = 8;
    const TBillFixture bill = TBillFixture::Make(1, {{u"1"_s, u"A"_s, {}, {}, 1, 1}}, 1);
    const TReportPage page = prepare(report, bill).pages.value(0);
    QCOMPARE(itemsOf(page, objectWith(report, u"商品.\"编号\""_s), TDrawItem::Kind::Frame).size(),
             8);
}

void TestReportEngine::barcodeAndCheckBox()
{
    TReportTemplate report;
    // The page is a bare 100 by 50 mm with zero margins, and one title band holds two barcodes
    // that can be drawn, one that cannot, and a check box.
    report.page = {QSizeF(100, 50), 0, 0, 0, 0};
    report.bands.append(TReportBand{.kind = TBandKind::ReportTitle,
                                    .height = 40,
                                    .objects = {TReportObject{.name = u"Code"_s,
                                                              .kind = TObjectKind::Barcode,
                                                              .rect = QRectF(0, 0, 50, 10),
                                                              .text = u"[表.\"单号\"]"_s},
                                                TReportObject{.name = u"Bad"_s,
                                                              .kind = TObjectKind::Barcode,
                                                              .rect = QRectF(0, 20, 50, 10),
                                                              .text = u"[表.\"客户名称\"]"_s},
                                                TReportObject{.name = u"Huge"_s,
                                                              .kind = TObjectKind::Barcode,
                                                              .rect = QRectF(0, 0, 5000, 5000),
                                                              .text = u"12345"_s},
                                                TReportObject{.name = u"Tick"_s,
                                                              .kind = TObjectKind::CheckBox,
                                                              .rect = QRectF(60, 0, 5, 5),
                                                              .text = u"[表.\"金额\"] > 0"_s}}});
    const TBillFixture bill = TBillFixture::TwoLines();
    const TPreparedReport prepared = prepare(report, bill);
    const TReportPage &page = prepared.pages[0];
    // A barcode that can be drawn comes out as one image item.
    const QList<TDrawItem> code = itemsOf(page, u"Code"_s, TDrawItem::Kind::Image);
    QCOMPARE(code.size(), 1);
    QVERIFY(!code[0].image.isNull());
    // Chinese text is no Code 128: the error shows in place and the report goes on
    QVERIFY(itemsOf(page, u"Bad"_s, TDrawItem::Kind::Image).isEmpty());
    QVERIFY(itemsOf(page, u"Bad"_s, TDrawItem::Kind::Text).value(0).text.startsWith(u"[错误: "_s));
    // Across the four objects exactly one error is collected; the report goes on to lay out the
    // rest.
    QCOMPARE(prepared.errors.size(), 1);
    QCOMPARE(itemsOf(page, u"Tick"_s, TDrawItem::Kind::CheckBox).size(), 1);
    // an object the size of a poster still gets a picture of a sane size
    const QImage huge = itemsOf(page, u"Huge"_s, TDrawItem::Kind::Image).value(0).image;
    // Even an object 5000 mm square gets a picture of at most 4096 pixels each way.
    QVERIFY(!huge.isNull() && huge.width() <= 4096 && huge.height() <= 4096);
}

void TestReportEngine::pdfOfABill()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bill.pdf"_s);
    const TExportResult result = ExportReportPdf(
        prepare(builtin(u"sj1"_s), TBillFixture::TwoLines()), path, u"商品采购单"_s);
    QVERIFY2(result.ok, qPrintable(result.error));
    // 180 mm is 180 / 25.4 × 72 = 510.2 pt and 110 mm is 311.8 pt, which pdfinfo shows as 510 and
    // 312.
    const QString info = run(u"pdfinfo"_s, {path});
    // 180 × 110 mm; the PDF writer keeps page sizes in whole points
    QVERIFY2(info.contains(u"Page size:       510 x 312 pts"_s), qPrintable(info));
    QVERIFY(info.contains(QRegularExpression(u"Pages: +1\n"_s)));
    const QString fonts = run(u"pdffonts"_s, {path});
    // Both font families the template uses must appear in the PDF.
    QVERIFY2(fonts.contains(u"UMingCN"_s) && fonts.contains(u"UKaiCN"_s), qPrintable(fonts));
    // pdffonts prints two heading lines before its table; each later row that is not empty must
    // show Identity-H and yes in the embedded column.
    for (const QString &line : fonts.split(u'\n').mid(2, -1)) {
        if (!line.trimmed().isEmpty())
            QVERIFY2(line.contains(u"Identity-H       yes"_s), qPrintable(line)); // embedded
    }
    // With -layout the text keeps its place on the page; each expected string must come out as
    // extractable text.
    const QString text = run(u"pdftotext"_s, {u"-layout"_s, path, u"-"_s});
    for (const QString &expected :
         {u"华南五金贸易有限公司"_s, u"不锈钢合页"_s, u"木螺丝"_s, u"壹仟贰佰肆拾壹元伍角陆分"_s,
          u"张三"_s, u"2026年3月5日"_s, u"广州市天河区中山大道西100号"_s, u"单位盖章"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected + u"\n"_s + text));
}

void TestReportEngine::pdfToUnwritablePathFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"no/such/folder/bill.pdf"_s);
    const TExportResult result =
        ExportReportPdf(prepare(builtin(u"sj1"_s), TBillFixture::TwoLines()), path);
    QVERIFY(!result.ok);
    // The failure names the path and leaves no file behind.
    QVERIFY(result.error.contains(path));
    QVERIFY(!QFile::exists(path));
    // A prepared report with no pages also fails.
    QVERIFY(!ExportReportPdf(TPreparedReport{}, dir.filePath(u"empty.pdf"_s)).ok);
}

void TestReportEngine::workbookOfABill()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bill.xlsx"_s);
    QString error;
    QVERIFY2(ExportReportSheet(prepare(builtin(u"sj1"_s), TBillFixture::TwoLines()), path, &error),
             qPrintable(error));
    const TSheetReadResult read = ReadWorkbook(path);
    QVERIFY2(read.ok(), qPrintable(read.message));
    // The workbook has one sheet for each page, named by page number.
    QCOMPARE(read.sheetNames, QStringList{u"第1页"_s});
    const auto rowWith = [&read](const QString &text) {
        for (const QStringList &row : read.rows) {
            if (row.contains(text))
                return row;
        }
        return QStringList();
    };
    QCOMPARE(rowWith(u"商品采购单"_s).size(), 1); // the spaced title joins again
    // A goods row has one cell for each printed column; the amount 3 × 411.52 = 1234.56 has its
    // digit cells joined into 123456.
    QCOMPARE(rowWith(u"不锈钢合页"_s), (QStringList{u"000001"_s, u"不锈钢合页"_s, u"4寸"_s, u"个"_s,
                                                    u"3"_s, u"411.52"_s, u"123456"_s}));
    QCOMPARE(rowWith(u"合计(大写)"_s),
             (QStringList{u"合计(大写)"_s, u"ⓧ 壹仟贰佰肆拾壹元伍角陆分"_s, u"¥1,241.56"_s}));
    // Writing into a folder that does not exist fails.
    QVERIFY(!ExportReportSheet(TPreparedReport{}, dir.filePath(u"no/such/x.xlsx"_s), &error));
}

void TestReportEngine::exportFormatFollowsTheFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    // Each format is recognized by the bytes its file starts with.
    const QByteArray compound("\xD0\xCF\x11\xE0", 4), zip("PK\x03\x04", 4);
    const QByteArray png("\x89PNG", 4), jpeg("\xFF\xD8\xFF", 3);
    QTest::newRow("workbook .xls") << u"bill.xls"_s << compound;
    QTest::newRow("workbook .XLS") << u"bill.XLS"_s << compound;
    QTest::newRow("workbook .xlsx") << u"bill.xlsx"_s << zip;
    QTest::newRow("picture .png") << u"bill.png"_s << png;
    QTest::newRow("picture .jpg") << u"bill.jpg"_s << jpeg;
    QTest::newRow("picture .JPEG") << u"bill.JPEG"_s << jpeg;
    // A name with no suffix gives a PNG picture.
    QTest::newRow("picture without suffix") << u"bill"_s << png;
}

void TestReportEngine::exportFormatFollowsTheFileName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // 12 goods lines: two pages
    QList<TBillLine> lines;
    for (int i = 1; i <= 12; ++i)
        lines.append({QString::number(i), u"商品%1"_s.arg(i), {}, u"个"_s, 1, 1});
    const TPreparedReport prepared = prepare(builtin(u"sj1"_s), TBillFixture::Make(1, lines));
    QCOMPARE(prepared.pages.size(), 2);
    // Any name containing .xls in any case, .xlsx included, goes to the workbook export; every
    // other name goes to pictures at 96 dpi.
    const bool workbook = name.contains(u".xls"_s, Qt::CaseInsensitive);
    QString error;
    QVERIFY2(workbook ? ExportReportSheet(prepared, path, &error)
                      : ExportReportImages(prepared, path, 96).ok,
             qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(magic.size()), magic);
    if (workbook) {
        const TSheetReadResult read = ReadWorkbook(path);
        QVERIFY2(read.ok(), qPrintable(read.message));
        QCOMPARE(read.sheetNames, (QStringList{u"第1页"_s, u"第2页"_s}));
    } else {
        const QFileInfo info(path);
        // Pictures are one file a page, and page 1 is written at the given path; the second page
        // adds -2 before the suffix, and with no suffix it gets png.
        const QString second =
            info.suffix().isEmpty() ? u"bill-2.png"_s : u"bill-2."_s + info.suffix();
        QVERIFY2(QFileInfo::exists(dir.filePath(second)), qPrintable(second));
    }
}

void TestReportEngine::picturesOfBothTemplates()
{
    // Pictures and PDFs of both bill kinds are saved for viewing; the test checks only the
    // picture's size and that each write succeeds.
    const TTestPictures pictures;
    for (int kind : {1, 2}) {
        const TPreparedReport prepared =
            prepare(builtin(BillTemplateKey(kind)), TBillFixture::TwoLines(kind));
        const QImage image = RenderReportPage(prepared.pages.value(0), 200);
        // At 200 dpi, 180 mm is 180 / 25.4 × 200 = 1417.3, rounded to 1417 pixels, and 110 mm is
        // 866.1, rounded to 866.
        QCOMPARE(image.size(), QSize(qRound(180 / 25.4 * 200), qRound(110 / 25.4 * 200)));
        QVERIFY(image.save(pictures.filePath(u"bill-sj%1.png"_s.arg(kind))));
        QVERIFY(ExportReportPdf(prepared, pictures.filePath(u"bill-sj%1.pdf"_s.arg(kind))).ok);
    }
}

void TestReportEngine::missingFontsAreNamed()
{
    TReportTemplate report = builtin(u"sj1"_s);
    // Every font family sj1 uses is found; a family that cannot be found is returned by its name.
    QCOMPARE(MissingReportFonts(report.fontFamilies()), QStringList());
    report.bands[0].objects[0].font.family = u"NoSuchFontQuelmor"_s;
    QCOMPARE(MissingReportFonts(report.fontFamilies()), QStringList{u"NoSuchFontQuelmor"_s});
}

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
