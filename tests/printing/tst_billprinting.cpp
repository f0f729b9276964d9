// Printing a bill through the template store, the preview window, the designer and the
// template menu, driven as a person would on the offscreen platform.
#include "../store/storefixture.h"
#include "billfixture.h"
#include "common/rowkinds.h"
#include "documents/billfields.h"
#include "printing/billdatasets.h"
#include "printing/billprinting.h"
#include "printing/fileasker.h"
#include "printing/reportdesigner.h"
#include "printing/reportengine.h"
#include "printing/reportfonts.h"
#include "printing/reportpreview.h"
#include "support/modalanswers.h"
#include "support/testpictures.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// What row() reads back from the stored template row; changeflag -1 with empty text means no row
// exists.
struct TRowState
{
    int changeflag = -1;
    QByteArray text;
};

// One printing setup per test. It has its own store and template store, a bill printer whose file
// dialogs are answered from nextFiles, and the TwoLines bill of kind 1.
class TPrintingFixture
{
public:
    TPrintingFixture()
    {
        store.open();
        printing = new TBillPrinting(
            templates, [] { return u"100"_s; },
            [this](TDialogMode mode, const QString &kind, QString &fileName, QWidget *,
                   const QString &title) {
                // Each file request is logged as "mode kind title" before it is answered, so the
                // log includes cancelled requests too.
                asked.append(u"%1 %2 %3"_s.arg(mode == TDialogMode::Open ? u"open"_s : u"save"_s,
                                               kind, title));
                // An empty queue acts as a cancelled dialog; otherwise the next queued path is
                // consumed.
                if (nextFiles.isEmpty())
                    return false;
                fileName = nextFiles.takeFirst();
                return true;
            },
            &owner);
    }

    // Reads the stored row for template key sj1 directly from the database, independent of
    // anything the printer caches.
    TRowState row() const
    {
        QSqlQuery query =
            store.data.Select(u"select changeflag, imagename from imageinfo where keyname='sj1'"_s);
        return query.next() ? TRowState{query.value(0).toInt(), query.value(1).toByteArray()}
                            : TRowState{};
    }

    // Declared before templates, since members are built in declaration order and the template
    // store needs store.data.
    TStoreFixture store;
    TTemplateStore templates{store.data, BuiltinReportTemplate};
    QWidget owner;
    TBillPrinting *printing = nullptr;
    QStringList asked;
    QStringList nextFiles; // the answers of the file dialogs, in turn
    TBillFixture bill = TBillFixture::TwoLines();
};

// Rectangle of the first object with that name, searched band by band; an empty rect when no
// object has the name.
QRectF objectRect(const TReportTemplate &report, const QString &name)
{
    for (const TReportBand &band : report.bands) {
        for (const TReportObject &object : band.objects) {
            if (object.name == name)
                return object.rect;
        }
    }
    return {};
}

// Band and object indices of the first object with that name, in the same order as objectRect; a
// default TObjectRef when absent.
TObjectRef refOf(const TReportTemplate &report, const QString &name)
{
    for (int b = 0; b < report.bands.size(); ++b) {
        for (int o = 0; o < report.bands[b].objects.size(); ++o) {
            if (report.bands[b].objects[o].name == name)
                return {b, o};
        }
    }
    return {};
}

// Finds the action by object name; a missing action fails the test and names the action.
void trigger(QWidget &window, const QString &action)
{
    QAction *found = window.findChild<QAction *>(action);
    QVERIFY2(found, qPrintable(action));
    found->trigger();
}

