/*
 * A modal import dialog around a TDataGrid shown over its own TMemTable, whose fields are the
 * list's import columns as ImportTable prepares them. Rows come from the first sheet of a chosen
 * workbook, from tab-separated clipboard text or from typing. Saving filters the table to the
 * stored rows and hands it to the list's TImportRowWriter, whose callback may come at once or
 * later. Until that callback arrives, m_saving disables the buttons and keeps the dialog from
 * closing; importEnded then leaves the dialog open when nothing was kept, or accepts it. The file
 * dialogs go through a replaceable chooser.
 */
#include "importing/importgridform.h"

#include "grid/datagrid.h"
#include "importing/importrowwriter.h"
#include "importing/importtemplate.h"
#include "platform/filedialogs.h"
#include "platform/modal.h"
#include "sheets/csvreader.h"
#include "shell/linklabel.h"
#include "shell/pubfunc.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

constexpr int ColumnWidth = 80;

// A box without icon, as the import shows the failures of reading and writing workbooks.
void ShowPlainMessage(QWidget *owner, const QString &text)
{
    // No icon, and the application's display name as the title; RunModal shows the box.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, owner);
    RunModal(box);
}

constexpr int NamedCells = 10; // uncomputed formula cells named in the message

// The cells named, the rest counted: "C2、C3 等12个".
QString CellList(const QStringList &cells)
{
    // With twelve cells, C2 to C13, the first ten are joined by "、" and " 等12个" follows, so the
    // count is the total, not the rest. Ten or fewer are named with nothing added.
    QString text = cells.mid(0, NamedCells).join(QStringLiteral("、"));
    if (cells.size() > NamedCells)
        text += QStringLiteral(" 等%1个").arg(cells.size());
    return text;
}

bool IsBlankRow(const QStringList &row)
{
    // An empty row counts as blank too, since all_of holds when there are no cells;
    // whitespace-only cells count as empty.
    return std::all_of(row.cbegin(), row.cend(),
                       [](const QString &cell) { return cell.trimmed().isEmpty(); });
}

bool DefaultFileDialog(TDialogMode mode, QString &fileName, QWidget *owner)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Both dialogs start in the documents folder; only the open dialog offers xls, xlsx and csv.
    if (mode == TDialogMode::Save)
        return RunFileDialog(TDialogMode::Save, QStringLiteral("XLS"), fileName, owner,
                             QStringLiteral("保存文件"), false, documents);
    const QString chosen = QFileDialog::getOpenFileName(
        owner, QString(), documents, QStringLiteral("excel 文件 (*.xls *.xlsx *.csv)"));
    // An empty name means the person cancelled, and fileName is left as it was.
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

} // namespace

TImportGridForm::TImportGridForm(const TImportSource &source, QWidget *parent)
    : QDialog(parent), m_source(source), m_chooseFile(DefaultFileDialog)
{
    setObjectName(QStringLiteral("TImportGridForm"));
    setWindowTitle(QStringLiteral("导入管理"));
    // The columns are computed first. The widgets must exist before PrepareImportGrid, which sets
    // the column widths and the row header of m_grid.
    m_importColumns = ImportTable::ImportColumns(source.gridColumns, source.fieldList);
    buildWidgets();
    PrepareImportGrid();
}

TImportGridForm::~TImportGridForm() = default;

