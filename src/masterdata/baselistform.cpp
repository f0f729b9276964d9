/*
 * The list page of a table: a read-only grid of the service's rows under a tool bar, with a filter
 * bar, a page bar and a row menu. Reload first loads the filter kept for this page and user, then
 * records the table's change count and asks the service for the rows through queryParam. The
 * filter and the grid's sort marking both write into queryParam before a load. Deleting counts the
 * rows that use the current one, asks, takes the row off the page at once and puts it back when
 * the service refuses. The grid layout is restored on the first show and saved on close, under the
 * class name.
 */
#include "masterdata/baselistform.h"

#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/filterdialog.h"
#include "grid/gridlayouts.h"
#include "grid/gridsetupform.h"
#include "masterdata/historydialog.h"
#include "platform/modal.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "shell/pagetoolbar.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "startup/inifile.h"
#include "startup/localconfig.h"
#include "store/statusintf.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One list action's texts: name becomes its object name, caption its menu text with the &
// mnemonic, and hint both its tool tip and its status tip.
struct TActionText
{
    const char *name;
    QString caption;
    QString hint;
};

// Caption and hint of every list action, in the order of TBaseListForm::ActionId.
const QList<TActionText> &actionTexts()
{
    // buildActions reads entry id for each id below ActionCount, so entries must stay in the order
    // of ActionId; 查询 and 审核 get no tip.
    static const QList<TActionText> texts{
        {"AddNewAction", QStringLiteral("增加(&N)"), QStringLiteral("增加")},
        {"DeleteAction", QStringLiteral("删除(&D)"), QStringLiteral("删除")},
        {"EditAction", QStringLiteral("修改(&E)"), QStringLiteral("修改")},
        {"PrintPreviewAction", QStringLiteral("打印预览"), QStringLiteral("打印预览")},
        {"PrintAction", QStringLiteral("打印(&P)"), QStringLiteral("打印")},
        {"ImportAction", QStringLiteral("导入(&I)"), QStringLiteral("导入")},
        {"ExportAction", QStringLiteral("导出(&O)"), QStringLiteral("导出")},
        {"FiltrateAction", QStringLiteral("过滤(&F)"), QStringLiteral("过滤")},
        {"RefreshAction", QStringLiteral("同步(&R)"), QStringLiteral("同步")},
        {"ExitAction", QStringLiteral("关闭(&X)"), QStringLiteral("关闭")},
        {"CustomizeViewAction", QStringLiteral("显示(&V)"), QStringLiteral("设置显示列")},
        {"ShowChartAction", QStringLiteral("图表(&C)"), QStringLiteral("图表")},
        {"QueryAction", QStringLiteral("查询(&Q)"), QString()},
        {"CheckAction", QStringLiteral("审核"), QString()},
    };
    return texts;
}

// One integer member of the service's page object, such as pageindex, pagenum or records.
qint64 pageMember(const QJsonObject &page, const char *name)
{
    return JsonInteger(page.value(QLatin1String(name)));
}

// Null without a shell; every caller checks it, so the list still loads without change tracking.
TStatusIntf *statusIntf()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell ? shell->services().statusIntf : nullptr;
}

// Empty without a shell or config; filters and grid layouts are then neither read nor written.
QString gridFile()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell && shell->services().config ? shell->services().config->GridFile : QString();
}

} // namespace

