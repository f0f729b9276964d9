#include "masterdata/masterlistform.h"

#include "common/memtable.h"
#include "grid/datagrid.h"
#include "grid/gridexport.h"
#include "grid/gridprint.h"
#include "masterdata/pageopen.h"
#include "shell/shellobjects.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolBar>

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
    action(ImportAction)->setEnabled(false);

    m_gridMenu = new QMenu(this);
    m_gridMenu->setObjectName(QStringLiteral("gridMenu"));
    m_gridMenu->addAction(action(ImportAction));
    m_gridMenu->addAction(action(ExportAction));
    m_gridMenu->addAction(action(PrintAction));
    m_gridMenu->addAction(action(CustomizeViewAction));
    grid()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid(), &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        m_gridMenu->popup(grid()->viewport()->mapToGlobal(point));
    });
}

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

void TMasterListForm::QueryActionExecute()
{
    const QString cleaned = CleanInput(m_input->text());
    m_input->setText(cleaned);
    queryParam.findstr = cleaned.trimmed();
    Reload();
}

void TMasterListForm::RefreshActionExecute()
{
    TBaseListForm::RefreshActionExecute();
    TShellObjects *shell = TShellObjects::instance();
    if (!m_family.extraRefresh.isEmpty() && shell && shell->services().syncEngine)
        shell->services().syncEngine->DownloadTable(m_family.extraRefresh);
}
