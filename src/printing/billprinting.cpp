/*
 * Drives bill and statement printing from stored report templates: each action loads the form's
 * template into the one report object kept here, fills it with the given datasets and the bill
 * functions, and sends the result to a preview, a printer or a PDF file. It also offers designing,
 * reloading and help, directly and through a menu it builds. Changes made in the preview or
 * designer are saved through the template store for the current unit, and each save emits
 * templateSaved with the key.
 */
#include "printing/billprinting.h"

#include "platform/modal.h"
#include "printing/billdatasets.h"
#include "printing/reportbox.h"
#include "printing/reportdesigner.h"
#include "printing/reportengine.h"
#include "printing/reportexpr.h"
#include "printing/reportpainter.h"
#include "printing/reportpreview.h"
#include "printing/statementdatasets.h"
#include "store/storeerror.h"
#include "store/templatestore.h"

#include <QMenu>
#include <QMessageBox>
#include <QPrinter>

TPrintedForm BillPrintedForm(int billKind)
{
    return {BillTemplateKey(billKind), BillTitle(billKind), BillDatasetAliases(),
            BillDesignerFunctions()};
}

TPrintedForm StatementPrintedForm()
{
    return {StatementTemplateKey(), QStringLiteral("对账单"), StatementDatasetAliases(),
            BillDesignerFunctions()};
}

// The owner is also the QObject parent, so this object is destroyed with it.
TBillPrinting::TBillPrinting(TTemplateStore &templates, std::function<QString()> unitId,
                             TFileAsker askFile, QWidget *owner)
    : QObject(owner), m_templates(templates), m_unitId(std::move(unitId)),
      m_askFile(std::move(askFile)), m_owner(owner)
{
}

TBillPrinting::~TBillPrinting() = default;

void TBillPrinting::LoadBillTemplate(int kind)
{
    LoadTemplate(BillTemplateKey(kind));
}

void TBillPrinting::LoadTemplate(const QString &key)
{
    // The unit id is fetched on every load, so loading follows a unit change without rebuilding
    // this object.
    m_templates.LoadReportTemplate(m_report, key, m_unitId());
}

void TBillPrinting::PrintBill(int kind, const TMemTable &header, const TMemTable &lines,
                              TBillOutput output, const QString &pdfPath)
{
    Print(BillPrintedForm(kind), BillDatasets(header, lines), output, pdfPath,
          IsVoidedBill(header));
}

void TBillPrinting::Print(const TPrintedForm &form, const QList<TReportDataset> &datasets,
                          TBillOutput output, const QString &pdfPath, bool voided)
{
    // Loading first makes m_report hold this form's template; a load failure propagates as an
    // exception, as do the printer and PDF failures below.
    LoadTemplate(form.key);
    const TReportFunctions functions = BillReportFunctions();
    TPreparedReport prepared =
        TReportEngine(m_report.reportTemplate(), datasets, &functions).prepare();
    // The mark is added before the output is chosen, so preview, printer and PDF all show it.
    if (voided)
        MarkVoided(prepared);
    const QString &title = form.title;
    switch (output) {
    case TBillOutput::Preview: {
        TReportPreviewForm preview(std::move(prepared), m_report.reportTemplate().print, m_askFile,
                                   title, m_owner);
        const QString key = form.key;
        // print settings (套打 offsets) are kept with the template
        connect(&preview, &TReportPreviewForm::printSettingsChanged, this,
                [this, key](const TPrintSettings &settings) {
                    // A settings change in the preview is written into the loaded template and
                    // saved at once under the same key.
                    m_report.reportTemplate().print = settings;
                    m_templates.SaveReportTemplate(m_report, key, m_unitId());
                    emit templateSaved(key);
                });
        RunModal(preview);
        return;
    }
    case TBillOutput::Printer: {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(title);
        SetPrinterPage(printer, prepared, m_report.reportTemplate().print);
        QString error;
        // A print failure becomes a TReportError carrying the engine's message, so callers handle
        // it like other report errors.
        if (!PrintReportPages(prepared, m_report.reportTemplate().print, printer, &error))
            throw TReportError(error);
        return;
    }
    case TBillOutput::Pdf: {
        const TExportResult result = ExportReportPdf(prepared, pdfPath, title);
        if (!result.ok)
            throw TReportError(result.error);
        return;
    }
    }
}