// The actions are built first because the row menu below takes the filter action.
TBaseListForm::TBaseListForm(QWidget *parent) : TBaseInfoForm(parent)
{
    buildActions();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    m_toolBar = new TPageToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    layout->addWidget(m_toolBar);
    m_contentLayout = new QVBoxLayout;
    layout->addLayout(m_contentLayout);

    m_grid = new TDataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setReadOnly(true);
    // A click on a title only changes the sort marking; sortMarkingChanged then has the service
    // sort and reload.
    m_grid->setSortOnTitleClick(true);
    m_grid->horizontalHeader()->setSectionsMovable(true);
    connect(m_grid, &TDataGrid::sortMarkingChanged, this, &TBaseListForm::sortMarkingChanged);
    m_rowMenu = new QMenu(this);
    m_rowMenu->setObjectName(QStringLiteral("gridMenu"));
    m_rowMenu->addAction(m_actions[FiltrateAction]); // every list, tool bar or not
    m_historyAction = m_rowMenu->addAction(QStringLiteral("修改记录"), this,
                                           &TBaseListForm::HistoryActionExecute);
    m_historyAction->setObjectName(QStringLiteral("HistoryAction"));
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // The history entry shows only for tables that keep history, and works only with a current
        // row; the menu pops up only if some entry is visible, so an empty menu never opens.
        m_historyAction->setVisible(RowHistory::HasHistory(tableName));
        m_historyAction->setEnabled(pageDataSet && !pageDataSet->isEmpty());
        const QList<QAction *> entries = m_rowMenu->actions();
        if (std::any_of(entries.begin(), entries.end(),
                        [](const QAction *entry) { return entry->isVisible(); }))
            m_rowMenu->popup(m_grid->viewport()->mapToGlobal(point));
    });
    // Hidden while there is no filter; showFilter shows it and its description.
    m_filterPanel = new QWidget(this);
    m_filterPanel->setObjectName(QStringLiteral("filterPanel"));
    auto *filterLine = new QHBoxLayout(m_filterPanel);
    filterLine->setContentsMargins(0, 0, 0, 0);
    m_filterText = new QLabel(m_filterPanel);
    m_filterText->setObjectName(QStringLiteral("filterText"));
    m_filterText->setWordWrap(true);
    filterLine->addWidget(m_filterText, 1);
    auto *clearFilter = new QPushButton(QStringLiteral("清除过滤"), m_filterPanel);
    clearFilter->setObjectName(QStringLiteral("btnClearFilter"));
    // Clearing applies an empty filter, which also empties the saved one and reloads.
    connect(clearFilter, &QPushButton::clicked, this, [this] { ApplyFilter({}); });
    filterLine->addWidget(clearFilter);
    m_filterPanel->hide();
    layout->addWidget(m_filterPanel);
    layout->addWidget(m_grid, 1);

    // Shown by ApplyPageInfo only when the service reports more than one page.
    m_pagePanel = new QWidget(this);
    m_pagePanel->setObjectName(QStringLiteral("pagePanel"));
    auto *bar = new QHBoxLayout(m_pagePanel);
    bar->setContentsMargins(0, 0, 0, 0);
    m_pageInfo = new QLabel(m_pagePanel);
    m_pageInfo->setObjectName(QStringLiteral("pageInfo"));
    bar->addWidget(m_pageInfo);
    bar->addStretch(1);
    // Makes one page button, wired to its click handler and added to the bar.
    const auto pageButton = [this, bar](const QString &name, const QString &caption,
                                        void (TBaseListForm::*click)()) {
        auto *button = new QPushButton(caption, m_pagePanel);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, click);
        bar->addWidget(button);
        return button;
    };
    m_btnFirstPage = pageButton(QStringLiteral("btnFirstPage"), QStringLiteral("第一页"),
                                &TBaseListForm::btnFirstPageClick);
    m_btnPrevPage = pageButton(QStringLiteral("btnPrevPage"), QStringLiteral(" 上一页"),
                               &TBaseListForm::btnPrevPageClick);
    m_btnNextPage = pageButton(QStringLiteral("btnNextPage"), QStringLiteral(" 下一页"),
                               &TBaseListForm::btnNextPageClick);
    m_btnLastPage = pageButton(QStringLiteral("btnLastPage"), QStringLiteral(" 最后页"),
                               &TBaseListForm::btnLastPageClick);
    m_pagePanel->hide();
    layout->addWidget(m_pagePanel);
}

TBaseListForm::~TBaseListForm() = default;

