#pragma once

#include "printing/fileasker.h"
#include "printing/report.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QMenu;
class QWidget;
class TMemTable;
class TTemplateStore;
struct TReportDataset;

// A printed form: the key of its template in the template store, the title of its prints
// and what the designer offers its author. The bill kinds and the partner statement
// (对账单) differ only by these values.
struct TPrintedForm
{
    QString key;
    QString title;
    QList<QPair<QString, QStringList>> datasets; // the datasets' names with their aliases
    QStringList designerFunctions;
};
// "sj1" … "sj4" with the bill's title and datasets.
TPrintedForm BillPrintedForm(int billKind);
// "dzd": "对账单" with the statement's datasets.
TPrintedForm StatementPrintedForm();

enum class TBillOutput
{
    Preview, // the preview window, modal; the user prints or exports from there
    Printer, // the default printer, without a dialog
    Pdf,     // a PDF file
};

// Printing bills through their templates, and the template menu of the bill editor. The
// bill editor keeps one for its page (it holds the report object) and calls, after a save
// with printing pending:
//
//   m_printing.PrintBill(m_repType, cdsBatch, cdsDetail);   // preview, modal
//
// with its header table (one row, dataset "表") and its line table (dataset "商品": the rows
// its filter shows, blank filler lines included). The template of the kind ("sj1", "sj2")
// is loaded from the template store every time, the built-in one on first use; a template
// that cannot be loaded, a printer that fails and a PDF that cannot be written throw
// TReportError or TStoreError, for the caller's general error display.
//
// The button "打印设计" pops CreateTemplateMenu(kind) at the mouse position. Any other printed
// form (the statement) goes through the same steps by its TPrintedForm.
class TBillPrinting : public QObject
{
    Q_OBJECT

public:
    TBillPrinting(TTemplateStore &templates, std::function<QString()> unitId, TFileAsker askFile,
                  QWidget *owner);
    ~TBillPrinting() override;

    void PrintBill(int kind, const TMemTable &header, const TMemTable &lines,
                   TBillOutput output = TBillOutput::Preview, const QString &pdfPath = {});
    // The form's template over the datasets; a voided print carries "已作废" on every page.
    void Print(const TPrintedForm &form, const QList<TReportDataset> &datasets,
               TBillOutput output = TBillOutput::Preview, const QString &pdfPath = {},
               bool voided = false);

    // The store's template of the kind (or the built-in one) into the report object.
    void LoadBillTemplate(int kind);
    void LoadTemplate(const QString &key);
    // "普通报表设计": the designer on the kind's template, modal; a template that cannot be
    // loaded is reported and the designer does not open.
    void DesignTemplate(int kind);
    void DesignTemplate(const TPrintedForm &form);
    // "重新装载普通报表": after the user confirmed, the built-in template replaces the stored one.
    void ReloadTemplate(int kind);
    void ReloadTemplate(const QString &key);
    // "打印设计帮助".
    void ShowDesignHelp();
    static QString DesignHelpText();

    // The template menu: "普通报表设计", "重新装载普通报表", "打印设计帮助".
    QMenu *CreateTemplateMenu(int kind, QWidget *parent);
    QMenu *CreateTemplateMenu(const TPrintedForm &form, QWidget *parent);

    TReport &report() { return m_report; }

signals:
    // A template was stored (designer save, print settings, reload): the page uploads it at
    // once, so the unit's other installations print with it after their next
    // synchronisation.
    void templateSaved(const QString &key);

private:
    void warn(const QString &text);

    TTemplateStore &m_templates;
    std::function<QString()> m_unitId;
    TFileAsker m_askFile;
    QPointer<QWidget> m_owner;
    TReport m_report;
};
