/*
 * A users grid over an in-memory table. The constructor defines the userinfo fields and hides rows
 * flagged deleted. It also makes edits of synced rows count as changed and attaches delegates that
 * mask passwords and show rights as text. Adding, deleting and editing change only rows and their
 * changeflag. Save sends every row that is not synced in one savetable request, and a successful
 * reply marks added and edited rows synced with the reply's updatetime. Closing offers to save
 * pending changes first.
 */
#include "masterdata/userinfoform.h"

#include "common/memtable.h"
#include "common/memtablemodel.h"
#include "common/rowid.h"
#include "common/rowkinds.h"
#include "common/wirefields.h"
#include "grid/datagrid.h"
#include "masterdata/historydialog.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "startup/localconfig.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Null when no shell object exists; callers check before use.
const TProgramServices *services()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell ? &shell->services() : nullptr;
}

// False without services or a current user, so the actions then proceed.
bool isTestUnit()
{
    const TProgramServices *shared = services();
    return shared && shared->curUser && shared->curUser->IsTestUnit();
}

// The password cell shows "******" and starts its editor with it; what is typed replaces the
// stored password, and leaving the mask as it was changes nothing.
class TPasswordDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The stored value is ignored, so an empty password also shows the mask.
    QString displayText(const QVariant &, const QLocale &) const override
    {
        return TUserInfoForm::PasswordMask();
    }
    void setEditorData(QWidget *editor, const QModelIndex &) const override
    {
        // The editor never receives the stored password.
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setText(TUserInfoForm::PasswordMask());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        // Any text other than the mask, an empty one included, is written as the new password.
        if (edit && edit->text() != TUserInfoForm::PasswordMask())
            model->setData(index, edit->text());
    }
};

// The rights cell: one of the three texts, stored as 0, 1 or 2.
class TRightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        bool ok = false;
        const int right = value.toInt(&ok);
        const QStringList texts = TUserInfoForm::RightTexts();
        // A value of 1 shows the second text; 3, -1 or an empty cell shows nothing.
        return ok && right >= 0 && right < texts.size() ? texts[right] : QString();
    }
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->addItems(TUserInfoForm::RightTexts());
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // ValueRole gives the stored number, which is also the combo box index because the texts
        // are in value order.
        if (auto *box = qobject_cast<QComboBox *>(editor))
            box->setCurrentIndex(index.data(TMemTableModel::ValueRole).toInt());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        // The chosen index is stored as is, so the texts' order fixes the stored rights values 0,
        // 1 and 2.
        if (auto *box = qobject_cast<QComboBox *>(editor); box && box->currentIndex() >= 0)
            model->setData(index, box->currentIndex());
    }
};

} // namespace

QStringList TUserInfoForm::RightTexts()
{
    return {QStringLiteral("管理员"), QStringLiteral("操作员"), QStringLiteral("阅读员")};
}

