#pragma once

#include "grid/listfilter.h"
#include "shell/baseinfoform.h"

#include <QHash>
#include <QJsonObject>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QVBoxLayout;
class TDataGrid;

// Base of every list page: one page of rows that the service selected, sorted and counted.
// Adds the page bar with its four page buttons and counts, sorting by a click on a column
// title, deleting the current row after a question, refreshing, reloading when an editor
// changed the table, and the grid's column layout between runs.
class TBaseListForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    // The actions of the list, in order; RefreshAction and CustomizeViewAction are handled here.
    enum ActionId
    {
        AddNewAction,
        DeleteAction,
        EditAction,
        PrintPreviewAction,
        PrintAction,
        ImportAction,
        ExportAction,
        FiltrateAction,
        RefreshAction,
        ExitAction,
        CustomizeViewAction,
        ShowChartAction,
        QueryAction,
        CheckAction,
        ActionCount
    };

    explicit TBaseListForm(QWidget *parent = nullptr);
    ~TBaseListForm() override;

    QAction *action(ActionId id) const { return m_actions[id]; }
    TDataGrid *grid() const { return m_grid; }
    QToolBar *toolBar() const { return m_toolBar; }
    QWidget *pagePanel() const { return m_pagePanel; }
    QLabel *pageInfo() const { return m_pageInfo; }
    const QJsonObject &pageObject() const { return m_pageObject; }
    // The grid's row menu (right click); it ends with "修改记录" of the current row, shown on
    // lists of a table whose records have a history.
    QMenu *rowMenu() const { return m_rowMenu; }
    QAction *historyAction() const { return m_historyAction; }
    // "修改记录": the current row's history from the service.
    void HistoryActionExecute();

    // The page manager opens a list and then it loads its first page.
    void AfterPageOpened(const QVariantList &arguments) override;
    void ApplyPageInfo(const QJsonObject &page) override;
    void RefreshIfChanged() override;
    // Called with the id of the row about to be deleted.
    virtual void BeforeDeleteRow(const QString &id) { Q_UNUSED(id); }
    // Called with the id of a row the service has deleted.
    virtual void AfterRowDeleted(const QString &id) { Q_UNUSED(id); }

    // Marks the table clean and loads the first page with the current selection.
    void Reload();
    // Tells the other lists of the table that it changed; this list shows the change already
    // and does not reload for it.
    void markChangedHere();
    // Asks, then deletes the current row on the service and from the page. A refused or
    // failed delete is shown and the list reloads, so the row comes back. When the list
    // counts the records that use the row, the count is asked for first and named in the
    // question.
    void DeleteCurrent();

    // The records that use a row: a query source of the service and its condition; with
    // distinctBills the lines found are counted by their bill ("batchid").
    struct TUsageQuery
    {
        QString source;
        QString where;
        bool distinctBills = false;
    };
    // How many records use a row; count -1 when it is not known, atLeast when the reply
    // held only part of them.
    struct TUsageCount
    {
        int count = -1;
        bool atLeast = false;
    };
    // The question before the current row is deleted.
    virtual QString DeleteQuestion(const TUsageCount &uses) const;
    // What uses the current row; an empty source asks at once.
    virtual TUsageQuery DeleteUsageQuery() const { return {}; }
    // The count in a "selecttable" reply; -1 when the reply is no page.
    static TUsageCount CountUses(const QString &text, int code, bool distinctBills);
    // "同步(&R)": reloads, and synchronises the local table when the page keeps one.
    virtual void RefreshActionExecute();
    // "显示(&V)": the column setup ("列自定义") of the list's grid; the visibility chosen
    // there reaches grid.ini with the layout save when the page closes.
    void CustomizeViewActionExecute();
    // "过滤(&F)": the filter dialog over the columns shown; the filter chosen is applied with
    // the page's own condition and search text, shown above the grid with "清除过滤", and
    // kept in grid.ini for this page and user.
    void FiltrateActionExecute();
    void ApplyFilter(const TListFilter &filter);
    const TListFilter &filter() const { return m_filter; }
    QLabel *filterText() const { return m_filterText; }
    // The columns a person may filter by: those shown that the service's list has.
    virtual QList<TFilterColumn> filterColumns() const;

    void btnFirstPageClick();
    void btnPrevPageClick();
    void btnNextPageClick();
    void btnLastPageClick();

    // The order text of a sort marker: "goodsno " ascending, "goodsno DESC  " descending.
    static QString OrderText(const QString &field, bool descending);

protected:
    // Shows the page's rows in the grid (called by the subclass once pageDataSet is set).
    void attachDataSet();
    // The column layout of the grid from and to grid.ini, section named after the class:
    // restored when the page first shows (its columns designed), saved when it closes.
    QString layoutSection() const;
    void restoreGridLayout();
    void saveGridLayout();
    // Gives the grid its designed columns, in the page's font, before the saved layout.
    virtual void DesignColumns() {}
    // A field this computer makes for showing (no column of the service's list).
    virtual bool isLocalField(const QString &field) const
    {
        Q_UNUSED(field);
        return false;
    }
    // The content area between the tool bar and the grid (search boxes and the like).
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildActions();
    void gotoPage(int pageIndex);
    void showFilter();
    void loadFilter();
    void saveFilter();
    void sortMarkingChanged(const QString &field, Qt::SortOrder order);
    void deleteReplied(const QString &id, const QVariantList &row, const QString &text, int code);
    // The count has come: the row, if still listed, is asked about and deleted.
    void usageCounted(const QString &id, const TUsageCount &uses);
    void confirmDelete(const TUsageCount &uses);

    QAction *m_actions[ActionCount] = {};
    QToolBar *m_toolBar = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    TDataGrid *m_grid = nullptr;
    QWidget *m_pagePanel = nullptr;
    QMenu *m_rowMenu = nullptr;
    QAction *m_historyAction = nullptr;
    QLabel *m_pageInfo = nullptr;
    QWidget *m_filterPanel = nullptr;
    QLabel *m_filterText = nullptr;
    TListFilter m_filter;
    bool m_filterLoaded = false;
    QPushButton *m_btnFirstPage = nullptr;
    QPushButton *m_btnPrevPage = nullptr;
    QPushButton *m_btnNextPage = nullptr;
    QPushButton *m_btnLastPage = nullptr;
    QJsonObject m_pageObject;
    quint64 m_changesSeen = 0; // the table's change count when this list last reloaded
    bool m_layoutRestored = false;
    bool m_layoutSaved = false;
};