// Top-left corner (points) of the first word of a PDF page that equals `word` (pdftotext
// -bbox), (-1, -1) when absent.
QPointF wordAt(const QString &pdf, const QString &word)
{
    // pdftotext -bbox writes each word with its box to standard output; the regex takes the xMin
    // and yMin of the first word matching `word` exactly.
    QProcess process;
    process.start(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    process.waitForFinished(30000);
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpression pattern(u"<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>"_s +
                                     QRegularExpression::escape(word) + u"</word>"_s);
    const auto match = pattern.match(html);
    return match.hasMatch() ? QPointF(match.captured(1).toDouble(), match.captured(2).toDouble())
                            : QPointF(-1, -1);
}

// Horizontal position only; -1 when the word is not in the PDF.
double wordX(const QString &pdf, const QString &word)
{
    return wordAt(pdf, word).x();
}

// A printer that goes away after its first page: the next page cannot be started.
class TVanishingPrinter : public QPrinter
{
public:
    explicit TVanishingPrinter(const QString &pdf) : QPrinter(QPrinter::HighResolution)
    {
        setOutputFormat(QPrinter::PdfFormat);
        setOutputFileName(pdf);
    }
    // Returns false on every request, so the first page prints and a second page can never begin;
    // pagesAsked counts the attempts.
    bool newPage() override
    {
        ++pagesAsked;
        return false;
    }
    int pagesAsked = 0;
};

// A picture of a window at the size a person would give it on a large screen.
void keepPicture(const TTestPictures &pictures, QWidget &window, const QString &name)
{
    // Fixed size, so the saved pictures are comparable from run to run.
    window.resize(1200, 760);
    QVERIFY(pictures.save(&window, name));
}

} // namespace

class TestBillPrinting : public QObject
{
    Q_OBJECT

private slots:
    void firstPrintStoresTheTemplateAndPreviews();
    void designerMoveSaveReprintReload();
    void designerBandHeightsReachThePrint();
    void designerOpenAndSaveAsRules();
    void unloadableTemplateKeepsTheDesignerShut();
    void templateMenuAndHelp();
    void printerOffsetAndFailures();
    void billEditorFieldsHaveEveryAlias();
    void exportDialogProposesTheName();
    void printDialogKeepsTheBillsPaper();
    void voidedBillsPrintMarked();

private:
    TTestPictures m_pictures;
};

// The first print of a kind with nothing stored. It previews the bill, exports PDF and RTF, fails
// one export, and leaves the built-in template stored.
void TestBillPrinting::firstPrintStoresTheTemplateAndPreviews()
{
    TPrintingFixture f;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"bill.pdf"_s);
    const QString rtf = dir.filePath(u"bill.rtf"_s);
    ModalAnswers answers;
    int pages = 0;
    answers.driveNext([&](QDialog &dialog) {
        auto *preview = qobject_cast<TReportPreviewForm *>(&dialog);
        QVERIFY(preview);
        pages = preview->previewWidget()->pageCount();
        keepPicture(m_pictures, dialog, u"preview.png"_s);
        // Each answer is queued just before its export, because the file asker consumes one path
        // per request.
        f.nextFiles = {pdf};
        trigger(dialog, u"actExportPdf"_s);
        f.nextFiles = {rtf};
        trigger(dialog, u"actExportRtf"_s);
        trigger(dialog, u"actZoomIn"_s);
        trigger(dialog, u"actLast"_s);
        // A folder that does not exist, so the sheet export must end in a warning box, not a
        // crash.
        f.nextFiles = {u"/no/such/folder/x.xlsx"_s};
        trigger(dialog, u"actExportSheet"_s);
        dialog.accept();
    });
    f.printing->PrintBill(1, *f.bill.header, *f.bill.lines);
    QCOMPARE(answers.dialogsRun(), 1);
    QCOMPARE(pages, 1);
    QVERIFY(QFileInfo(pdf).size() > 1000);
    QCOMPARE(f.asked.first(), u"save PDF 保存文件"_s);
    // Two confirmation boxes for PDF and RTF, then the warning for the sheet.
    QCOMPARE(answers.boxes().size(), 3);
    QCOMPARE(answers.boxes()[0].text, u"已导出到 "_s + pdf);
    QCOMPARE(answers.boxes()[1].text, u"已导出到 "_s + rtf);
    QVERIFY(answers.boxes()[2].text.contains(u"无法写入文件"_s));
    QCOMPARE(answers.boxes()[2].caption, u"警告"_s);
    // the document a word processor opens: the bill's lines as a table, Chinese intact
    QProcess unrtf;
    unrtf.start(u"unrtf"_s, {u"--html"_s, rtf}); // Debian's converter reads code page 936 here
    QVERIFY(unrtf.waitForFinished(30000));
    const QString rtfText =
        QTextDocumentFragment::fromHtml(QString::fromUtf8(unrtf.readAllStandardOutput()))
            .toPlainText();
    // The capitals text is that of 1241.56, the TwoLines total.
    for (const QString &text :
         {u"商品采购单"_s, u"不锈钢合页"_s, u"123456"_s, u"壹仟贰佰肆拾壹元伍角陆分"_s})
        QVERIFY2(rtfText.contains(text), qPrintable(text + u'\n' + rtfText));
    // the first print stored the built-in template, waiting for upload
    QCOMPARE(f.row().changeflag, 1);
    // The stored bytes are exactly the built-in template for sj1, and changeflag 1 marks it as
    // new.
    QCOMPARE(f.row().text, *BuiltinReportTemplate(u"sj1"_s));
    QCOMPARE(f.printing->report().fileName(), u"sj1.fr3"_s);
}

