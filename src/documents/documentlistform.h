#pragma once

#include "common/memtable.h"
#include "documents/documentqueries.h"
#include "masterdata/baselistform.h"

#include <functional>

class QComboBox;
class QHBoxLayout;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TBillStateActions;
class TChartWindow;
class TDataGrid;
struct TStatedRow;

// One column of a document page's grid.
struct TListColumn
{
    QString field;
    QString caption;
    int width = 80;
    TFieldKind kind = TFieldKind::Text;
    enum Footer
    {
        NoFooter,
        FooterSum,
        FooterTotalText, // "合计"
    } footer = NoFooter;
    bool centred = false;
    bool dateOnly = false; // a business date: shown without its time
    QString sample{};      // a typical value the column is made wide enough for
    // A column of codes shown as their captions ("收入", "销售"); a row without a code
    // stays empty.
    QString (*codeCaption)(int code) = nullptr;
};

// What the six document pages share: the from-date and to-date boxes with the date range
// menu, the state choice of rows that have a state, the condition built from the page's
// query, the total line under the grid and the grid of the page's columns. A voided row is
// shown struck through and counts in no total. The bill and finance entry lists add their
// create, change and delete actions (change and delete only while a row is entered) and
// the state actions; the query pages a name box and nothing to change.
class TDocumentListForm : public TBaseListForm
{
    Q_OBJECT

public:
    // The columns shown as the service has them: a code shown by its caption is left out, a
    // business date is a date.
    QList<TFilterColumn> filterColumns() const override;
    enum Style
    {
        ListPage,  // dates start at the last three days; a date entry only sets the dates
        QueryPage, // dates start at today; a date entry queries at once
        DayPage,   // a query on one day (the to-date box alone, "截止"); starts at today
    };

    TDocumentListForm(Style style, const TDocumentQuery &query, const QList<TListColumn> &columns,
                      const QString &nameLabel = {}, QWidget *parent = nullptr);
    ~TDocumentListForm() override;

    // {kind} (pages without a kind take none): sets the starting dates and queries.
    void AfterPageOpened(const QVariantList &arguments) override;
    void AfterDataLoaded() override;

    // Sets the dates to the menu entry's range (and queries on a query page).
    void SetDateRange(int tag);
    // Builds the condition from the dates, the name box and the state choice and loads the
    // first page.
    virtual void Query();
    // The hidden column that keeps each row's state code once the rows are loaded (the
    // state column shows its caption).
    static inline const QString StateField = QStringLiteral("rowstate");
    // The row's state (TBillState); entered for rows without one.
    int rowState(int row) const;
    // The sums of the rows shown, as the total line shows them (each row signed when the
    // list holds both directions), and their net.
    TListSums totalSums() const;
    double totalAmount() const { return totalSums().net(); }

    // The editor a list opens for "增加(&N)" and "修改(&E)" (and a double-click on a row):
    // its class and its tab caption for a new or an existing row of the kind.
    void setEditor(const QString &formClass,
                   std::function<QString(bool existing, int kind)> caption);
    void AddNew();
    virtual void EditCurrent();
    // "导出(O)": the grid to a file; "打印(&P)": the grid's print preview, both titled
    // outputTitle().
    void ExportList();
    virtual void PrintList();
    virtual QString outputTitle() const;
    // "查询(&Q)" on the toolbar.
    virtual void QueryActionExecute() { Query(); }
    // "图表(&C)" of a page with a chart source: the page's range, kind, name and state as a
    // chart in the page's chart window (made at the first use, shown again after).
    void ShowChart();
    TChartWindow *chartWindow() const { return m_chartWindow; }

    int kind() const { return m_kind; }
    const QString &whereText() const { return m_whereText; }
    const TDocumentQuery &documentQuery() const { return m_query; }
    TMemTable &rows() { return m_rows; }
    const TMemTable &rows() const { return m_rows; }
    QDateEdit *fromDate() const { return m_from; }
    QDateEdit *toDate() const { return m_to; }
    QToolButton *dateButton() const { return m_dateButton; }
    QMenu *dateMenu() const { return m_dateMenu; }
    QLineEdit *nameBox() const { return m_name; }
    // "全部", "未审核", "已审核", "已作废"; null on a page whose rows have no state.
    QComboBox *stateBox() const { return m_state; }
    // "审核", "反审核", "作废" of a list of bills or entries; null elsewhere.
    TBillStateActions *stateActions() const { return m_stateActions; }
    QLabel *totalLabel() const { return m_total; }

protected:
    // The list's grid as the data grid (footer, export, print); null while the list base
    // shows a plain table view.
    TDataGrid *dataGrid() const;
    // The id of the current row; empty on an empty page.
    QString currentId() const;
    // What tells the current row apart in its editor's tab caption ("修改采购 CG…"); none by
    // default.
    virtual QString recordLabel() const { return {}; }
    // What the questions before the current row is voided or deleted name it by; its record
    // label by default.
    virtual QString questionLabel() const { return recordLabel(); }
    // "您确实要删除单据[XS…]吗？": the row by its question label.
    QString DeleteQuestion(const TUsageCount &uses) const override;
    // Gives the list the state actions over its table, beside 修改 and 删除.
    void addStateActions();
    // The service stored a row's new state; the row shows it already. A void of a bill
    // moves stock back.
    virtual void AfterStateChanged(const QString &id, int state);
    // Enables 修改, 删除 and the state actions for the current row.
    virtual void updateRowActions();
    // The total line: the sums of the query's totals by default.
    virtual QString totalText() const;
    void showTotal();
    // The row under the date bar where a page adds its own choices.
    QHBoxLayout *choiceBar();
    void changeEvent(QEvent *event) override;

private:
    // Widens the columns where the grid's font needs more for a typical value.
    void fitColumns();
    void buildDateBar(const QString &nameLabel);
    void buildToolBar();
    // Keeps each row's state code apart and takes voided rows out of the sums.
    void markStates();
    TStatedRow currentStatedRow() const;
    void showStoredState(const QJsonObject &row);
    // Codes to captions and business dates without their time, once the rows are loaded.
    void showReadableValues();

    Style m_style;
    TDocumentQuery m_query;
    QList<TListColumn> m_columns;
    TMemTable m_rows;
    int m_kind = 0;
    QString m_whereText;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QToolButton *m_dateButton = nullptr;
    QMenu *m_dateMenu = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_state = nullptr;
    TBillStateActions *m_stateActions = nullptr;
    QLabel *m_total = nullptr;
    QHBoxLayout *m_choiceBar = nullptr;
    QString m_editorClass;
    std::function<QString(bool, int)> m_editorCaption;
    TChartWindow *m_chartWindow = nullptr;
};
