/*
 * Builds the grid that shows a record's change history and fetches that history from the service.
 * ShowRecordHistory asks "gethistory" for one record while the page waits, then opens a modal
 * THistoryDialog with the reply's rows. The dialog creates a memory table with NewHistoryTable,
 * fills it with FillRows and lays out the grid's columns with DesignColumns. FillRows turns table
 * and column names into captions and the numeric action into its name. The RowHistory functions
 * can also serve any other grid over such a table.
 */
#include "masterdata/historydialog.h"

#include "common/memtable.h"
#include "common/rowkinds.h"
#include "common/wiretables.h"
#include "grid/datagrid.h"
#include "platform/modal.h"
#include "service/baseresp.h"
#include "service/regcheck.h"
#include "shell/baseinfoform.h"

#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace RowHistory {

bool HasHistory(const QString &table)
{
    static const QStringList tables{u"goodsinfo"_s,  u"custinfo"_s,    u"finainfo"_s,
                                    u"goodsbatch"_s, u"goodsdetail"_s, u"finadetail"_s,
                                    u"userinfo"_s};
    // Exact match, so a table name in other letter case has no history.
    return tables.contains(table);
}

QString ColumnCaption(const QString &table, const QString &column)
{
    // The label from the vocabulary comes first; if it is missing or empty the fixed list below is
    // tried, and after that the column's own name, so "note" without a label shows "备注" and an
    // unknown "xyz" shows "xyz".
    if (const TWireTable *t = WireTable(table))
        if (const TWireColumn *c = t->column(column); c && !c->label.isEmpty())
            return c->label;
    // the bill's and the entry's own columns carry no label in the vocabulary
    static const QHash<QString, QString> captions{
        {u"custno"_s, u"往来单位编号"_s}, {u"custname"_s, u"往来单位"_s},
        {u"custtel"_s, u"电话"_s},        {u"custaddr"_s, u"地址"_s},
        {u"custlink"_s, u"联系人"_s},     {u"custmobile"_s, u"手机"_s},
        {u"username"_s, u"经手人"_s},     {u"finaname"_s, u"账户"_s},
        {u"cashname"_s, u"收款人"_s},     {u"dutyname"_s, u"负责人"_s},
        {u"paytype"_s, u"付款方式"_s},    {u"busidate"_s, u"日期"_s},
        {u"occuramt"_s, u"金额"_s},       {u"batchdesc"_s, u"摘要"_s},
        {u"note"_s, u"备注"_s},           {u"payamt"_s, u"本次收付款"_s},
        {u"finaitem"_s, u"项目"_s},       {u"billstate"_s, u"状态"_s}};
    return captions.value(column, column);
}

QString TableCaption(const QString &table)
{
    static const QHash<QString, QString> captions{
        {u"goodsinfo"_s, u"商品"_s},       {u"custinfo"_s, u"往来单位"_s},
        {u"finainfo"_s, u"账户"_s},        {u"goodsbatch"_s, u"单据"_s},
        {u"goodsdetail"_s, u"单据明细"_s}, {u"finadetail"_s, u"财务"_s},
        {u"userinfo"_s, u"用户"_s}};
    // An unknown table is shown under its own name.
    return captions.value(table, table);
}

TMemTable *NewHistoryTable(QObject *parent)
{
    auto *table = new TMemTable(parent);
    table->setObjectName(u"historyRows"_s);
    const auto text = [](const QString &name, const QString &label) {
        // Every field is text with size 0, including the time and the old and new values.
        return TFieldDef{.name = name, .kind = TFieldKind::Text, .size = 0, .label = label};
    };
    table->setFieldDefs({text(u"createdate"_s, u"时间"_s), text(u"username"_s, u"用户"_s),
                         text(u"computer"_s, u"电脑"_s), text(u"tablecaption"_s, u"类别"_s),
                         text(u"rowname"_s, u"记录"_s), text(u"actionname"_s, u"操作"_s),
                         text(u"caption"_s, u"字段"_s), text(u"oldvalue"_s, u"原值"_s),
                         text(u"newvalue"_s, u"新值"_s)});
    return table;
}

