#pragma once

#include "printing/fileasker.h"
#include "printing/reportengine.h"
#include "printing/reportmodel.h"
#include "printing/reportpainter.h"

#include <QDialog>

class QPrinter;
class QPrintPreviewWidget;
class QLabel;

// Prints prepared pages on a printer: every page at the report's own paper size, the whole
// sheet addressable when `settings.fullPage`, everything moved by the settings' offset (mm)
// for pre-printed stationery. False (with the reason) when the printer cannot be used or
// goes away while printing.
bool PrintReportPages(const TPreparedReport &report, const TPrintSettings &settings,
                      QPrinter &printer, QString *error = nullptr,
                      TFakeBold fakeBold = TFakeBold::FontEngine);

// The preview window: Qt's print preview inside our own window with print, page setup
// (full page, x/y offset for pre-printed forms), zoom, page navigation and export to PDF,
// pictures (PNG, JPEG), a spreadsheet (.xls, .xlsx) and a word-processor document (.rtf). Changed
// print settings are announced by `printSettingsChanged`, so that the owner keeps them with the
// template.
class TReportPreviewForm : public QDialog
{
    Q_OBJECT

public:
    TReportPreviewForm(TPreparedReport report, TPrintSettings settings, TFileAsker askFile,
                       const QString &title, QWidget *parent = nullptr);
    ~TReportPreviewForm() override;

    const TPrintSettings &printSettings() const { return m_settings; }
    QPrintPreviewWidget *previewWidget() const { return m_preview; }
    int currentPage() const;
    // Prints on a printer the user chose; a printer that fails is reported, and false.
    bool printOn(QPrinter &printer);

signals:
    void printSettingsChanged(const TPrintSettings &settings);

public slots:
    void btnPrintClick();
    void btnPageSetupClick();
    void btnExportPdfClick();
    void btnExportPictureClick();
    void btnExportSheetClick();
    void btnExportRtfClick();

private:
    void paintPages(QPrinter *printer);
    void updatePageLabel();
    // Asks for a file of a kind; empty when the user cancelled.
    QString askSaveFile(const QString &kind, const QString &suffix);
    void showExportResult(bool ok, const QString &error, const QString &path);

    TPreparedReport m_report;
    TPrintSettings m_settings;
    TFileAsker m_askFile;
    QString m_title;
    std::unique_ptr<QPrinter> m_previewPrinter;
    QPrintPreviewWidget *m_preview = nullptr;
    QLabel *m_pageLabel = nullptr;
};

// The page layout of the report's first page on a printer.
void SetPrinterPage(QPrinter &printer, const TPreparedReport &report,
                    const TPrintSettings &settings);