void TBaseListForm::buildActions()
{
    const auto &texts = actionTexts();
    for (int id = 0; id < ActionCount; ++id) {
        auto *action = new QAction(texts[id].caption, this);
        action->setObjectName(QLatin1String(texts[id].name));
        action->setToolTip(texts[id].hint);
        action->setStatusTip(texts[id].hint);
        m_actions[id] = action;
    }
    // shown by the pages that give them behaviour (图表 on the document lists, 审核 on bills)
    for (ActionId hidden : {ShowChartAction, CheckAction}) {
        m_actions[hidden]->setVisible(false);
        m_actions[hidden]->setEnabled(false);
    }
    // Only these four actions get a handler here.
    connect(m_actions[RefreshAction], &QAction::triggered, this,
            &TBaseListForm::RefreshActionExecute);
    connect(m_actions[ExitAction], &QAction::triggered, this, &TBaseInfoForm::ClosePageLater);
    connect(m_actions[CustomizeViewAction], &QAction::triggered, this,
            &TBaseListForm::CustomizeViewActionExecute);
    connect(m_actions[FiltrateAction], &QAction::triggered, this,
            &TBaseListForm::FiltrateActionExecute);
}

QList<TFilterColumn> TBaseListForm::filterColumns() const
{
    // the columns shown, as the service's list has them (a column made on this computer,
    // such as a caption of a code, is no column of the service's)
    QList<TFilterColumn> columns;
    if (!pageDataSet)
        return columns;
    for (const QString &field : m_grid->fields()) {
        const int index = pageDataSet->fieldIndex(field);
        // Columns not in the table, hidden in the grid or made on this computer are left out.
        if (index < 0 || !m_grid->isFieldVisible(field) || isLocalField(field))
            continue;
        const TFieldDef &def = pageDataSet->fieldDef(index);
        // Memo and blob columns never become filter columns.
        if (def.kind == TFieldKind::Memo || def.kind == TFieldKind::Blob)
            continue;
        const QString title = m_grid->title(field);
        // A column without a grid title is offered under its field name.
        columns.append({def.name, title.isEmpty() ? def.name : title, def.kind});
    }
    return columns;
}

void TBaseListForm::FiltrateActionExecute()
{
    const QList<TFilterColumn> columns = filterColumns();
    // With no column to filter on, no dialog opens.
    if (columns.isEmpty())
        return;
    TFilterDialog dialog(columns, m_filter, this);
    // A cancelled dialog leaves the filter as it was.
    if (RunModal(dialog) == QDialog::Accepted)
        ApplyFilter(dialog.filter());
}

void TBaseListForm::ApplyFilter(const TListFilter &filter)
{
    // m_filterLoaded is set so that Reload does not load the saved filter over this one;
    // showFilter puts the filter into queryParam before Reload builds its request.
    m_filter = filter;
    m_filterLoaded = true;
    showFilter();
    saveFilter();
    Reload();
}

void TBaseListForm::showFilter()
{
    queryParam.filter =
        m_filter.isEmpty() ? QByteArray() : m_filter.toText().toUtf8(); // data, never SQL
    // The description names the columns by the captions of filterColumns.
    m_filterText->setText(m_filter.describe(filterColumns()));
    m_filterPanel->setVisible(!m_filter.isEmpty());
}

namespace {

// The section and key of a page's filter in grid.ini: one per page and user.
std::pair<QString, QString> filterPlace(const QString &page)
{
    TShellObjects *shell = TShellObjects::instance();
    const QString user = shell && shell->services().curUser
                             ? shell->services().curUser->LoginInfo.userid
                             : QString();
    // For a page titled 客户 and user u1 the place is section "filter.客户", key "u1"; without a user
    // the key is "-". Pages with the same title share one filter.
    return {QStringLiteral("filter.") + page, user.isEmpty() ? QStringLiteral("-") : user};
}

} // namespace

void TBaseListForm::loadFilter()
{
    // Set before the file is checked, so a missing grid file does not make every Reload try again.
    m_filterLoaded = true;
    const QString file = gridFile();
    if (file.isEmpty())
        return;
    TIniFile ini(file);
    ini.reload();
    const auto [section, key] = filterPlace(windowTitle());
    m_filter = TListFilter::fromText(ini.readString(section, key, QString()), filterColumns());
    showFilter();
}

void TBaseListForm::saveFilter()
{
    const QString file = gridFile();
    if (file.isEmpty())
        return;
    TIniFile ini(file);
    ini.reload();
    const auto [section, key] = filterPlace(windowTitle());
    // An empty filter is written as an empty text, which reads back as no filter.
    ini.writeString(section, key, m_filter.isEmpty() ? QString() : m_filter.toText());
    QString error;
    // A failed write only warns; the filter stays applied on the page.
    if (!ini.save(&error))
        ShowWarning(error);
}