TUserInfoForm::TUserInfoForm(QWidget *parent) : TBaseInfoForm(parent)
{
    m_table = new TMemTable(this);
    m_table->setObjectName(QStringLiteral("ClientDataSet1"));
    // the columns in the grid's order, then the hidden ones
    QList<TFieldDef> fields = WireFields(
        u"userinfo",
        {QStringLiteral("username"), QStringLiteral("userpwd"), QStringLiteral("changeflag"),
         QStringLiteral("unitid"), QStringLiteral("userright"), QStringLiteral("realname"),
         QStringLiteral("telephone"), QStringLiteral("address"), QStringLiteral("hidecost"),
         QStringLiteral("id"),
         // the stamp each row was loaded or last saved at: the base of its next save
         QStringLiteral("updatetime")});
    // Fields whose WireFields label is empty stay hidden from the grid.
    for (TFieldDef &field : fields) {
        field.visible = !field.label.isEmpty();
        // 隐藏成本 is a yes or no: a check box (the service takes true as 1)
        if (field.name == u"hidecost")
            field.kind = TFieldKind::Boolean;
    }
    m_table->setFieldDefs(fields);
    // an edited row that was stored becomes a changed row
    m_table->setBeforePost([](TMemTable &table) {
        // For a synced row the flag is still Synced when the edit is posted, so it turns Edited;
        // Added and Deleted rows keep their flags, and an empty flag is left alone whatever toInt
        // reads from it.
        if (table.value(u"changeflag").toInt() == ChangeFlag::Synced &&
            !table.isNull(u"changeflag"))
            table.setValue(u"changeflag", ChangeFlag::Edited);
        return true;
    });
    // The filter takes effect once AfterDataLoaded switches filtering on.
    m_table->setFilter(fieldNotEqual(QStringLiteral("changeflag"), ChangeFlag::Deleted));
    pageDataSet = m_table;
    tableName = QStringLiteral("userinfo");
    // Loads are sorted by login name.
    queryParam.orderby = QStringLiteral("username");

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    QAction *add =
        bar->addAction(QStringLiteral("增加(&N)"), this, &TUserInfoForm::RzToolbarButton1Click);
    add->setObjectName(QStringLiteral("RzToolbarButton1"));
    m_delAction =
        bar->addAction(QStringLiteral("删除(&D)"), this, &TUserInfoForm::DelActionExecute);
    m_delAction->setObjectName(QStringLiteral("DelAction"));
    QAction *save = bar->addAction(QStringLiteral("保存"), this, &TUserInfoForm::btnSaveClick);
    save->setObjectName(QStringLiteral("btnSave"));
    // the current user's history (a new row, not yet saved, has none on the service)
    bar->addAction(QStringLiteral("修改记录"), this,
                   [this] {
                       if (TRegCheck *operations = regCheck(); operations && !m_table->isEmpty())
                           ShowRecordHistory(*this, *operations, tableName, m_table->text(u"id"),
                                             m_table->text(u"username"));
                   })
        ->setObjectName(QStringLiteral("HistoryAction"));
    QAction *close =
        bar->addAction(QStringLiteral("关闭"), this, &TUserInfoForm::RzToolbarButton4Click);
    close->setObjectName(QStringLiteral("RzToolbarButton4"));
    layout->addWidget(bar);

    m_grid = new TDataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setTable(m_table);
    QList<TGridColumn> columns;
    const QList<std::pair<QString, int>> widths{
        {QStringLiteral("username"), 10},  {QStringLiteral("userpwd"), 10},
        {QStringLiteral("userright"), 10}, {QStringLiteral("realname"), 10},
        {QStringLiteral("telephone"), 15}, {QStringLiteral("address"), 30},
        {QStringLiteral("hidecost"), 8}};
    // Widths are given in characters and converted by the grid to the current font.
    for (const auto &[field, chars] : widths)
        columns.append({field, QString(), m_grid->widthForChars(chars)});
    m_grid->setColumns(columns);
    // The delegates are set after setColumns, because columnOf finds a column among those just
    // set.
    m_grid->setItemDelegateForColumn(m_grid->columnOf(u"userpwd"), new TPasswordDelegate(m_grid));
    m_grid->setItemDelegateForColumn(m_grid->columnOf(u"userright"), new TRightDelegate(m_grid));
    layout->addWidget(m_grid, 1);
    // The delete action is re-evaluated on every cursor move and table reset, so it always follows
    // the current row.
    connect(m_table, &TMemTable::currentRowChanged, this, &TUserInfoForm::DelActionUpdate);
    connect(m_table, &TMemTable::tableReset, this, &TUserInfoForm::DelActionUpdate);
    DelActionUpdate();
}

TUserInfoForm::~TUserInfoForm() = default;

void TUserInfoForm::AfterPageOpened(const QVariantList &arguments)
{
    Q_UNUSED(arguments);
    LoadTable(queryParam.whereText());
}

void TUserInfoForm::AfterDataLoaded()
{
    // Filtering is switched on after each load, so rows flagged deleted stay hidden.
    m_table->setFiltered(true);
    DelActionUpdate();
}

void TUserInfoForm::RzToolbarButton1Click()
{
    const TProgramServices *shared = services();
    // A new row is Added, with a fresh id, the configured unit id and rights 1. It is posted at
    // once, and the BeforePost hook leaves Added as it is.
    m_table->append();
    m_table->setValue(u"changeflag", ChangeFlag::Added);
    m_table->setValue(u"id", NewRowId());
    m_table->setValue(u"unitid", shared && shared->config ? shared->config->unitid : QString());
    m_table->setValue(u"userright", 1);
    m_table->post();
    m_grid->setFocus();
}

void TUserInfoForm::DelActionExecute()
{
    // The state is refreshed first, so the logged-in user's own row cannot be deleted even if the
    // action was triggered before it was updated.
    DelActionUpdate();
    if (!m_delAction->isEnabled() || m_table->isEmpty())
        return;
    m_table->checkBrowseMode();
    if (m_table->value(u"changeflag").toInt() == ChangeFlag::Added) {
        m_table->deleteRow(); // never saved: nothing to tell the service
        return;
    }
    if (!AskQuestion(QStringLiteral("删除用户“%1”吗？").arg(m_table->text(u"username"))))
        return;
    // The row stays in the table for the save request; after the post the flag is Deleted, so the
    // BeforePost hook leaves it and the filter hides the row.
    m_table->edit();
    m_table->setValue(u"changeflag", ChangeFlag::Deleted);
    m_table->post(); // the filter hides it
}

