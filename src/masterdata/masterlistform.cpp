/*
 * Builds the list page shared by the goods, customer and account families: table, columns,
 * captions, order, print title and extra refresh all come from the TMasterFamily it is built with,
 * while paging, reloading and deleting belong to TBaseListForm. The constructor hands a TMemTable
 * to the base as its page data set, then builds the toolbar and row menu, whose actions call the
 * *Execute methods. A search puts the cleaned text into queryParam and reloads. For deletion the
 * two overrides supply the usage query and the question, both chosen by the family's table through
 * deleteNaming.
 */
#include "masterdata/masterlistform.h"

#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridexport.h"
#include "grid/gridprint.h"
#include "masterdata/pageopen.h"
#include "service/conditiontext.h"
#include "shell/shellobjects.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolBar>

namespace {

// What the delete question of a family's list names: the row's kind, where the records
// that use a row are counted and what they are called. Goods name their stock as well.
struct TDeleteNaming
{
    QString table;
    QString noun;
    QString source;
    QString column; // the source's column that holds the row's id
    QString usedBy; // "张单据": the unit of the count
    bool distinctBills = false;
    QString stockField{};
};

// Finds the naming by a linear scan of the three entries. Any other table gets null, so
// DeleteUsageQuery returns an empty query and DeleteQuestion falls back to the base's wording. The
// pointer refers into a function-local static list, so it stays valid for the rest of the run.
const TDeleteNaming *deleteNaming(const QString &table)
{
    static const QList<TDeleteNaming> namings{
        {QStringLiteral("goodsinfo"), QStringLiteral("商品"), QStringLiteral("[querydetail]"),
         QStringLiteral("b.goodsid"), QStringLiteral("张单据"), true, QStringLiteral("goodsnum")},
        {QStringLiteral("custinfo"), QStringLiteral("客户"), QStringLiteral("goodsbatch"),
         QStringLiteral("a.custid"), QStringLiteral("张单据"), false, QString()},
        {QStringLiteral("finainfo"), QStringLiteral("账户"), QStringLiteral("finadetail"),
         QStringLiteral("a.finaid"), QStringLiteral("笔收支"), false, QString()},
    };
    for (const TDeleteNaming &naming : namings)
        if (naming.table == table)
            return &naming;
    return nullptr;
}

} // namespace

// The table, its field definitions, the table name and the default order are all set before
// attachDataSet, which is the last step.
TMasterListForm::TMasterListForm(const TMasterFamily &family, QWidget *parent)
    : TBaseListForm(parent), m_family(family)
{
    m_table = new TMemTable(this);
    m_table->setObjectName(QStringLiteral("listTable"));
    m_table->setFieldDefs(family.fieldDefs());
    tableName = family.tableName;
    pageDataSet = m_table;
    syncAfterChange = true;
    queryParam.orderby = family.defaultOrder;
    buildToolBar();
    attachDataSet();
}

TMasterListForm::~TMasterListForm() = default;

void TMasterListForm::buildToolBar()
{
    QToolBar *bar = toolBar();
    for (ActionId id : {AddNewAction, EditAction, DeleteAction, PrintAction, ExportAction})
        bar->addAction(action(id));
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("input"));
    m_input->setMaxLength(200);
    AddCueText(m_input, m_family.cueText);
    FitWidthToCueText(m_input, 180);
    bar->addWidget(m_input);
    for (ActionId id : {QueryAction, ImportAction, RefreshAction, CustomizeViewAction})
        bar->addAction(action(id));

    connect(action(AddNewAction), &QAction::triggered, this, &TMasterListForm::AddNewActionExecute);
    connect(action(EditAction), &QAction::triggered, this, &TMasterListForm::EditActionExecute);
    connect(action(DeleteAction), &QAction::triggered, this, &TMasterListForm::DeleteActionExecute);
    connect(action(PrintAction), &QAction::triggered, this, &TMasterListForm::PrintActionExecute);
    connect(action(PrintPreviewAction), &QAction::triggered, this,
            &TMasterListForm::PrintActionExecute);
    connect(action(ExportAction), &QAction::triggered, this, &TMasterListForm::ExportActionExecute);
    connect(action(ImportAction), &QAction::triggered, this, &TMasterListForm::ImportActionExecute);
    connect(action(QueryAction), &QAction::triggered, this, &TMasterListForm::QueryActionExecute);
    connect(m_input, &QLineEdit::returnPressed, this, &TMasterListForm::QueryActionExecute);
    connect(grid(), &TDataGrid::doubleClicked, this, &TMasterListForm::EditActionExecute);
    // Import stays disabled until setImportHandler receives a non-empty handler.
    action(ImportAction)->setEnabled(false);

    // the list base's row menu, which ends with "修改记录"
    m_gridMenu = rowMenu();
    // The four actions go in before the history entry, so that entry stays last in the row menu.
    m_gridMenu->insertActions(historyAction(), {action(ImportAction), action(ExportAction),
                                                action(PrintAction), action(CustomizeViewAction)});
}