void TBillPrinting::warn(const QString &text)
{
    RunReportBox(m_owner, QMessageBox::Warning, QStringLiteral("警告"), text);
}

void TBillPrinting::DesignTemplate(int kind)
{
    DesignTemplate(BillPrintedForm(kind));
}

void TBillPrinting::DesignTemplate(const TPrintedForm &form)
{
    try {
        // Unlike printing, a failed load here is shown as a warning and the designer does not
        // open.
        LoadTemplate(form.key);
    } catch (const std::exception &e) {
        warn(QString::fromStdString(e.what()));
        return;
    }
    TReportDesignerForm designer(m_report, m_askFile, m_owner, form.datasets,
                                 form.designerFunctions);
    designer.setSaveHandler([this](TReport &report) {
        // The key comes from the report's file name at save time, not from the form, so a report
        // saved under another name is stored under that name's key.
        const QString key = TTemplateStore::KeyOfFileName(report.fileName());
        m_templates.SaveReportTemplate(report, key, m_unitId());
        emit templateSaved(key);
    });
    RunModal(designer);
}

void TBillPrinting::ReloadTemplate(int kind)
{
    ReloadTemplate(BillTemplateKey(kind));
}

void TBillPrinting::ReloadTemplate(const QString &key)
{
    const auto answer = RunReportBox(m_owner, QMessageBox::Question, QStringLiteral("询问"),
                                     QStringLiteral("您确实要重新装载打印报表吗？"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Anything but Yes, including closing the box, leaves the template untouched; No is the
    // default button.
    if (answer != QMessageBox::Yes)
        return;
    try {
        m_templates.ReloadReportTemplate(m_report, key, m_unitId());
        // The signal follows only a successful reload; a failure is shown as a warning instead.
        emit templateSaved(key);
    } catch (const std::exception &e) {
        warn(QString::fromStdString(e.what()));
    }
}

QString TBillPrinting::DesignHelpText()
{
    return QStringList{
        QStringLiteral("打印设计："),
        QStringLiteral("纸张宽度高度：点击菜单文件-->页面设置。"),
        QStringLiteral("修改标题内容：双击文字，直接在里面修改。"),
        QStringLiteral("修改数据：把右侧的数据表达式拖进来，或双击进行编辑。"),
        QStringLiteral(
            "此外，可以设置图章，条码，可以设置打印一联或三联，可以设置机打或普通打印。"),
        QStringLiteral("支持针式打印机，激光打印机，喷墨打印机，小票打印机；支持彩色或黑白。")}
        .join(QStringLiteral("\r\n"));
}

void TBillPrinting::ShowDesignHelp()
{
    RunReportBox(m_owner, QMessageBox::Information, QStringLiteral("提示"), DesignHelpText());
}

QMenu *TBillPrinting::CreateTemplateMenu(int kind, QWidget *parent)
{
    return CreateTemplateMenu(BillPrintedForm(kind), parent);
}

QMenu *TBillPrinting::CreateTemplateMenu(const TPrintedForm &form, QWidget *parent)
{
    // The menu belongs to parent, or to the caller when parent is null.
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pmReport"));
    QAction *design = menu->addAction(QStringLiteral("普通报表设计"));
    design->setObjectName(QStringLiteral("actDesignReport"));
    // The form is copied into the lambda so the action outlives the caller's form; with this as
    // context the connections go when this object is destroyed.
    connect(design, &QAction::triggered, this, [this, form] { DesignTemplate(form); });
    QAction *reload = menu->addAction(QStringLiteral("重新装载普通报表"));
    reload->setObjectName(QStringLiteral("actReloadReport"));
    connect(reload, &QAction::triggered, this, [this, key = form.key] { ReloadTemplate(key); });
    QAction *help = menu->addAction(QStringLiteral("打印设计帮助"));
    help->setObjectName(QStringLiteral("actDesignHelp"));
    connect(help, &QAction::triggered, this, [this] { ShowDesignHelp(); });
    return menu;
}