void TImportGridForm::buildWidgets()
{
    auto *hint = new QLabel(
        QStringLiteral("提示：下方表格按右键，在弹出菜单中，可以直接粘贴整个EXCEL数据进来。"),
        this);
    auto *dateHint = new QLabel(QStringLiteral("日期格式为:yyyy-mm-dd 如2013-11-01"), this);
    hint->setObjectName(QStringLiteral("lbHint"));
    dateHint->setObjectName(QStringLiteral("lbDateHint"));

    m_btnOpenExcel = new QPushButton(QStringLiteral("选择EXCEL文件"), this);
    m_btnOpenExcel->setObjectName(QStringLiteral("btnOpenExcel"));
    m_btnSave = new QPushButton(QStringLiteral("保存到数据库"), this);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnClose = new QPushButton(QStringLiteral("关闭"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_lbTemplate = new TLinkLabel(QStringLiteral("生成模板文件"), this);
    m_lbTemplate->setObjectName(QStringLiteral("lbTemplate"));
    // No button is default or auto-default, so Enter pressed while typing in the grid does not
    // press Save or another button.
    m_btnSave->setDefault(false);
    m_btnSave->setAutoDefault(false);
    m_btnOpenExcel->setAutoDefault(false);
    m_btnClose->setAutoDefault(false);

    m_grid = new TDataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setTable(&m_table);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The dialog watches the grid's keys for Ctrl+Delete and for Paste, as eventFilter handles
    // them.
    m_grid->installEventFilter(this);

    m_gridMenu = new QMenu(this);
    m_gridMenu->addAction(QStringLiteral("清除数据"), this, &TImportGridForm::ClearDataClick);
    m_gridMenu->addAction(QStringLiteral("粘贴全部"), this, &TImportGridForm::PasteAllClick);
    m_gridMenu->addAction(QStringLiteral("全部复制"), this, &TImportGridForm::CopyAllClick);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_gridMenu->popup(m_grid->viewport()->mapToGlobal(at)); });

    connect(m_btnOpenExcel, &QPushButton::clicked, this, &TImportGridForm::btnOpenExcelClick);
    connect(m_btnSave, &QPushButton::clicked, this, &TImportGridForm::btnSaveClick);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_lbTemplate, &TLinkLabel::clicked, this, &TImportGridForm::lbTemplateClick);

    auto *hints = new QVBoxLayout;
    hints->addWidget(hint);
    hints->addWidget(dateHint);
    auto *top = new QHBoxLayout;
    top->addLayout(hints, 1);
    top->addWidget(m_lbTemplate);
    top->addSpacing(12);
    top->addWidget(m_btnOpenExcel);
    top->addWidget(m_btnSave);
    top->addWidget(m_btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    resize(860, 520);
}

void TImportGridForm::PrepareImportGrid()
{
    // Rebuilding the fields and blank rows also discards every row already in the grid. Clearing
    // and reading a new workbook rely on this.
    ImportTable::Prepare(m_table, m_importColumns);
    applyColumnWidths();
    fitRowNumbers();
}

void TImportGridForm::fitRowNumbers()
{
    // wide enough for the greatest row number's digits (the header measures only some rows)
    QHeaderView *numbers = m_grid->verticalHeader();
    // One '9' per digit of the row count: 1001 rows give "9999", measured in the header's font
    // plus 12 pixels of margin. An empty table still gets one digit.
    const QString widest(QString::number(std::max(m_table.rowCount(), 1)).size(), u'9');
    numbers->setMinimumWidth(numbers->fontMetrics().horizontalAdvance(widest) + 12);
}

void TImportGridForm::applyColumnWidths()
{
    // Every import column gets the same width of ColumnWidth pixels.
    for (const TImportColumn &column : std::as_const(m_importColumns))
        m_grid->setFieldWidth(column.fieldName, ColumnWidth);
}

QStringList TImportGridForm::columnTitles() const
{
    QStringList titles;
    // Titles follow the grid's visible field order, and the template keeps that order.
    for (const QString &field : m_grid->visibleFields())
        titles << m_grid->title(field);
    return titles;
}

bool TImportGridForm::chooseFile(TDialogMode mode, QString &fileName)
{
    // Without a chooser no file is asked for, and the caller stops.
    return m_chooseFile && m_chooseFile(mode, fileName, this);
}

void TImportGridForm::btnOpenExcelClick()
{
    QString fileName;
    // A chosen name that does not exist is ignored without a message.
    if (!chooseFile(TDialogMode::Open, fileName) || !QFileInfo::exists(fileName))
        return;
    ReadWorkbookFile(fileName);
}