void TestBillPrinting::designerMoveSaveReprintReload()
{
    TPrintingFixture f;
    f.printing->LoadBillTemplate(1);
    // Resetting changeflag to 0 makes the designer's save visible as a change to 2.
    f.store.data.ExecSql(u"update imageinfo set changeflag=0, updatetime=9"_s); // as downloaded
    ModalAnswers answers;
    QRectF moved;
    answers.driveNext([&](QDialog &dialog) {
        auto *designer = qobject_cast<TReportDesignerForm *>(&dialog);
        QVERIFY(designer);
        const TObjectRef customer = refOf(designer->document().model(), u"Memo4"_s);
        designer->scene().selectObjects({customer});
        QGraphicsView *view = designer->view();
        QGraphicsItem *item = designer->scene().itemFor(customer);
        const QPoint from = view->mapFromScene(item->mapToScene(item->boundingRect().center()));
        // The intermediate moves below let the view see a drag, not a click; 40 and 8 pixels move
        // Memo4 from (9, 2) to (19, 4) mm.
        const QPoint to = from + QPoint(40, 8); // 10 mm right, 2 mm down at 4 pixels a mm
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), from + QPoint(20, 4));
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        moved = objectRect(designer->document().model(), u"Memo4"_s);
        keepPicture(m_pictures, dialog, u"designer.png"_s);
        QVERIFY(dialog.isWindowModified()); // the title shows the unsaved edit
        trigger(dialog, u"actSave"_s);
        QVERIFY(!dialog.isWindowModified());
        // Rejecting after a save raises no question box, which the empty box list below confirms.
        dialog.reject(); // saved: closes without asking
    });
    f.printing->DesignTemplate(1);
    QCOMPARE(moved, QRectF(19, 4, 61, 5));
    QVERIFY(answers.boxes().isEmpty());
    QCOMPARE(f.row().changeflag, 2);

    // the next print uses the edited template
    QTemporaryDir dir;
    f.printing->PrintBill(1, *f.bill.header, *f.bill.lines, TBillOutput::Pdf,
                          dir.filePath(u"a.pdf"_s));
    QCOMPARE(objectRect(f.printing->report().reportTemplate(), u"Memo4"_s), QRectF(19, 4, 61, 5));

    // reloading the built-in template after yes brings the layout back, marked new
    answers.answerNext(QMessageBox::Yes);
    // Yes replaces the stored layout with the built-in one, so Memo4 is back at (9, 2) and
    // changeflag returns to 1.
    f.printing->ReloadTemplate(1);
    QCOMPARE(answers.boxes().last().text, u"您确实要重新装载打印报表吗？"_s);
    QCOMPARE(answers.boxes().last().caption, u"询问"_s);
    QCOMPARE(f.row().changeflag, 1);
    QCOMPARE(objectRect(f.printing->report().reportTemplate(), u"Memo4"_s), QRectF(9, 2, 61, 5));
    // With No, the changeflag of 0 set just before must survive the reload.
    answers.answerNext(QMessageBox::No); // no: nothing changes
    f.store.data.ExecSql(u"update imageinfo set changeflag=0"_s);
    f.printing->ReloadTemplate(1);
    QCOMPARE(f.row().changeflag, 0);
}

