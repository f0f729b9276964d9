// The grid's printout: pages checked through Debian's PDF tools, the preview dialog as a
// user opens it, and pictures of the pages to look at.
#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridprint.h"
#include "support/modalanswers.h"

#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs an external tool, waiting up to 60 seconds, and returns only its standard output; a missing
// or failing tool gives an empty string, which makes the checks below fail.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A goods list of `rows` rows with a sum footer, as the goods page prints it.
struct Goods
{
    TMemTable table;
    TDataGrid grid;
    explicit Goods(int rows)
    {
        table.setFieldDefs({{.name = u"goodsno"_s, .kind = TFieldKind::Text, .size = 20},
                            {.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 50},
                            {.name = u"goodsspeci"_s, .kind = TFieldKind::Text, .size = 50},
                            {.name = u"goodsnum"_s, .kind = TFieldKind::Float},
                            {.name = u"goodspriceout"_s, .kind = TFieldKind::Currency}});
        // Rows are numbered G0001 upward with stock row + 1, so the stock column sums to 1 + 2 +
        // ... + rows.
        for (int row = 0; row < rows; ++row)
            table.appendRecord({u"G%1"_s.arg(row + 1, 4, 10, QChar(u'0')),
                                u"铁观音茶叶礼盒%1"_s.arg(row + 1), u"250克×2罐"_s, row + 1, 12.5});
        grid.setTable(&table);
        grid.setReadOnly(true);
        grid.setColumns({{u"goodsno"_s, u"编号"_s, 70},
                         {u"goodsname"_s, u"品名"_s, 200},
                         {u"goodsspeci"_s, u"规格"_s, 120},
                         {u"goodsnum"_s, u"库存"_s, 70},
                         {u"goodspriceout"_s, u"售价"_s, 70}});
        // The footer holds 合计 under the code column and the stock sum; the checks look for both on
        // the last page.
        grid.setFooterText(u"goodsno"_s, u"合计"_s);
        grid.setFooterSum(u"goodsnum"_s);
    }
};

} // namespace

class TestGridPrint : public QObject
{
    Q_OBJECT

private slots:
    void pagesHoldEveryRowOnce();
    void titleIsCentredAndLarger();
    void wideTableIsDrawnSmallerNotCut();
    void previewDialogShowsThePages();
    void picturesOfThePages();
    void unwritablePdfIsReported();

private:
    QTemporaryDir m_folder;
};

void TestGridPrint::pagesHoldEveryRowOnce()
{
    Goods goods(120);
    const QString pdf = m_folder.filePath(u"list.pdf"_s);
    QVERIFY(RenderGridPdf(goods.grid, u"商品列表"_s, pdf));
    const QString text = run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    // pdftotext ends each page with a form feed, so splitting on it gives one string per printed
    // page.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    // Every page must repeat the title and the column header, and number itself out of the total
    // page count.
    for (int page = 0; page < pages.size(); ++page) {
        QVERIFY(pages[page].contains(u"商品列表"_s));
        QVERIFY(pages[page].contains(u"品名"_s));
        QVERIFY(pages[page].contains(u"第%1页 共%2页"_s.arg(page + 1).arg(pages.size())));
    }
    for (int row = 1; row <= 120; ++row)
        QCOMPARE(text.count(u"G%1 "_s.arg(row, 4, 10, QChar(u'0'))), 1);
    QVERIFY(pages.last().contains(u"合计"_s));
    QVERIFY(pages.last().contains(u"7260"_s)); // 1 + 2 + ... + 120
    // the Chinese text came back above, so its glyphs are mapped; they come from an
    // embedded font with Chinese glyphs, beside the Latin one
    const QString fonts = run(u"pdffonts"_s, {pdf});
    const QRegularExpression chineseFont(
        u"^(Noto\\S*CJK|UKai|UMing|WenQuanYi|Droid\\S*Fallback)\\S*\\s.*\\syes\\s"_s,
        QRegularExpression::MultilineOption);
    QVERIFY2(chineseFont.match(fonts).hasMatch(), qPrintable(fonts));
}

