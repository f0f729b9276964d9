// Figures of the report engine: a bill to PDF, the preview of a 50-line bill, and dragging
// an object in the designer with 200 objects on the page. Results: docs/benchmarks/printing.md.
#include "billfixture.h"
#include "printing/billdatasets.h"
#include "printing/report.h"
#include "printing/reportdesigner.h"
#include "printing/reportengine.h"
#include "printing/reportpainter.h"
#include "printing/reportpreview.h"
#include "printing/reportxml.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

namespace {

TReportTemplate builtin(int kind)
{
    // Looks up the built-in template for a bill kind and parses it. The parse happens outside the
    // benchmarks' timed loops.
    return ReadReportTemplate(*BuiltinReportTemplate(BillTemplateKey(kind))).report.value();
}

TBillFixture billWithLines(int count)
{
    QList<TBillLine> lines;
    // Line i has quantity i and price 12.5, so 50 lines give amounts from 12.5 up to 625.
    for (int i = 1; i <= count; ++i)
        lines.append({QString::number(i), QStringLiteral("不锈钢合页%1").arg(i),
                      QStringLiteral("4寸"), QStringLiteral("个"), double(i), 12.5});
    return TBillFixture::Make(1, lines, 6);
}

// The whole print of a two-line bill to PDF: template from its file form, layout, file.
void BM_BillToPdf(benchmark::State &state)
{
    const QByteArray text = *BuiltinReportTemplate(QStringLiteral("sj1"));
    const TBillFixture bill = TBillFixture::TwoLines();
    const TReportFunctions functions = BillReportFunctions();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bill.pdf"));
    for (auto _ : state) {
        TReport report;
        // The template text is parsed inside the loop, so each iteration includes loading, layout
        // and the PDF write.
        report.LoadTemplate(text);
        const TPreparedReport prepared =
            TReportEngine(report.reportTemplate(), BillDatasets(*bill.header, *bill.lines),
                          &functions)
                .prepare();
        // A failed write marks the benchmark as skipped instead of letting it report a time.
        if (!ExportReportPdf(prepared, path).ok)
            state.SkipWithError("PDF not written");
    }
}
BENCHMARK(BM_BillToPdf)->Unit(benchmark::kMillisecond);

// Layout alone (two passes) of a 50-line bill.
void BM_Prepare50Lines(benchmark::State &state)
{
    // Parsed once, outside the loop, so only the layout is timed.
    const TReportTemplate report = builtin(1);
    const TBillFixture bill = billWithLines(50);
    const TReportFunctions functions = BillReportFunctions();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TReportEngine(report, BillDatasets(*bill.header, *bill.lines), &functions).prepare());
    }
}
BENCHMARK(BM_Prepare50Lines)->Unit(benchmark::kMillisecond);

// The preview window of a 50-line bill (8 pages): prepared, shown, every page rendered.
void BM_Preview50Lines(benchmark::State &state)
{
    const TReportTemplate report = builtin(1);
    const TBillFixture bill = billWithLines(50);
    const TReportFunctions functions = BillReportFunctions();
    int pages = 0;
    for (auto _ : state) {
        TPreparedReport prepared =
            TReportEngine(report, BillDatasets(*bill.header, *bill.lines), &functions).prepare();
        // The prepared report is moved in, so each iteration prepares a new one.
        TReportPreviewForm preview(std::move(prepared), report.print, {},
                                   QStringLiteral("商品采购单"));
        preview.show();
        // Forces every page to render within the iteration: update, pending events, then a
        // synchronous repaint.
        preview.previewWidget()->updatePreview();
        QApplication::processEvents();
        preview.repaint();
        pages = preview.previewWidget()->pageCount();
    }
    // Reports the page count from the last iteration.
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Preview50Lines)->Unit(benchmark::kMillisecond);

// The designer with 200 objects: one frame of dragging an object (mouse move and repaint)
// and the drop (one undo step, the page brought up to date, repaint).
void BM_DesignerDrag200(benchmark::State &state)
{
    TReportTemplate model = builtin(1);
    TReportBand &header = *model.band(TBandKind::PageHeader);
    // Height 60 gives the added objects room on the page header.
    header.height = 60;
    // Objects are added to the page header until the first five bands together hold 200. They sit
    // in 8 columns 20 apart and 12 rows 5 apart: n = 9 goes to (25, 5).
    while (model.bands[0].objects.size() + model.bands[1].objects.size() +
               model.bands[2].objects.size() + model.bands[3].objects.size() +
               model.bands[4].objects.size() <
           200) {
        const int n = int(header.objects.size());
        header.objects.append(
            TReportObject{.name = QStringLiteral("Extra%1").arg(n),
                          .rect = QRectF(5 + (n % 8) * 20, (n / 8) % 12 * 5, 18, 4.5),
                          .text = QStringLiteral("[表.\"客户名称\"]"),
                          .frame = AllFrameSides});
    }
    TReport report;
    report.setTemplate(model);
    TReportDesignerForm designer(report, {});
    designer.show();
    QApplication::processEvents();
    // Argument 0 times a drag frame only. Argument 1 also drops the object on every iteration.
    const bool drop = state.range(0) == 1;
    QGraphicsView *view = designer.view();
    const TObjectRef target{1, 0};
    designer.scene().selectObjects({target});
    QGraphicsItem *item = designer.scene().itemFor(target);
    // The press lands on the centre of the target's item, mapped from scene to viewport
    // coordinates.
    QPoint at = view->mapFromScene(item->mapToScene(item->boundingRect().center()));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    int step = 4;
    for (auto _ : state) {
        // The sign flips each iteration, so the object moves 4 px left and back and stays near its
        // start however many iterations run.
        step = -step;
        at += QPoint(step, 0);
        QTest::mouseMove(view->viewport(), at);
        if (drop) {
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
            QApplication::processEvents();
        }
        view->viewport()->repaint();
        if (drop) {
            // The re-press falls outside the timing, so the next iteration starts with the button
            // held down and only the drop work is measured.
            state.PauseTiming();
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
            state.ResumeTiming();
        }
    }
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    // With drops, each release is counted as an undo step.
    state.counters["undo steps"] = designer.document().undoStack().count();
}
BENCHMARK(BM_DesignerDrag200)->Arg(0)->Arg(1)->ArgName("drop")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The application object is created before any benchmark builds widgets. Initialize then
    // consumes the benchmark flags from the command line.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
