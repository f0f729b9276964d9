#pragma once

#include "common/memtable.h"
#include "documents/billlines.h"
#include "documents/stockcheck.h"
#include "masterdata/baseinfoeditform.h"

#include <QAbstractItemView>
#include <QJsonArray>
#include <memory>
#include <optional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSpinBox;
class TDataGrid;
class TAllPagesReader;
class TBillStateActions;
class TBillPrinting;
class TTemplateStore;
class TLineInfo;

// The bill editor of every kind (purchases, sales and their returns): the header (cdsBatch, one
// goodsbatch row) with its counterpart, date, total and remarks, and the lines (cdsDetail,
// TBillLines) in an editable grid. Goods come in by scanning a code, a pinyin code or a bar code,
// or from the goods pick-list. Saving sends the lines first and the header only once the service
// has accepted them; the service issues the bill number and moves the stock, after which the stock
// quantities are downloaded.
class TBatchInfoEditForm : public TBaseInfoEditForm
{
    Q_OBJECT

public:
    explicit TBatchInfoEditForm(QWidget *parent = nullptr);
    ~TBatchInfoEditForm() override;

    // "增加采购", "修改销售", ...
    static QString PageCaption(bool existing, int kind);

    // {kind} for a new bill, {kind, id} for an existing one, {kind, {}, source id} for a new
    // return of the source bill.
    void AfterPageOpened(const QVariantList &arguments) override;
    // Opens a new return of a purchase or sale bill in a page of its own (one per source).
    static void OpenReturnOf(int sourceKind, const QString &sourceId);
    // Fills the new return from its source: its counterpart, and its lines at what is still
    // returnable, at the source's prices ("getreturnable").
    void StartReturnOf(const QString &sourceId);
    // The return filled from its source bill's header and lines (each with the quantity
    // still "returnable"); false, with nothing changed, when nothing is left to return.
    bool FillReturnOf(const QString &sourceId, const QJsonObject &bill, const QJsonArray &lines);
    // Shows the header's state beside the number and locks a bill that is not entered
    // (approved or voided: shown to be read), offering the actions its state allows.
    void ShowBillState();
    // The bill kind (TBillKind), with the kind's column layout.
    void SetRepType(int kind);
    int repType() const { return m_kind; }

    void NewRecord() override;
    void EditRecord(const QString &id) override;
    void AfterDataLoaded() override;
    void ApplyRecordKind() override;
    int UploadPending() override;
    void AfterSave(const TBaseResp *resp) override;

    void OnCustomerPicked(const TMemTable &customer);
    void ShowCustomerInfo();
    // Enter in the goods input box: the goods of that code, pinyin code or bar code.
    void ScanGoods();
    void ShowGoodsPick();
    void ShowCustomerPick();
    void btnSaveClick();
    void btnPrintClick();
    // "退货" on a stored purchase or sale bill.
    void btnReturnClick();

    TMemTable &header() { return m_batch; }
    TBillLines &lines() { return *m_lines; }
    QLabel *titleLabel() const { return m_title; }
    QLineEdit *customerBox() const { return m_custName; }
    QDateEdit *dateBox() const { return m_date; }
    QLineEdit *batchNoBox() const { return m_batchNo; }
    QLabel *customerInfo() const { return m_custInfo; }
    TDataGrid *lineGrid() const { return m_grid; }
    QSpinBox *detailNumBox() const { return m_detailNum; }
    QLineEdit *totalBox() const { return m_total; }
    QLineEdit *capitalsBox() const { return m_capitals; }
    // What was paid with the bill ("本次收款" or "本次付款" by kind) and the unpaid part beside it.
    QLabel *paidLabel() const { return m_paidLabel; }
    QLineEdit *paidBox() const { return m_paid; }
    QLabel *owedLabel() const { return m_owed; }
    QLineEdit *goodsInput() const { return m_goodsInput; }
    QLabel *lineInfoLabel() const { return m_lineInfo; }
    // "已保存单据 XS…": the number the service issued to the bill saved last on this page.
    QLabel *savedInfoLabel() const { return m_savedInfo; }
    QPushButton *btnPrint() const { return m_btnPrint; }
    // The bill's state beside its number ("已审核"); empty for a new bill.
    QLabel *stateLabel() const { return m_stateLabel; }
    TBillStateActions *stateActions() const { return m_stateActions; }
    QAction *returnAction() const { return m_returnAction; }
    // An approved or voided bill: shown to be read, nothing in it changes.
    bool isLocked() const { return m_locked; }
    QMenu *templateMenu() const { return m_templateMenu; }
    bool isSaving() const { return m_saving; }
    // Goods whose stock a bill taking stock out would take below zero (shown tinted).
    const QSet<QString> &shortGoods() const { return m_shortGoods; }