void TImportGridForm::ReadWorkbookFile(const QString &fileName)
{
    // Read a copy, so that the spreadsheet program may keep the workbook open meanwhile. The
    // copy lives in a folder of the program's own among the temporary files, never beside the
    // workbook, where it could take the name of a file of the person's. Where no copy can be
    // made, the workbook itself is read.
    QString readFrom = fileName;
    QTemporaryDir copyFolder;
    if (copyFolder.isValid()) {
        const QString copy = copyFolder.filePath(QFileInfo(fileName).fileName());
        if (QFile::copy(fileName, copy))
            readFrom = copy;
    }

    TSheetReadOptions options;
    // One more than MaxSheetRows, so the title row and up to MaxSheetRows data rows are read.
    options.maxRows = MaxSheetRows + 1;
    const TSheetReadResult sheet = ReadWorkbook(readFrom, options);
    // The copy is removed as soon as the reading is done, before any message is shown.
    copyFolder.remove();
    if (!sheet.ok()) {
        ShowPlainMessage(this, sheet.message);
        return;
    }
    // The checks stop at a failed read, no sheets, no title row (none, or a blank first row), or
    // only a title row. Each shows its own message and leaves the grid as it was.
    if (sheet.sheetNames.isEmpty()) {
        ShowWarning(QStringLiteral("请打开编辑一下您要导入的EXCEL文件! "));
        return;
    }
    if (sheet.rows.isEmpty() || IsBlankRow(sheet.rows.first())) {
        ShowWarning(
            QStringLiteral("工作表“%1”没有标题行：第一行应是列名（可用“生成模板文件”得到），"
                           "请检查您的EXCEL文件数据再导入! ")
                .arg(sheet.sheetNames.first()));
        return;
    }
    if (sheet.rows.size() == 1) {
        ShowWarning(
            QStringLiteral("请检查您的EXCEL文件数据再导入! 工作表“%1”只有标题行，没有数据。")
                .arg(sheet.sheetNames.first()));
        return;
    }
    // the titles are checked before the rows already in the grid give way to the workbook's
    TMemTable titlesOnly;
    // A throwaway table with the same fields tells whether any title matches. The one-row list
    // stores no data row, as Fill starts after the title row.
    ImportTable::Prepare(titlesOnly, m_importColumns);
    if (ImportTable::FillFromSheet(titlesOnly, {sheet.rows.first()}).columnsMatched == 0) {
        ShowWarning(QStringLiteral("EXCEL文件第一行的列名与表格的列标题都不相同，"
                                   "请按模板文件（生成模板文件）的列名修改后再导入! "));
        return;
    }
    PrepareImportGrid(); // a second workbook replaces the rows of the first
    ImportTable::FillFromSheet(m_table, sheet.rows);
    fitRowNumbers();
    // The current row goes back to the top after the fill.
    m_table.first();
    QString done = QStringLiteral("读取EXCEL数据完毕!");
    // Formula cells without a saved result were read as empty; up to ten of them are named in the
    // message.
    if (!sheet.uncomputedCells.isEmpty())
        done += QStringLiteral("\n以下单元格是没有保存计算结果的公式，读作空值，请在EXCEL中"
                               "计算并保存后再导入，或在表格中填写：%1")
                    .arg(CellList(sheet.uncomputedCells));
    ShowInfo(done);
}

void TImportGridForm::btnSaveClick()
{
    // A second click while the writer has not answered is ignored.
    if (m_saving)
        return;
    m_table.checkBrowseMode(); // a cell still being typed counts
    if (ImportTable::PostedRowCount(m_table) == 0) {
        ShowWarning(QStringLiteral("请输入数据！"));
        return;
    }
    // Without a writer nothing is sent and no message is shown.
    if (!m_source.writer)
        return;

    setSaving(true);
    // The filter keeps only rows whose posted field is true, so the writer does not get the
    // untouched blank rows.
    m_table.setFilter(fieldEqual(QStringView(ImportTable::PostedField).toString(), true));
    m_table.setFiltered(true);
    // The callback may run inside WriteImportRows or later. self turns null if the dialog is
    // destroyed meanwhile, so neither the callback nor the line after the call touches a destroyed
    // form.
    QPointer<TImportGridForm> self(this);
    m_source.writer->WriteImportRows(m_table, [self](const TImportOutcome &outcome) {
        if (self)
            self->importEnded(outcome);
    });
    // The filter is lifted once WriteImportRows returns, whether or not the outcome has arrived.
    if (self)
        m_table.setFiltered(false);
}

void TImportGridForm::setSaving(bool saving)
{
    m_saving = saving;
    // Each of the three buttons is enabled exactly when no save is pending.
    for (QWidget *button : {static_cast<QWidget *>(m_btnOpenExcel),
                            static_cast<QWidget *>(m_btnSave), static_cast<QWidget *>(m_btnClose)})
        button->setEnabled(!saving);
}