void TUserInfoForm::DelActionUpdate()
{
    const TProgramServices *shared = services();
    const QString self = shared && shared->curUser ? shared->curUser->LoginInfo.userid : QString();
    // The current row is deletable unless its id is the logged-in user's id.
    m_delAction->setEnabled(!m_table->isEmpty() && m_table->text(u"id") != self);
}

void TUserInfoForm::btnSaveClick()
{
    if (isTestUnit()) {
        ShowWarning(TCurUserInfo::TestUnitText());
        return;
    }
    // A pending edit is posted first, so it counts in the administrator check and goes into the
    // request.
    if (m_table->isEditing() && !m_table->post()) {
        ShowWarning(m_table->errorString());
        return;
    }
    bool hasAdmin = false;
    // Rights {1, 2, 0} pass the check; an empty rights cell is not taken as administrator even
    // though toInt would read it as 0.
    for (int row = 0; row < m_table->rowCount(); ++row)
        hasAdmin =
            hasAdmin || (!m_table->value(row, m_table->fieldIndex(u"userright")).isNull() &&
                         m_table->value(row, m_table->fieldIndex(u"userright")).toInt() == 0);
    if (!hasAdmin) {
        ShowWarning(QStringLiteral("至少需要一个用户是管理员，不能保存！"));
        return;
    }
    QByteArray text;
    {
        TControlsGuard quiet(*m_table);
        // For the request, the filter briefly admits every row that is not synced, deleted ones
        // included, so the service learns of deletions. The normal filter returns before the
        // guard's scope ends.
        m_table->setFilter(fieldNotEqual(QStringLiteral("changeflag"), ChangeFlag::Synced));
        text = TTableJSon::WithBaseTime(TTableJSon::RowsToTableText(*m_table, tableName, true));
        m_table->setFilter(fieldNotEqual(QStringLiteral("changeflag"), ChangeFlag::Deleted));
    }
    TRegCheck *operations = regCheck();
    if (!operations)
        return;
    // The grid stays disabled until the reply, so rows cannot change while the request is out.
    m_grid->setEnabled(false);
    operations->savetable(tableName, text, TReplyHandler::of(this, &TUserInfoForm::listResp));
}

void TUserInfoForm::listResp(const QString &busi, const QString &key, const QString &text, int code)
{
    Q_UNUSED(busi);
    Q_UNUSED(key);
    if (isClosed())
        return;
    m_grid->setEnabled(true);
    // Reloading drops every unsaved change; declining keeps them for another try.
    if (const std::optional<QString> conflict = ConflictMessage(code, text)) {
        EndWait();
        if (AskQuestion(*conflict +
                        QStringLiteral("\n\n现在重新载入用户列表吗？（未保存的修改将放弃）")))
            LoadTable(queryParam.whereText());
        return;
    }
    TBaseResp resp;
    if (!CheckResponse(resp, text, code))
        return;
    {
        // Without this guard, posting a row just set to Synced would run the hook, which turns
        // Synced into Edited.
        THookGuard quiet(*m_table, THooks(THook::BeforePost));
        const int flag = m_table->fieldIndex(u"changeflag");
        for (int row = 0; row < m_table->rowCount(); ++row) {
            const int state = m_table->value(row, flag).toInt();
            // Only added and edited rows are marked; all other rows are left as they are.
            if (state != ChangeFlag::Added && state != ChangeFlag::Edited)
                continue;
            // Rows are visited by index, and the cursor moves with them, so it ends on the last
            // row marked.
            m_table->setCurrentRow(row);
            m_table->edit();
            m_table->setValue(flag, ChangeFlag::Synced);
            m_table->setValue(u"updatetime", resp.updatetime);
            m_table->post();
        }
    }
    ShowInfo(QStringLiteral("保存成功"));
}

int TUserInfoForm::pendingChanges() const
{
    // Filtering is dropped while counting so that hidden deleted rows count too, then switched
    // back on.
    m_table->checkBrowseMode();
    const int flag = m_table->fieldIndex(u"changeflag");
    m_table->setFiltered(false);
    int count = 0;
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (m_table->value(row, flag).toInt() != ChangeFlag::Synced)
            ++count;
    m_table->setFiltered(true);
    return count;
}

void TUserInfoForm::RzToolbarButton4Click()
{
    // Test units are never asked. When the user accepts, the save request is sent and the page is
    // asked to close without waiting for the reply; listResp returns early once the form is
    // closed.
    if (!isTestUnit() && pendingChanges() > 0 &&
        AskQuestion(QStringLiteral("是否先保存您修改过的数据？")))
        btnSaveClick();
    ClosePageLater();
}