// Band heights changed in the designer, by dragging and by typing, reach the printed PDF.
void TestBillPrinting::designerBandHeightsReachThePrint()
{
    TPrintingFixture f;
    QTemporaryDir dir;
    const QString before = dir.filePath(u"before.pdf"_s);
    const QString after = dir.filePath(u"after.pdf"_s);
    f.printing->PrintBill(1, *f.bill.header, *f.bill.lines, TBillOutput::Pdf, before);
    ModalAnswers answers;
    QList<double> heights; // master data band after the drag, title band after typing and undo
    answers.driveNext([&](QDialog &dialog) {
        auto *designer = qobject_cast<TReportDesignerForm *>(&dialog);
        QVERIFY(designer);
        // Index 3 is checked below to be the master data band, the one that repeats for each line.
        const int data = 3;
        QCOMPARE(designer->document().model().bands[data].kind, TBandKind::MasterData);
        // drag the data band's lower edge 1 mm down (4 pixels a mm)
        QGraphicsView *view = designer->view();
        QGraphicsItem *edge = designer->scene().bandEdgeItem(data);
        QVERIFY(edge);
        const QPoint from = view->mapFromScene(edge->mapToScene(edge->boundingRect().center()));
        // The press must land on the edge item itself, not on an object above it, or the drag
        // would move something else.
        QCOMPARE(view->itemAt(from), edge);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), from + QPoint(0, 2));
        QTest::mouseMove(view->viewport(), from + QPoint(0, 4));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from + QPoint(0, 4));
        heights.append(designer->document().model().bands[data].height);

        // the band list: a selected object shows its band; the title band's height typed in
        // (the list stays on the band typed into, and Enter removes nothing), then undone
        auto *bands = dialog.findChild<QListWidget *>(u"lstBands"_s);
        auto *height = dialog.findChild<QDoubleSpinBox *>(u"edtBandHeight"_s);
        QVERIFY(bands && height);
        designer->scene().selectObjects({refOf(designer->document().model(), u"Memo4"_s)});
        // Memo4 lies in band 1, so selecting it moves the band list to row 1.
        QCOMPARE(bands->currentRow(), 1);
        bands->setCurrentRow(0);
        QCOMPARE(height->value(), 19.0);
        height->selectAll();
        QTest::keyClicks(height, u"30"_s);
        // Return commits the typed 30 mm; the band count must stay at 5, since Enter deletes
        // nothing.
        QTest::keyClick(height, Qt::Key_Return);
        QCOMPARE(designer->document().model().bands[0].height, 30.0);
        QCOMPARE(designer->document().model().bands.size(), 5);
        QCOMPARE(bands->currentRow(), 0);
        QVERIFY(bands->item(0)->text().contains(u"高 30 毫米"_s));
        // Undo puts the title band back at 19 mm, while the data band keeps its dragged 8 mm.
        trigger(dialog, u"actUndo"_s);
        QCOMPARE(height->value(), 19.0);
        heights.append(designer->document().model().bands[0].height);
        keepPicture(m_pictures, dialog, u"designer-band-height.png"_s);
        trigger(dialog, u"actSave"_s);
        dialog.reject();
    });
    f.printing->DesignTemplate(1);
    QCOMPARE(heights, (QList<double>{8, 19}));
    QVERIFY(answers.boxes().isEmpty());

    // six data rows 1 mm taller each: what follows them prints 6 mm lower
    f.printing->PrintBill(1, *f.bill.header, *f.bill.lines, TBillOutput::Pdf, after);
    // Six data rows each 1 mm taller push the stamp text down 6 mm = 6 / 25.4 × 72 ≈ 17.01 points,
    // compared at tenths: 170.
    const double lower = wordAt(after, u"单位盖章"_s).y() - wordAt(before, u"单位盖章"_s).y();
    QCOMPARE(qRound(lower * 10), qRound(6 / 25.4 * 72 * 10));
}