    // The grid.ini section of the line grid's layout: the class name and the bill kind.
    QString layoutSection() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QList<QStringList> EditedContent() const override;
    bool IsSaving() const override { return m_saving; }
    void SaveCancelled() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildHeader();
    void buildLines();
    void buildFooter();
    void buildBottomBar();
    QWidget *lineButton(const QString &text, const QString &name,
                        void (TBatchInfoEditForm::*slot)());
    bool beforeHeaderPost();
    void setTitleText();
    void detailNumChanged(int count);
    // What was paid follows the total until the person types in it (a cash sale stays one
    // step); the unpaid part follows both.
    void headerValueChanged(int row, int field);
    void paidEdited(const QString &text);
    void followTotal();
    void showOwed();
    // What was paid lies between 0 and the total; false, with the box focused and a warning,
    // otherwise (the typed text stays).
    bool checkPaid();

    void btnAddLineClick();
    void btnDelLineClick();
    void btnMoveUpClick();
    void btnMoveDownClick();

    void linesLoaded(const std::optional<QJsonArray> &rows, const QString &text, int code);
    void saveBill(bool print);
    void sendHeader();
    void linesSaved(const QString &busi, const QString &key, const QString &text, int code);
    void headerSaved(const QString &busi, const QString &key, const QString &text, int code);
    void saveFailed();
    // The service refused the save because another computer saved the bill meanwhile.
    bool refusedAsStale(int code, const QString &text);
    // The lines were stored but the header's save did not complete: the bill is not saved.
    void headerFailed(int code, const QString &text);
    void setSaveButtonsEnabled(bool enabled);
    // The bill through its template (preview); false when the template or the printer failed
    // (the reason was shown).
    bool printBill();
    // The bill printing of this page, made on first use; null without a local database.
    TBillPrinting *printing();
    // A template stored by the printing goes to the service at once.
    void uploadTemplates();
    void btnPrintDesignClick();
    void btnGridSetupClick();

    // A bill that takes stock below zero: asks, naming the goods and by how much, or refuses
    // when the unit forbids negative stock; true when the save may go on.
    bool confirmStockBelowZero();
    // Keeps the number the service issued in view (continuous add starts an empty bill).
    // The number the service gave a saved bill; empty when the reply names none.
    static QString issuedNumber(const TBaseResp *resp);
    void showIssuedNumber(const TBaseResp *resp);
    // An existing bill unchanged since it was loaded prints without being saved again.
    bool printsWithoutSaving() const;

    void stateStored(const QJsonObject &row);
    // A stored return's lines are held to what its source has left.
    void limitStoredReturn();
    void returnableLoaded(const QString &sourceId, const QString &text, int code);

    void currentLineChanged();
    void checkStock();
    void showLineStatus();
    std::optional<double> stockOf(const QString &goodsId);

    TMemTable m_batch;
    TBillLines *m_lines = nullptr;
    TAllPagesReader *m_lineReader = nullptr;
    TLineInfo *m_lineInfoProbe = nullptr;
    std::unique_ptr<TTemplateStore> m_templates;
    TBillPrinting *m_printing = nullptr;
    QMenu *m_templateMenu = nullptr; // "打印设计", made on first use
    int m_kind = 1;
    int m_layoutKind = 0; // the kind whose layout the grid shows; 0: none to write back
    bool m_printPending = false;
    bool m_saving = false;
    bool m_locked = false;
    TBillStateActions *m_stateActions = nullptr;
    QAction *m_returnAction = nullptr;
    QLabel *m_stateLabel = nullptr;
    QAbstractItemView::EditTriggers m_editTriggers;
    QString m_shownGoods;                          // goods id the line status tells about
    QHash<QString, std::optional<double>> m_stock; // local stock per goods, read once per bill
    TGoodsQuantities m_storedOut;                  // what the stored bill took out, per goods
    QSet<QString> m_shortGoods;

    QLabel *m_title = nullptr;
    QLabel *m_savedInfo = nullptr;
    QLineEdit *m_custName = nullptr;
    QDateEdit *m_date = nullptr;
    QLabel *m_batchNoLabel = nullptr;
    QLineEdit *m_batchNo = nullptr;
    QLabel *m_custInfo = nullptr;
    TDataGrid *m_grid = nullptr;
    QMenu *m_gridMenu = nullptr;
    QSpinBox *m_detailNum = nullptr;
    QLineEdit *m_total = nullptr;
    QLineEdit *m_capitals = nullptr;
    QLabel *m_paidLabel = nullptr;
    QLineEdit *m_paid = nullptr;
    QLabel *m_owed = nullptr;
    bool m_paidTyped = false;
    QLineEdit *m_batchDesc = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QLabel *m_lineInfo = nullptr;
    QLineEdit *m_goodsInput = nullptr;
    QPushButton *m_btnPrint = nullptr;
};