// Only names in listColumns that the family also defines become columns, kept in listColumns'
// order; an unknown name is skipped without notice.
void TMasterListForm::DesignColumns()
{
    // widths are given in characters of the page's font
    QList<TGridColumn> columns;
    for (const QString &name : m_family.listColumns)
        if (const TFamilyField *def = m_family.field(name))
            columns.append({def->name, def->title, grid()->widthForChars(def->width)});
    grid()->setColumns(columns);
}

void TMasterListForm::setImportHandler(TListImportHandler handler)
{
    m_importHandler = std::move(handler);
    action(ImportAction)->setEnabled(bool(m_importHandler));
}

void TMasterListForm::AddNewActionExecute()
{
    OpenPageWith(m_family.editClass, m_family.addCaption);
}

// Does nothing on an empty list. The row's ID is the record key, so each record gets an editor
// page of its own, and it is also the editor's only argument.
void TMasterListForm::EditActionExecute()
{
    if (m_table->isEmpty())
        return;
    const QString id = m_table->text(u"ID");
    OpenRecordPageWith(m_family.editClass, m_family.editCaption, id, {id});
}

void TMasterListForm::DeleteActionExecute()
{
    DeleteCurrent();
}

// Empty for a family without a naming or when the list has no row. Otherwise it gives the source
// to count in, a condition "column = id" with the id written by ConditionText, and the naming's
// distinctBills flag.
TBaseListForm::TUsageQuery TMasterListForm::DeleteUsageQuery() const
{
    const TDeleteNaming *naming = deleteNaming(m_family.tableName);
    if (!naming || m_table->isEmpty())
        return {};
    return {naming->source,
            QStringLiteral("%1 = %2").arg(naming->column, ConditionText(m_table->text(u"ID"))),
            naming->distinctBills};
}

QString TMasterListForm::DeleteQuestion(const TUsageCount &uses) const
{
    const TDeleteNaming *naming = deleteNaming(m_family.tableName);
    if (!naming || m_table->isEmpty())
        return TBaseListForm::DeleteQuestion(uses);
    QStringList facts;
    if (!naming->stockField.isEmpty())
        facts << QStringLiteral("库存%1").arg(
            QString::number(m_table->value(naming->stockField).toDouble(), 'g', 15));
    // A count of 0 uses the unit without its first character. A positive count uses the full unit,
    // with the at-least word prefixed when uses.atLeast is set. A negative count adds no fact, so
    // a customer with one gets the short question without a parenthesis.
    if (uses.count == 0)
        facts << QStringLiteral("没有%1用到").arg(naming->usedBy.mid(1));
    else if (uses.count > 0)
        facts << QStringLiteral("%1%2%3用到")
                     .arg(uses.atLeast ? QStringLiteral("至少") : QString())
                     .arg(uses.count)
                     .arg(naming->usedBy);
    const QString name = m_table->text(m_family.nameField);
    if (facts.isEmpty())
        return QStringLiteral("删除%1“%2”吗？").arg(naming->noun, name);
    return QStringLiteral("删除%1“%2”（%3）吗？").arg(naming->noun, name, facts.join(u'，'));
}

void TMasterListForm::PrintActionExecute()
{
    ShowGridPrintPreview(*grid(), m_family.printTitle);
}

void TMasterListForm::ExportActionExecute()
{
    ExportGrid(*grid(), m_family.printTitle);
}

void TMasterListForm::ImportActionExecute()
{
    if (m_importHandler)
        m_importHandler(*this);
}

// The cleaned text is written back so the box shows what was searched. Only its trimmed form goes
// into queryParam.findstr before Reload fetches the rows again.
void TMasterListForm::QueryActionExecute()
{
    const QString cleaned = CleanInput(m_input->text());
    m_input->setText(cleaned);
    queryParam.findstr = cleaned.trimmed();
    Reload();
}

// The base refresh runs first. The extra table is downloaded only when the family names one, a
// shell instance exists and it has a sync engine.
void TMasterListForm::RefreshActionExecute()
{
    TBaseListForm::RefreshActionExecute();
    TShellObjects *shell = TShellObjects::instance();
    if (!m_family.extraRefresh.isEmpty() && shell && shell->services().syncEngine)
        shell->services().syncEngine->DownloadTable(m_family.extraRefresh);
}