// Save-as writes only the chosen file, opening a file of a newer version is refused, and opening a
// saved copy loads its layout.
void TestBillPrinting::designerOpenAndSaveAsRules()
{
    TPrintingFixture f;
    QTemporaryDir dir;
    const QString copy = dir.filePath(u"copy.fr3"_s);
    const QString broken = dir.filePath(u"broken.fr3"_s);
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A template claiming version 7, which the designer must refuse with a box naming that
    // version.
    file.write("<report version=\"7\"/>");
    file.close();
    f.printing->LoadBillTemplate(1);
    const QByteArray stored = f.row().text;

    ModalAnswers answers;
    answers.driveNext([&](QDialog &dialog) {
        auto *designer = qobject_cast<TReportDesignerForm *>(&dialog);
        QVERIFY(designer);
        TReportDocument &document = designer->document();
        // Memo1 is moved 2 mm right before the save-as, so the copy holds the moved layout.
        document.moveObjects({refOf(document.model(), u"Memo1"_s)}, QPointF(2, 0));
        f.nextFiles = {copy};
        trigger(dialog, u"actSaveAs"_s); // the chosen file only
        const TReportTemplate edited = document.model();
        f.nextFiles = {broken};
        trigger(dialog, u"actOpen"_s); // a newer version: refused, nothing changes
        QVERIFY(document.model() == edited);
        f.nextFiles = {};
        trigger(dialog, u"actOpen"_s); // cancelled
        QVERIFY(document.model() == edited);
        // Undo returns the document to the stored layout, so opening the copy must bring the moved
        // Memo1 back, at (41, 7).
        document.undoStack().undo();
        f.nextFiles = {copy};
        trigger(dialog, u"actOpen"_s);
        QCOMPARE(objectRect(document.model(), u"Memo1"_s), QRectF(41, 7, 81, 7));
        dialog.reject(); // unsaved: asked, answered No
    });
    f.printing->DesignTemplate(1);
    // One save and three opens, the cancelled one included, since the asker logs a request before
    // answering it.
    QCOMPARE(f.asked, (QStringList{u"save Report 保存文件"_s, u"open Report 打开文件"_s,
                                   u"open Report 打开文件"_s, u"open Report 打开文件"_s}));
    QVERIFY(QFile::exists(copy));
    QCOMPARE(f.row().text, stored); // save-as left the stored template alone
    QCOMPARE(f.row().changeflag, 1);
    QCOMPARE(f.printing->report().fileName(), u"sj1.fr3"_s);
    QCOMPARE(answers.boxes().size(), 2);
    QVERIFY(answers.boxes()[0].text.contains(u"版本（7）"_s));
    QCOMPARE(answers.boxes()[1].text, u"报表已修改，是否保存？"_s);
}

