/*
 * Takes two pictures of the printing windows from a bill's built-in template, without touching the
 * template store. The template is read from the program and prepared against the bill's header and
 * line tables. The result is shown in a preview window and saved as a picture. The same template
 * is then opened in a designer with no save handler and its first object selected, and that window
 * is saved as a second picture.
 */
#include "printing/printingscreenshots.h"

#include "platform/pictures.h"
#include "printing/billdatasets.h"
#include "printing/report.h"
#include "printing/reportdesigner.h"
#include "printing/reportengine.h"
#include "printing/reportexpr.h"
#include "printing/reportpreview.h"

#include <QDir>
#include <QPrintPreviewWidget>

namespace {

// A file dialog never opens while pictures are taken.
bool noFile(TDialogMode, const QString &, QString &, QWidget *, const QString &)
{
    // Every request counts as cancelled, so neither window can open a file dialog while the
    // pictures are taken.
    return false;
}

} // namespace

bool SavePrintingScreenshots(const TMemTable &header, const TMemTable &lines, int billKind,
                             const QDir &folder)
{
    const QString key = BillTemplateKey(billKind);
    // A kind without a built-in template, or one whose template fails to load, returns false
    // before any window opens.
    const std::optional<QByteArray> builtin = BuiltinReportTemplate(key);
    if (!builtin)
        return false;
    TReport report;
    try {
        report.LoadTemplate(*builtin);
    } catch (const TReportError &) {
        return false;
    }
    // The file name the store would use gives the designer the same window title a stored template
    // would have.
    report.SetFileName(TTemplateStore::FileNameOfKey(key));

    const TReportFunctions billFunctions = BillReportFunctions();
    {
        TPreparedReport prepared =
            TReportEngine(report.reportTemplate(), BillDatasets(header, lines), &billFunctions)
                .prepare();
        TReportPreviewForm preview(std::move(prepared), report.reportTemplate().print, noFile,
                                   BillTitle(billKind));
        preview.show();
        // The preview is drawn now, so the picture holds the pages rather than an empty widget.
        preview.previewWidget()->updatePreview();
        if (!SaveWidgetPicture(&preview, folder, QStringLiteral("print-preview.png")))
            return false;
    }

    // no save handler: the designer cannot write the template anywhere
    TReportDesignerForm designer(report, noFile, nullptr, BillDatasetAliases(),
                                 BillDesignerFunctions());
    designer.show();
    designer.scene().selectObjects({TObjectRef{0, 0}}); // the title, with its properties shown
    return SaveWidgetPicture(&designer, folder, QStringLiteral("report-designer.png"));
}