void TestGridPrint::titleIsCentredAndLarger()
{
    Goods goods(3);
    const QString pdf = m_folder.filePath(u"title.pdf"_s);
    QVERIFY(RenderGridPdf(goods.grid, u"商品列表"_s, pdf));
    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    // pdftotext -bbox writes each word with its box; captures 1 to 4 are xMin, yMin, xMax and
    // yMax, and capture 5 is the word itself.
    const QRegularExpression word(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    double titleHeight = 0;
    double titleCentre = 0;
    double bodyHeight = 0;
    for (const auto &match : word.globalMatch(boxes)) {
        const double height = match.captured(4).toDouble() - match.captured(2).toDouble();
        if (match.captured(5) == u"商品列表"_s) {
            titleHeight = height;
            titleCentre = (match.captured(1).toDouble() + match.captured(3).toDouble()) / 2;
        } else if (match.captured(5) == u"G0001"_s) {
            bodyHeight = height;
        }
    }
    QVERIFY(titleHeight > 0 && bodyHeight > 0);
    // The title's horizontal midpoint must lie within 3 of 297.5, which is half of 595 and is
    // taken here as the page's centre line.
    QVERIFY2(qAbs(titleCentre - 595.0 / 2) < 3, qPrintable(QString::number(titleCentre)));
    // Heights come from yMax - yMin, so the title must be over 1.3 times as tall as the first
    // row's code G0001.
    QVERIFY(titleHeight > bodyHeight * 1.3);
}

void TestGridPrint::wideTableIsDrawnSmallerNotCut()
{
    // wider than the page: narrowing the columns alone would cut the names short
    Goods goods(3);
    // The widths total 70 + 120 + 120 + 400 + 400 = 1110, far more than a page holds.
    goods.grid.setColumns({{u"goodsno"_s, u"编号"_s, 70},
                           {u"goodsname"_s, u"品名"_s, 120},
                           {u"goodsspeci"_s, u"规格"_s, 120},
                           {u"goodsnum"_s, u"库存"_s, 400},
                           {u"goodspriceout"_s, u"售价"_s, 400}});
    const QString pdf = m_folder.filePath(u"wide.pdf"_s);
    QVERIFY(RenderGridPdf(goods.grid, u"商品列表"_s, pdf));
    const QString text = run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    for (int row = 1; row <= 3; ++row)
        QVERIFY2(text.contains(u"铁观音茶叶礼盒%1"_s.arg(row)), qPrintable(text));
    QVERIFY(text.contains(u"250克×2罐"_s));
    // An ellipsis anywhere would mean some cell text was shortened to fit.
    QVERIFY(!text.contains(u"…"_s));
    // The natural width is checked as well, so a pass proves the table was drawn smaller rather
    // than never being too wide.
    QVERIFY(TGridPages(GridExportData(goods.grid, u"x"_s), goods.grid.font()).naturalWidthMm() >
            180);
}

void TestGridPrint::previewDialogShowsThePages()
{
    Goods goods(120);
    ModalAnswers answers;
    int pagesShown = 0;
    QString caption;
    // The handler receives the dialog that ShowGridPrintPreview opens; updatePreview lays the
    // pages out so pageCount is filled, and reject closes the dialog so the call below returns.
    answers.driveNext([&](QDialog &dialog) {
        QVERIFY(qobject_cast<QPrintPreviewDialog *>(&dialog));
        caption = dialog.windowTitle();
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        QVERIFY(preview);
        preview->updatePreview();
        pagesShown = preview->pageCount();
        dialog.reject();
    });
    ShowGridPrintPreview(goods.grid, u"商品列表"_s);
    QCOMPARE(answers.dialogsRun(), 1);
    QCOMPARE(caption, u"商品列表"_s);
    QVERIFY(pagesShown >= 3);
}

void TestGridPrint::picturesOfThePages()
{
    Goods goods(60);
    const TGridPages pages(GridExportData(goods.grid, u"商品列表"_s), goods.grid.font());
    // At 96 dots per inch, 60 rows fill two pages, giving one image for each page.
    const QList<QImage> images = pages.images(96);
    QCOMPARE(images.size(), 2);
    // QUELMOR_SCREENSHOT_DIR is a path given at build time; the pictures are left there to look at
    // and are not compared.
    const QString folder = QStringLiteral(QUELMOR_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    for (int page = 0; page < images.size(); ++page)
        QVERIFY(images[page].save(folder + u"/printpage%1.png"_s.arg(page + 1)));
}

void TestGridPrint::unwritablePdfIsReported()
{
    Goods goods(1);
    QString error;
    QVERIFY(
        !RenderGridPdf(goods.grid, u"x"_s, m_folder.filePath(u"no/such/folder/x.pdf"_s), &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestGridPrint)
#include "tst_gridprint.moc"