void FillRows(TMemTable &table, const QJsonArray &rows)
{
    // Cleared first, so filling again replaces the rows instead of adding to them.
    table.clear();
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        const QString tableName = row.value(u"tablename"_s).toString();
        const QString column = row.value(u"colname"_s).toString();
        table.append();
        // These six values are copied as they come from the reply, read as text.
        for (const char16_t *member :
             {u"createdate", u"username", u"computer", u"rowname", u"oldvalue", u"newvalue"})
            table.setValue(QStringView(member), row.value(QString::fromUtf16(member)).toString());
        table.setValue(u"tablecaption", TableCaption(tableName));
        table.setValue(u"actionname", HistoryActionName(row.value(u"action"_s).toInt()));
        // A line with no column name gets an empty caption instead of a lookup.
        table.setValue(u"caption", column.isEmpty() ? QString() : ColumnCaption(tableName, column));
        table.post();
    }
    // Leaves the first history line as the current row.
    table.first();
}

void DesignColumns(TDataGrid &grid, bool withRecord)
{
    QList<TGridColumn> columns{{u"createdate"_s, u"时间"_s, grid.widthForChars(19)},
                               {u"username"_s, u"用户"_s, grid.widthForChars(10)},
                               {u"computer"_s, u"电脑"_s, grid.widthForChars(12)}};
    // With withRecord the table and record columns go between the computer and the action; without
    // it the grid has seven columns.
    if (withRecord)
        columns << TGridColumn{u"tablecaption"_s, u"类别"_s, grid.widthForChars(8)}
                << TGridColumn{u"rowname"_s, u"记录"_s, grid.widthForChars(20)};
    columns << TGridColumn{u"actionname"_s, u"操作"_s, grid.widthForChars(5)}
            << TGridColumn{u"caption"_s, u"字段"_s, grid.widthForChars(10)}
            << TGridColumn{u"oldvalue"_s, u"原值"_s, grid.widthForChars(16)}
            << TGridColumn{u"newvalue"_s, u"新值"_s, grid.widthForChars(16)};
    grid.setColumns(columns);
}

} // namespace RowHistory

THistoryDialog::THistoryDialog(const QString &title, const QJsonArray &rows, bool more,
                               QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"HistoryDialog"_s);
    setWindowTitle(u"修改记录 - %1"_s.arg(title));
    m_table = RowHistory::NewHistoryTable(this);
    RowHistory::FillRows(*m_table, rows);
    auto *layout = new QVBoxLayout(this);
    m_grid = new TDataGrid(this);
    m_grid->setObjectName(u"historyGrid"_s);
    m_grid->setReadOnly(true);
    m_grid->setTable(m_table);
    // A single record is shown here, so the table and record columns are left out.
    RowHistory::DesignColumns(*m_grid, false);
    layout->addWidget(m_grid, 1);
    auto *note = new QLabel(this);
    note->setObjectName(u"historyNote"_s);
    // For example, 50 rows with "more" set read "共显示 50 条（只显示最早的这些）"; an empty reply says there is
    // no history.
    note->setText(
        rows.isEmpty()
            ? u"没有修改记录。"_s
            : (more ? u"共显示 %1 条（只显示最早的这些）"_s : u"共 %1 条"_s).arg(rows.size()));
    layout->addWidget(note);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(860, 420);
}

void ShowRecordHistory(TBaseInfoForm &page, TRegCheck &operations, const QString &table,
                       const QString &id, const QString &title)
{
    // Returns before BeginWait, so the page never starts waiting for a record without an id.
    if (id.isEmpty())
        return;
    page.BeginWait(u"正在读取修改记录……"_s);
    TBaseInfoForm *target = &page;
    // The reply handler is bound to the page and reports a refusal through that page's
    // CheckResponse.
    operations.gethistory(table, id,
                          TReplyHandler(target, [target, title](const QString &, const QString &,
                                                                const QString &text, int code) {
                              TBaseResp resp;
                              if (!target->CheckResponse(resp, text, code))
                                  return;
                              // The dialog lives on the stack and is run modally over the page, so
                              // it is gone once the person closes it.
                              THistoryDialog dialog(title, resp.data.toArray(),
                                                    resp.root.value(u"more"_s).toBool(), target);
                              RunModal(dialog);
                          }));
}