// Stored bytes that are not a template: the designer never opens, printing throws, and the stored
// row stays untouched.
void TestBillPrinting::unloadableTemplateKeepsTheDesignerShut()
{
    TPrintingFixture f;
    f.store.data.InsertRow(u"imageinfo"_s, {{u"id"_s, u"X"_s},
                                            {u"unitid"_s, u"100"_s},
                                            {u"keyname"_s, u"sj1"_s},
                                            {u"imagename"_s, QByteArray("not a template")}});
    ModalAnswers answers;
    f.printing->DesignTemplate(1);
    QCOMPARE(answers.dialogsRun(), 0);
    QCOMPARE(answers.boxes().size(), 1);
    QVERIFY(answers.boxes()[0].text.contains(u"不是有效的XML"_s));
    QVERIFY_THROWS_EXCEPTION(TReportError, f.printing->PrintBill(1, *f.bill.header, *f.bill.lines));
    QCOMPARE(f.row().text, QByteArray("not a template"));
}

// A kind-2 bill's template menu has design, reload and help entries; help shows one box of six
// CRLF-separated lines.
void TestBillPrinting::templateMenuAndHelp()
{
    TPrintingFixture f;
    std::unique_ptr<QMenu> menu(f.printing->CreateTemplateMenu(2, nullptr));
    QStringList texts;
    for (QAction *action : menu->actions())
        texts.append(action->text());
    QCOMPARE(texts, (QStringList{u"普通报表设计"_s, u"重新装载普通报表"_s, u"打印设计帮助"_s}));
    ModalAnswers answers;
    menu->actions()[2]->trigger();
    QCOMPARE(answers.boxes().size(), 1);
    QCOMPARE(answers.boxes()[0].caption, u"提示"_s);
    const QStringList lines = answers.boxes()[0].text.split(u"\r\n"_s);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], u"打印设计："_s);
    QCOMPARE(lines[5], u"支持针式打印机，激光打印机，喷墨打印机，小票打印机；支持彩色或黑白。"_s);
}

void TestBillPrinting::printerOffsetAndFailures()
{
    TPrintingFixture f;
    QTemporaryDir dir;
    const TReportFunctions functions = BillReportFunctions();
    f.printing->LoadBillTemplate(1);
    const TPreparedReport prepared =
        TReportEngine(f.printing->report().reportTemplate(),
                      BillDatasets(*f.bill.header, *f.bill.lines), &functions)
            .prepare();
    // Prints the prepared bill to a PDF file with the given settings and returns whether the print
    // succeeded, leaving the reason in error.
    const auto printTo = [&](const QString &path, TPrintSettings settings, QString *error) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        SetPrinterPage(printer, prepared, settings);
        return PrintReportPages(prepared, settings, printer, error);
    };
    QString error;
    QVERIFY(printTo(dir.filePath(u"plain.pdf"_s), {true, 0, 0}, &error));
    QVERIFY(printTo(dir.filePath(u"offset.pdf"_s), {true, 10, 5}, &error));
    const double plain = wordX(dir.filePath(u"plain.pdf"_s), u"单位盖章"_s);
    const double offset = wordX(dir.filePath(u"offset.pdf"_s), u"单位盖章"_s);
    QVERIFY2(plain > 0 && offset > 0, qPrintable(u"%1 %2"_s.arg(plain).arg(offset)));
    // The second settings move the output 10 mm right: 10 / 25.4 × 72 ≈ 28.35 points, compared at
    // tenths: 283.
    QCOMPARE(qRound((offset - plain) * 10), qRound(10 / 25.4 * 72 * 10)); // 10 mm in points

    // a printer that cannot be used: the reason, no crash
    QVERIFY(!printTo(u"/no/such/folder/out.pdf"_s, {true, 0, 0}, &error));
    QVERIFY2(error.contains(u"打印机"_s), qPrintable(error));
    QVERIFY_THROWS_EXCEPTION(TReportError, f.printing->PrintBill(1, *f.bill.header, *f.bill.lines,
                                                                 TBillOutput::Pdf,
                                                                 u"/no/such/folder/bill.pdf"_s));

    // a printer that goes away in the middle of a two-page bill: the job stops at page 2 and
    // the preview says so (a warning, never silence), and the window stays usable
    QList<TBillLine> goods;
    // Twelve goods lines, which the template lays out on two pages, as checked below.
    for (int i = 1; i <= 12; ++i)
        goods.append({QString::number(i), u"商品%1"_s.arg(i), {}, u"个"_s, 1, 1});
    const TBillFixture longBill = TBillFixture::Make(1, goods);
    TPreparedReport twoPages =
        TReportEngine(f.printing->report().reportTemplate(),
                      BillDatasets(*longBill.header, *longBill.lines), &functions)
            .prepare();
    QCOMPARE(twoPages.pages.size(), 2);
    TVanishingPrinter vanishing(dir.filePath(u"gone.pdf"_s));
    // The job stops when the second page cannot start; the error names page 2 and newPage was
    // asked once.
    QVERIFY(!PrintReportPages(twoPages, {true, 0, 0}, vanishing, &error));
    QCOMPARE(vanishing.pagesAsked, 1);
    QVERIFY2(error.contains(u"第2页"_s), qPrintable(error));

    ModalAnswers answers;
    TReportPreviewForm preview(twoPages, {true, 0, 0}, {}, u"商品采购单"_s);
    TVanishingPrinter again(dir.filePath(u"again.pdf"_s));
    // The preview reports the interrupted job as a warning box, not silently.
    QVERIFY(!preview.printOn(again));
    QCOMPARE(answers.boxes().size(), 1);
    QCOMPARE(answers.boxes()[0].caption, u"警告"_s);
    QVERIFY2(answers.boxes()[0].text.contains(u"打印没有完成"_s),
             qPrintable(answers.boxes()[0].text));
    QPrinter unusable(QPrinter::HighResolution);
    unusable.setOutputFormat(QPrinter::PdfFormat);
    unusable.setOutputFileName(u"/no/such/folder/p.pdf"_s);
    // A printer whose file cannot be written adds a second box, and a working printer after it
    // succeeds with no new box.
    QVERIFY(!preview.printOn(unusable));
    QCOMPARE(answers.boxes().size(), 2);
    QPrinter fine(QPrinter::HighResolution);
    fine.setOutputFormat(QPrinter::PdfFormat);
    fine.setOutputFileName(dir.filePath(u"fine.pdf"_s));
    QVERIFY(preview.printOn(fine));
    QCOMPARE(answers.boxes().size(), 2);
}