void TBaseListForm::CustomizeViewActionExecute()
{
    ShowGridSetup(this, *m_grid);
}

void TBaseListForm::attachDataSet()
{
    // Does nothing until the subclass has set pageDataSet.
    if (!pageDataSet)
        return;
    m_grid->setTable(pageDataSet);
}

void TBaseListForm::AfterPageOpened(const QVariantList &arguments)
{
    // Opening always loads the list, whatever the arguments.
    Q_UNUSED(arguments);
    Reload();
}

// The page object is kept for the page buttons. pageindex counts from 0: records 45, pagenum 3,
// pageindex 0 show "45条记录  第1页  共3页", the bar is visible, first and previous are disabled, next
// and last enabled.
void TBaseListForm::ApplyPageInfo(const QJsonObject &page)
{
    m_pageObject = page;
    const qint64 pageIndex = pageMember(page, "pageindex");
    const qint64 pageCount = pageMember(page, "pagenum");
    const qint64 records = pageMember(page, "records");
    m_pagePanel->setVisible(pageCount > 1);
    // With no records the text is hidden.
    m_pageInfo->setVisible(records != 0);
    m_pageInfo->setText(
        QStringLiteral("%1条记录  第%2页  共%3页").arg(records).arg(pageIndex + 1).arg(pageCount));
    m_btnFirstPage->setEnabled(pageIndex > 0);
    m_btnPrevPage->setEnabled(pageIndex > 0);
    m_btnNextPage->setEnabled(pageIndex < pageCount - 1);
    m_btnLastPage->setEnabled(pageIndex < pageCount - 1);
}

void TBaseListForm::Reload()
{
    if (!m_filterLoaded)
        loadFilter(); // the filter kept from the last time, before the first load
    // The count is taken before the load starts, so a change marked while the load runs leaves it
    // behind and a later RefreshIfChanged loads again.
    if (TStatusIntf *status = statusIntf()) {
        status->MarkRefreshed(tableName);
        m_changesSeen = status->ChangeCount(tableName);
    }
    LoadTable(queryParam.whereText());
}

// A change made on this page: the list takes the new count only if it was current, so its own
// change does not reload it. Seen 3 with count 3 becomes 4 and 4; seen 3 with count 4 becomes 5
// but stays 3, so the other change still reloads it.
void TBaseListForm::markChangedHere()
{
    if (TStatusIntf *status = statusIntf()) {
        const bool current = status->ChangeCount(tableName) == m_changesSeen;
        status->MarkChanged(tableName);
        if (current)
            m_changesSeen = status->ChangeCount(tableName);
    }
}

void TBaseListForm::RefreshIfChanged()
{
    // changed since this list loaded, even when another list of the table reloaded first
    TStatusIntf *status = statusIntf();
    if (status && status->ChangeCount(tableName) != m_changesSeen)
        Reload();
}

void TBaseListForm::RefreshActionExecute()
{
    // Loads through LoadTable, not Reload, so the change count seen stays as it was.
    BeginWait(QStringLiteral("正在同步数据..."));
    LoadTable(queryParam.whereText());
    TShellObjects *shell = TShellObjects::instance();
    // Uploading and downloading happen only on pages with syncAfterChange and when the shell has a
    // sync engine.
    if (syncAfterChange && shell && shell->services().syncEngine) {
        // rows that wait for upload (an import the service could not be reached for) go first
        shell->services().syncEngine->UploadWaiting(tableName);
        shell->services().syncEngine->DownloadTable(tableName);
    }
}

void TBaseListForm::gotoPage(int pageIndex)
{
    // The request is built from the page object of the last load, so the current filter and order
    // go with it.
    LoadPage(PageText(m_pageObject, pageIndex));
}

void TBaseListForm::btnFirstPageClick()
{
    // Each button checks the kept page object again: with pageindex 2 of pagenum 3, next and last
    // do nothing.
    if (pageMember(m_pageObject, "pageindex") > 0)
        gotoPage(0);
}