void TImportGridForm::importEnded(const TImportOutcome &outcome)
{
    setSaving(false);
    QStringList lines;
    // The success line appears when rows were written, or when nothing waits and no message came,
    // in which case it reads 0 rows. With written 0 and waiting 3, only the waiting line shows.
    if (outcome.written > 0 || (outcome.waiting == 0 && outcome.message.isEmpty()))
        lines << QStringLiteral("成功保存了%1条EXCEL数据到数据库!").arg(outcome.written);
    if (outcome.waiting > 0)
        lines << QStringLiteral("%1条数据已保存在本机，还没有上传到服务器，下次同步时上传。")
                     .arg(outcome.waiting);
    if (!outcome.message.isEmpty())
        lines << outcome.message;
    // When nothing was kept, the warning shows and the dialog stays open with its rows, so the
    // person can correct them and save again.
    if (!outcome.saved) {
        ShowWarning(lines.join(u'\n'));
        return;
    }
    // Saved with a message means partly saved: the lines show as a warning, and the dialog closes
    // either way.
    if (outcome.message.isEmpty())
        ShowInfo(lines.join(u'\n'));
    else
        ShowWarning(lines.join(u'\n'));
    accept();
}

void TImportGridForm::reject()
{
    // The close button, Escape and the window's own close all end here, so none of them closes the
    // dialog while m_saving is set.
    if (!m_saving) // the rows are on their way: the outcome is shown here
        QDialog::reject();
}

void TImportGridForm::lbTemplateClick()
{
    QString fileName;
    if (!chooseFile(TDialogMode::Save, fileName))
        return;
    SaveTemplateFile(fileName);
}

void TImportGridForm::SaveTemplateFile(const QString &fileName)
{
    // The template's columns are the grid's visible titles, in their order.
    const TTemplateOutcome outcome = SaveImportTemplate(columnTitles(), fileName);
    if (!outcome.saved) {
        ShowPlainMessage(this, outcome.message);
        return;
    }
    ShowInfo(QStringLiteral("模板文件已保存到") + fileName + QStringLiteral("中"));
}

void TImportGridForm::ClearDataClick()
{
    PrepareImportGrid();
}

void TImportGridForm::PasteAllClick()
{
    // Empty clipboard text does nothing.
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    TSheetReadOptions options;
    options.maxRows = MaxSheetRows + 1;
    // The clipboard text is read as tab-separated rows, capped at the same row count as a
    // workbook.
    const TSheetReadResult rows = ParseDelimitedText(text, u'\t', options);
    if (!rows.ok()) {
        ShowPlainMessage(this, rows.message);
        return;
    }
    // Unlike a workbook, pasted rows go into the rows not yet stored and keep the stored ones.
    ImportTable::FillFromPaste(m_table, rows.rows);
    fitRowNumbers();
    m_table.first();
}

void TImportGridForm::CopyAllClick()
{
    QGuiApplication::clipboard()->setText(ImportTable::CopyText(m_table));
}

void TImportGridForm::deleteSelectedRows()
{
    QList<int> rows;
    // Selected indexes are per cell, so a row with several selected cells is collected once.
    for (const QModelIndex &index : m_grid->selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    // Deleting from the highest row down keeps the indexes of the rows still to delete valid: rows
    // 2 and 5 are removed as 5, then 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : std::as_const(rows)) {
        // A row that cannot be made current is skipped.
        if (m_table.setCurrentRow(row))
            m_table.deleteRow();
    }
}

bool TImportGridForm::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Delete removes the selected rows, as in the program's other grids.
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Control; Ctrl+Shift+Delete goes on to the grid.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::ControlModifier) {
            deleteSelectedRows();
            return true;
        }
        // The paste shortcut runs the same clipboard import as the menu instead of the grid's own
        // paste, and the key is consumed.
        if (key->matches(QKeySequence::Paste)) {
            PasteAllClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowImportDialog(const TImportSource &source, QWidget *owner,
                      const std::function<void()> &reopenList)
{
    // The dialog lives on the stack, so it is gone when this returns. reopenList runs whether the
    // dialog was accepted or rejected.
    TImportGridForm dialog(source, owner);
    RunModal(dialog);
    if (reopenList)
        reopenList();
}