// Every alias and hidden field of the bill datasets must resolve to a field of the editor's real
// header and line tables.
void TestBillPrinting::billEditorFieldsHaveEveryAlias()
{
    // the tables the bill editor prints from, with the fields it really has
    TMemTable header, lines;
    QVERIFY(header.setFieldDefs(BillHeaderFields()));
    QVERIFY(lines.setFieldDefs(BillLineFields()));
    for (const TReportDataset &dataset : BillDatasets(header, lines)) {
        for (const auto &[field, alias] : dataset.aliases)
            QVERIFY2(dataset.fieldFor(alias) >= 0, qPrintable(dataset.name + u'.' + alias));
        for (const QString &hidden : dataset.hidden)
            QVERIFY2(dataset.fieldFor(hidden) >= 0, qPrintable(dataset.name + u'.' + hidden));
    }
}

void TestBillPrinting::exportDialogProposesTheName()
{
    // the preview's export asks the system's dialog with the bill's title as the name: it
    // starts where documents are kept and proposes that name, with the kind's filter
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is redirected so the dialog's starting folder can be checked against a temporary
    // directory.
    qputenv("HOME", QFile::encodeName(home.path()));
    QStringList files, filters;
    QString folder;
    // Runs once the modal dialog's event loop is up, reads what the dialog offers, and cancels it.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        folder = dialog->directory().absolutePath();
        files = dialog->selectedFiles();
        filters = dialog->nameFilters();
        dialog->reject();
    });
    QString name = u"商品采购单.pdf"_s;
    // A cancelled dialog returns false and leaves the proposed name unchanged.
    QVERIFY(!SystemFileAsker()(TDialogMode::Save, u"PDF"_s, name, nullptr, u"保存文件"_s));
    qputenv("HOME", oldHome);
    QCOMPARE(name, u"商品采购单.pdf"_s); // cancelled: unchanged
    QVERIFY2(folder.startsWith(QDir(home.path()).absolutePath()), qPrintable(folder));
    QCOMPARE(files.size(), 1);
    QCOMPARE(QFileInfo(files.first()).fileName(), u"商品采购单.pdf"_s);
    QCOMPARE(filters, QStringList{u"PDF文件 (*.pdf)"_s});
}