void TBaseListForm::btnPrevPageClick()
{
    const qint64 index = pageMember(m_pageObject, "pageindex");
    if (index > 0)
        gotoPage(int(index - 1));
}

void TBaseListForm::btnNextPageClick()
{
    const qint64 index = pageMember(m_pageObject, "pageindex");
    if (index < pageMember(m_pageObject, "pagenum") - 1)
        gotoPage(int(index + 1));
}

void TBaseListForm::btnLastPageClick()
{
    const qint64 count = pageMember(m_pageObject, "pagenum");
    if (pageMember(m_pageObject, "pageindex") < count - 1)
        gotoPage(int(count - 1));
}

QString TBaseListForm::OrderText(const QString &field, bool descending)
{
    // No marked column gives an empty order, so the service uses its default.
    if (field.isEmpty())
        return QString();
    // one marked column: "<field>[ DESC ] , " without its last two characters
    const QString text =
        field + (descending ? QStringLiteral(" DESC ") : QString()) + QStringLiteral(" , ");
    // chopped(2) drops the trailing ", ": "name" descending becomes "name DESC " followed by a
    // second space, ascending becomes "name ".
    return text.chopped(2);
}

void TBaseListForm::sortMarkingChanged(const QString &field, Qt::SortOrder order)
{
    // the service sorts: the first marked column, or the default order of the service
    queryParam.orderby = OrderText(field, order == Qt::DescendingOrder);
    // Loads with the current where text, keeping the filter already in queryParam.
    LoadTable(queryParam.whereText());
}

QString TBaseListForm::DeleteQuestion(const TUsageCount &uses) const
{
    Q_UNUSED(uses);
    // The base question ignores the count.
    return QStringLiteral("您确实要删除吗？");
}

TBaseListForm::TUsageCount TBaseListForm::CountUses(const QString &text, int code,
                                                    bool distinctBills)
{
    TUsageCount uses;
    // A reply other than 200, or one whose status is missing or negative, gives the empty count.
    if (code != 200)
        return uses;
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    if (reply.value(QStringLiteral("status")).toInt(-1) < 0)
        return uses;
    const QJsonObject page = reply.value(QStringLiteral("page")).toObject();
    const QJsonArray rows = reply.value(QStringLiteral("data")).toArray();
    const qint64 records = pageMember(page, "records");
    if (!distinctBills) {
        // Without distinctBills the count is the page object's records, every using row.
        uses.count = int(records);
        return uses;
    }
    // Bills are counted by distinct batchid among the rows returned, which are one page only;
    // atLeast marks that more rows exist. For records 120 with 50 rows in 7 bills: count 7,
    // atLeast true.
    QSet<QString> bills;
    for (const QJsonValue &row : rows)
        bills.insert(row.toObject().value(QStringLiteral("batchid")).toString());
    uses.count = int(bills.size());
    uses.atLeast = records > rows.size();
    return uses;
}

void TBaseListForm::HistoryActionExecute()
{
    TRegCheck *operations = regCheck();
    // History needs the operations, a current row and a table that keeps history; it is asked for
    // the current row's ID.
    if (!operations || !pageDataSet || pageDataSet->isEmpty() || !RowHistory::HasHistory(tableName))
        return;
    ShowRecordHistory(*this, *operations, tableName, pageDataSet->text(u"ID"),
                      RowHistory::TableCaption(tableName));
}

void TBaseListForm::DeleteCurrent()
{
    if (!pageDataSet || pageDataSet->isEmpty()) {
        AskQuestion(DeleteQuestion({}));
        return;
    }
    const TUsageQuery usage = DeleteUsageQuery();
    TRegCheck *operations = regCheck();
    // Without a usage query or operations the question is asked with no count.
    if (usage.source.isEmpty() || !operations) {
        confirmDelete({});
        return;
    }
    // The id travels with the request, so the reply finds the row even after the current row
    // moved.
    const QString id = pageDataSet->text(u"ID");
    TSelectTableParam where;
    where.wherestr = usage.where;
    const bool distinct = usage.distinctBills;
    // a failed count says nothing: the question then names the row without it
    operations->selecttable(
        usage.source, where.whereText(),
        TReplyHandler(this, [this, id, distinct](const QString &, const QString &,
                                                 const QString &text, int code) {
            // Also runs for a failed count, with the empty count CountUses returns then.
            usageCounted(id, CountUses(text, code, distinct));
        }));
}

