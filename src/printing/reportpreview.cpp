/*
 * Prints prepared pages and hosts the preview dialog. SetPrinterPage gives a printer the report's
 * paper size and the stationery settings. PrintReportPages paints each page through
 * PaintReportPage and reports the first printer failure as text. TReportPreviewForm keeps its own
 * high-resolution printer for QPrintPreviewWidget, which calls paintPages each time it rebuilds.
 * The toolbar prints, edits the page setup, zooms, moves between pages and exports; page-setup
 * changes are stored in the form, reapplied to the preview printer and sent out through
 * printSettingsChanged.
 */
#include "printing/reportpreview.h"

#include "platform/modal.h"
#include "printing/reportbox.h"
#include "printing/reportpainter.h"
#include "printing/reportrtf.h"
#include "printing/reportsheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

void SetPrinterPage(QPrinter &printer, const TPreparedReport &report,
                    const TPrintSettings &settings)
{
    // The first page's size stands for the whole job; a report without pages gets A4, 210 × 297
    // mm.
    const QSizeF size = report.pages.isEmpty() ? QSizeF(210, 297) : report.pages.first().size;
    printer.setFullPage(settings.fullPage);
    printer.setPageSize(QPageSize(size, QPageSize::Millimeter));
    // Resets any orientation the printer held, so the size's width and height are used as given.
    printer.setPageOrientation(QPageLayout::Portrait);
    // Margins are zeroed only for full-page printing; otherwise the printer keeps its own margins.
    if (settings.fullPage)
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool PrintReportPages(const TPreparedReport &report, const TPrintSettings &settings,
                      QPrinter &printer, QString *error, TFakeBold fakeBold)
{
    // Stores the message only when `error` is non-null and always returns false, so callers can
    // return its result directly.
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Error and Aborted are the QPrinter states of a failed or cancelled job.
    const auto broken = [&printer] {
        return printer.printerState() == QPrinter::Error ||
               printer.printerState() == QPrinter::Aborted;
    };
    if (report.pages.isEmpty())
        return fail(QStringLiteral("报表没有页面"));
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(QStringLiteral("无法使用打印机“%1”").arg(printer.printerName()));
    const QPointF offset(settings.offsetX, settings.offsetY);
    for (int i = 0; i < report.pages.size(); ++i) {
        // a printer that went away stops the job at the page it failed on
        if ((i > 0 && !printer.newPage()) || broken()) {
            // The painter is ended before returning, which closes the job.
            painter.end();
            return fail(QStringLiteral("打印机“%1”在打印第%2页时出错，打印没有完成")
                            .arg(printer.printerName())
                            .arg(i + 1));
        }
        PaintReportPage(painter, report.pages[i], offset, fakeBold);
    }
    // Ending the painter finishes the job; a failure there, or an Error or Aborted state after the
    // last page, still counts as failed.
    if (!painter.end() || broken())
        return fail(QStringLiteral("打印机“%1”出错，打印没有完成").arg(printer.printerName()));
    return true;
}

namespace {

// Full page and the offset for pre-printed stationery.
class TPrintSetupDialog : public QDialog
{
public:
    // The fields start from the given settings; settings() reads them back after the dialog is
    // accepted.
    TPrintSetupDialog(const TPrintSettings &settings, QWidget *parent) : QDialog(parent)
    {
        setWindowTitle(QStringLiteral("页面设置"));
        setObjectName(QStringLiteral("PrintSetupDialog"));
        m_fullPage = new QCheckBox(QStringLiteral("整页打印（忽略打印机边距）"), this);
        m_fullPage->setObjectName(QStringLiteral("chkFullPage"));
        m_fullPage->setChecked(settings.fullPage);
        m_offsetX = offsetBox(QStringLiteral("edtOffsetX"), settings.offsetX);
        m_offsetY = offsetBox(QStringLiteral("edtOffsetY"), settings.offsetY);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *form = new QFormLayout(this);
        form->addRow(m_fullPage);
        form->addRow(QStringLiteral("套打水平偏移(毫米):"), m_offsetX);
        form->addRow(QStringLiteral("套打垂直偏移(毫米):"), m_offsetY);
        form->addRow(buttons);
    }

    TPrintSettings settings() const
    {
        // The order follows TPrintSettings: fullPage, offsetX, offsetY.
        return {m_fullPage->isChecked(), m_offsetX->value(), m_offsetY->value()};
    }

private:
    QDoubleSpinBox *offsetBox(const QString &name, double value)
    {
        // Offsets range from -50 to 50 mm with one decimal in 0.5 mm steps; a stored value outside
        // that range is clamped when shown and returned clamped.
        auto *box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setRange(-50, 50);
        box->setDecimals(1);
        box->setSingleStep(0.5);
        box->setValue(value);
        return box;
    }

    QCheckBox *m_fullPage;
    QDoubleSpinBox *m_offsetX;
    QDoubleSpinBox *m_offsetY;
};

} // namespace

// The form owns the preview printer; the preview widget takes its paper from it.
TReportPreviewForm::TReportPreviewForm(TPreparedReport report, TPrintSettings settings,
                                       TFileAsker askFile, const QString &title, QWidget *parent)
    : QDialog(parent), m_report(std::move(report)), m_settings(settings),
      m_askFile(std::move(askFile)), m_title(title),
      m_previewPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("TReportPreviewForm"));
    setWindowTitle(QStringLiteral("打印预览 - %1").arg(title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 640);

    // The paper is set before the widget exists, so the first preview already has the report's
    // size.
    SetPrinterPage(*m_previewPrinter, m_report, m_settings);
    m_preview = new QPrintPreviewWidget(m_previewPrinter.get(), this);
    m_preview->setObjectName(QStringLiteral("preview"));
    // paintPages fills the preview on each rebuild; previewChanged keeps the page label current.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &TReportPreviewForm::paintPages);
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this,
            &TReportPreviewForm::updatePageLabel);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    // Gives each action an object name and connects its triggered signal to the slot.
    const auto action = [bar](const QString &name, const QString &text, auto &&slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        QObject::connect(a, &QAction::triggered, slot);
        return a;
    };
    action(QStringLiteral("actPrint"), QStringLiteral("打印"), [this] { btnPrintClick(); });
    action(QStringLiteral("actPageSetup"), QStringLiteral("页面设置"),
           [this] { btnPageSetupClick(); });
    bar->addSeparator();
    action(QStringLiteral("actZoomIn"), QStringLiteral("放大"), [this] { m_preview->zoomIn(); });
    action(QStringLiteral("actZoomOut"), QStringLiteral("缩小"), [this] { m_preview->zoomOut(); });
    action(QStringLiteral("actFitWidth"), QStringLiteral("适合宽度"),
           [this] { m_preview->fitToWidth(); });
    action(QStringLiteral("actWholePage"), QStringLiteral("整页"),
           [this] { m_preview->fitInView(); });
    bar->addSeparator();
    // Preview pages count from 1; Prior and Next clamp to 1 and to pageCount, so Prior on page 1
    // stays there.
    action(QStringLiteral("actFirst"), QStringLiteral("首页"),
           [this] { m_preview->setCurrentPage(1); });
    action(QStringLiteral("actPrior"), QStringLiteral("上一页"),
           [this] { m_preview->setCurrentPage(qMax(1, m_preview->currentPage() - 1)); });
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    bar->addWidget(m_pageLabel);
    action(QStringLiteral("actNext"), QStringLiteral("下一页"), [this] {
        m_preview->setCurrentPage(qMin(m_preview->pageCount(), m_preview->currentPage() + 1));
    });
    action(QStringLiteral("actLast"), QStringLiteral("末页"),
           [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    bar->addSeparator();
    action(QStringLiteral("actExportPdf"), QStringLiteral("导出PDF"),
           [this] { btnExportPdfClick(); });
    action(QStringLiteral("actExportPicture"), QStringLiteral("导出图片"),
           [this] { btnExportPictureClick(); });
    action(QStringLiteral("actExportSheet"), QStringLiteral("导出表格"),
           [this] { btnExportSheetClick(); });
    action(QStringLiteral("actExportRtf"), QStringLiteral("导出RTF"),
           [this] { btnExportRtfClick(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_preview, 1);
    m_preview->fitToWidth();
}

TReportPreviewForm::~TReportPreviewForm() = default;

int TReportPreviewForm::currentPage() const
{
    return m_preview->currentPage();
}

void TReportPreviewForm::paintPages(QPrinter *printer)
{
    QString error;
    // Offsets are left at zero, so the preview shows the pages without the stationery shift, and
    // the full-page flag comes from the preview printer.
    PrintReportPages(m_report, TPrintSettings{printer->fullPage(), 0, 0}, *printer, &error,
                     TFakeBold::Drawn); // the preview draws text as outlines
}

void TReportPreviewForm::updatePageLabel()
{
    // Reads, for example, " 3 / 12 " on the third of twelve pages.
    m_pageLabel->setText(
        QStringLiteral(" %1 / %2 ").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void TReportPreviewForm::btnPrintClick()
{
    // A new printer for each job, separate from the preview's printer.
    QPrinter printer(QPrinter::HighResolution);
    SetPrinterPage(printer, m_report, m_settings);
    printer.setDocName(m_title);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    // the dialog may fall back to its own paper (Letter, A4); the bill's paper is the
    // template's (the designer's page setup), so it goes to whichever printer was chosen
    SetPrinterPage(printer, m_report, m_settings);
    printOn(printer);
}

bool TReportPreviewForm::printOn(QPrinter &printer)
{
    QString error;
    // Uses the stored settings, offsets included, and the font engine's bold; a failure is shown
    // as a warning and returns false.
    if (PrintReportPages(m_report, m_settings, printer, &error))
        return true;
    RunReportBox(this, QMessageBox::Warning, QStringLiteral("警告"), error);
    return false;
}

void TReportPreviewForm::btnPageSetupClick()
{
    TPrintSetupDialog dialog(m_settings, this);
    // Cancelling or leaving the settings unchanged does nothing, so no signal is sent.
    if (RunModal(dialog) != QDialog::Accepted || dialog.settings() == m_settings)
        return;
    m_settings = dialog.settings();
    // Reapplied to the preview printer and the preview rebuilt, so a full-page change shows at
    // once.
    SetPrinterPage(*m_previewPrinter, m_report, m_settings);
    m_preview->updatePreview();
    emit printSettingsChanged(m_settings);
}

QString TReportPreviewForm::askSaveFile(const QString &kind, const QString &suffix)
{
    // The proposed name is the title plus the suffix, for example "Bill.pdf".
    QString fileName = m_title + u'.' + suffix;
    // Empty when there is no asker or the user cancels; each export treats that as nothing to do.
    if (!m_askFile ||
        !m_askFile(TDialogMode::Save, kind, fileName, this, QStringLiteral("保存文件")))
        return {};
    // A name with no dot gets the suffix ("out" becomes "out.pdf"), while a name with any dot,
    // such as "a.b", is kept as typed.
    if (!fileName.contains(u'.'))
        fileName += u'.' + suffix;
    return fileName;
}

void TReportPreviewForm::showExportResult(bool ok, const QString &error, const QString &path)
{
    // Success names the path; failure shows only the exporter's message.
    if (ok)
        RunReportBox(this, QMessageBox::Information, QStringLiteral("提示"),
                     QStringLiteral("已导出到 %1").arg(path));
    else
        RunReportBox(this, QMessageBox::Warning, QStringLiteral("警告"), error);
}

void TReportPreviewForm::btnExportPdfClick()
{
    const QString path = askSaveFile(QStringLiteral("PDF"), QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    const TExportResult result = ExportReportPdf(m_report, path, m_title);
    showExportResult(result.ok, result.error, path);
}

void TReportPreviewForm::btnExportPictureClick()
{
    const QString path = askSaveFile(QStringLiteral("Picture"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    // Pictures are made at 200 dpi, so an A4 page becomes about 1654 × 2339 pixels.
    const TExportResult result = ExportReportImages(m_report, path, 200);
    showExportResult(result.ok, result.error, path);
}

void TReportPreviewForm::btnExportSheetClick()
{
    const QString path = askSaveFile(QStringLiteral("XLS"), QStringLiteral("xlsx"));
    if (path.isEmpty())
        return;
    QString error;
    // The sheet and RTF exporters report through an out-parameter rather than TExportResult; their
    // result is shown with the same message box.
    const bool ok = ExportReportSheet(m_report, path, &error);
    showExportResult(ok, error, path);
}

void TReportPreviewForm::btnExportRtfClick()
{
    const QString path = askSaveFile(QStringLiteral("RTF"), QStringLiteral("rtf"));
    if (path.isEmpty())
        return;
    QString error;
    const bool ok = ExportReportRtf(m_report, path, &error);
    showExportResult(ok, error, path);
}