void TestBillPrinting::printDialogKeepsTheBillsPaper()
{
    // the print button: the system's print dialog (here only "print to file"), then the
    // bill on its own 180 × 110 mm paper, whatever paper the dialog fell back to
    TPrintingFixture f;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"printed.pdf"_s);
    const TReportFunctions functions = BillReportFunctions();
    f.printing->LoadBillTemplate(1);
    // The preview gets the template's own print settings, so the printed page keeps the bill's
    // paper size.
    TReportPreviewForm preview(TReportEngine(f.printing->report().reportTemplate(),
                                             BillDatasets(*f.bill.header, *f.bill.lines),
                                             &functions)
                                   .prepare(),
                               f.printing->report().reportTemplate().print, {}, u"商品采购单"_s);
    ModalAnswers answers;
    bool toFile = false;
    answers.driveNext([&](QDialog &dialog) {
        auto *fileName = dialog.findChild<QLineEdit *>(u"filename"_s);
        toFile = fileName != nullptr;
        if (fileName)
            fileName->setText(pdf);
        dialog.accept();
    });
    preview.btnPrintClick();
    // Without a file name field there is nothing to print into, so the rest cannot be checked.
    if (!toFile)
        QSKIP("this print dialog has no output file to print into");
    QVERIFY(answers.boxes().isEmpty());
    QProcess info;
    info.start(u"pdfinfo"_s, {pdf});
    QVERIFY(info.waitForFinished(30000));
    const QString pageSize = QString::fromUtf8(info.readAllStandardOutput());
    // 180 × 110 mm
    QVERIFY2(QRegularExpression(u"Page size: +510(\\.\\d+)? x 31[12](\\.\\d+)? pts"_s)
                 .match(pageSize)
                 .hasMatch(),
             qPrintable(pageSize));
}

// The last member function is defined after the generated main, which is allowed because the class
// is declared above.
QTEST_MAIN(TestBillPrinting)
// A return prints on its kind's own built-in template; voided, any bill prints "已作废"
// across its page, in the PDF as on paper.
void TestBillPrinting::voidedBillsPrintMarked()
{
    TPrintingFixture f;
    QTemporaryDir dir;
    // A bill of kind SaleReturn, printed below through that kind's template, sj4.
    TBillFixture bill = TBillFixture::TwoLines(SaleReturn);
    const QString entered = dir.filePath(u"entered.pdf"_s);
    f.printing->PrintBill(SaleReturn, *bill.header, *bill.lines, TBillOutput::Pdf, entered);
    QCOMPARE(f.printing->report().reportTemplate().name, u"sj4"_s);
    // A bill not yet voided carries no mark; (-1, -1) means the word is absent from the PDF.
    QCOMPARE(wordAt(entered, u"已作废"_s), QPointF(-1, -1));
    QVERIFY(bill.header->edit());
    // Voiding is only a header field change; the same bill printed again must carry the mark.
    bill.header->setValue(u"billstate", BillVoided);
    QVERIFY(bill.header->post());
    const QString voided = dir.filePath(u"voided.pdf"_s);
    f.printing->PrintBill(SaleReturn, *bill.header, *bill.lines, TBillOutput::Pdf, voided);
    QVERIFY(wordAt(voided, u"已作废"_s).x() >= 0);
}

#include "tst_billprinting.moc"