void TBaseListForm::usageCounted(const QString &id, const TUsageCount &uses)
{
    // A closed page, or a row that has left the table meanwhile, gets no question and nothing is
    // deleted.
    if (isClosed() || !pageDataSet)
        return;
    // the person may have moved on meanwhile: the question is about the row asked for
    for (int row = 0; row < pageDataSet->rowCount(); ++row) {
        if (pageDataSet->text(row, pageDataSet->fieldIndex(u"ID")) == id) {
            pageDataSet->setCurrentRow(row);
            confirmDelete(uses);
            return;
        }
    }
}

void TBaseListForm::confirmDelete(const TUsageCount &uses)
{
    if (!AskQuestion(DeleteQuestion(uses)))
        return;
    // The table is checked again after the question before anything is removed.
    if (!pageDataSet || pageDataSet->isEmpty())
        return;
    const QString id = pageDataSet->text(u"ID");
    BeforeDeleteRow(id);
    // The row's values are kept so that a refused delete can put it back.
    const QVariantList row = pageDataSet->rowValues(pageDataSet->currentRow());
    if (TRegCheck *operations = regCheck())
        operations->deletetable(
            tableName, TRegCheck::DeleteWhere(id),
            TReplyHandler(this,
                          [this, id, row](const QString &, const QString &, const QString &text,
                                          int code) { deleteReplied(id, row, text, code); }));
    // The row leaves the page at once, before the service replies.
    pageDataSet->deleteRow();
}

void TBaseListForm::deleteReplied(const QString &id, const QVariantList &row, const QString &text,
                                  int code)
{
    // A reply to a closed page is dropped.
    if (isClosed())
        return;
    TBaseResp resp;
    TShellObjects *shell = TShellObjects::instance();
    // Without a shell, messages from AcceptReply go to this local sink.
    TShellMessageSink fallback;
    if (AcceptReply(resp, code, text, shell ? shell->messageSink() : fallback)) {
        AfterRowDeleted(id);
        return;
    }
    // the row has already left the page: the service kept it, so it comes back (also when
    // the service cannot be reached), and the page shows the service's rows again
    if (pageDataSet) {
        // The row is put back with the data hooks held off, at the end of the table; the Reload
        // after it shows the service's rows in their order.
        THookGuard quiet(*pageDataSet, DataHooks);
        pageDataSet->appendRecord(row);
    }
    Reload();
}

QString TBaseListForm::layoutSection() const
{
    // Every page of the same class shares one layout section in the grid file.
    return QString::fromLatin1(metaObject()->className());
}

void TBaseListForm::restoreGridLayout()
{
    if (const QString file = gridFile(); !file.isEmpty())
        TGridLayouts(file).restore(*m_grid, layoutSection());
}

void TBaseListForm::saveGridLayout()
{
    const QString file = gridFile();
    QString error;
    if (!file.isEmpty() && !TGridLayouts(file).save(*m_grid, layoutSection(), &error))
        ShowWarning(error);
}

void TBaseListForm::showEvent(QShowEvent *event)
{
    TBaseInfoForm::showEvent(event); // the configured font first: widths are in characters
    if (!m_layoutRestored) {
        m_layoutRestored = true;
        // Columns are designed before the saved layout is applied to them.
        DesignColumns();
        restoreGridLayout();
        return; // the page manager loads the first page
    }
    // shown again: its tab chosen, or the editor in front of it closed after a save
    if (!event->spontaneous())
        RefreshIfChanged();
}

void TBaseListForm::closeEvent(QCloseEvent *event)
{
    TBaseInfoForm::closeEvent(event);
    // A refused close leaves the change mark and the layout as they are.
    if (!event->isAccepted())
        return;
    if (TStatusIntf *status = statusIntf())
        status->MarkRefreshed(tableName);
    // Saved once, and only after a restore, so a page never shown does not overwrite the saved
    // layout.
    if (m_layoutRestored && !m_layoutSaved) {
        m_layoutSaved = true;
        saveGridLayout();
    }
}
