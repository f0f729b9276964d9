#pragma once

#include "common/memtable.h"
#include "importing/importrowwriter.h"
#include "importing/importtable.h"
#include "platform/ospure.h"

#include <QDialog>
#include <functional>

class QAbstractItemView;
class QMenu;
class QPushButton;
class TLinkLabel;
class TDataGrid;

// What a list hands to the import: its grid's columns, its table, the fields it imports
// (comma- or space-separated; empty: every column) and its row writer.
struct TImportSource
{
    QList<TImportColumn> gridColumns;
    QString tableName;
    QString fieldList;
    TImportRowWriter *writer = nullptr;
};

// Asks for a file: mode Open for a workbook to read, Save for the template; fileName is the
// chosen file on success. Tests answer in place of the file dialog.
using TImportFileChooser = std::function<bool(TDialogMode mode, QString &fileName, QWidget *owner)>;

// "导入管理": the import grid. Its columns mirror the calling list's import columns; it is
// filled from the first sheet of a workbook, from the clipboard or by typing, and hands the
// filled rows to the list's row writer. It also writes the template workbook.
class TImportGridForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MaxSheetRows = 20000; // data rows one reading takes

    explicit TImportGridForm(const TImportSource &source, QWidget *parent = nullptr);
    ~TImportGridForm() override;

    // Builds the import fields and the 1001 blank rows, discarding all rows.
    void PrepareImportGrid();
    void setFileChooser(TImportFileChooser chooser) { m_chooseFile = std::move(chooser); }

    TMemTable &table() { return m_table; }
    TDataGrid *grid() const { return m_grid; }
    QMenu *gridMenu() const { return m_gridMenu; }

    // The steps after the file dialog of "选择EXCEL文件": the working copy, the first sheet,
    // its rows in place of the grid's rows, every message.
    void ReadWorkbookFile(const QString &fileName);
    // The steps after the save dialog of "生成模板文件".
    void SaveTemplateFile(const QString &fileName);

public slots:
    void btnOpenExcelClick(); // "选择EXCEL文件"
    void btnSaveClick();      // "保存到数据库"
    void lbTemplateClick();   // "生成模板文件"
    void ClearDataClick();    // "清除数据"
    void PasteAllClick();     // "粘贴全部"
    void CopyAllClick();      // "全部复制"

private:
    void buildWidgets();
    void applyColumnWidths();
    QStringList columnTitles() const;
    void deleteSelectedRows();
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool chooseFile(TDialogMode mode, QString &fileName);
    void fitRowNumbers();
    void setSaving(bool saving);
    void importEnded(const TImportOutcome &outcome);
    void reject() override;

    TImportSource m_source;
    QList<TImportColumn> m_importColumns;
    TMemTable m_table;
    TDataGrid *m_grid = nullptr;
    QMenu *m_gridMenu = nullptr;
    QPushButton *m_btnOpenExcel = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnClose = nullptr;
    TLinkLabel *m_lbTemplate = nullptr;
    TImportFileChooser m_chooseFile;
    bool m_saving = false; // the writer has not reported yet
};

// Shows the import dialog modally for the list; afterwards `reopenList` reloads the list.
void ShowImportDialog(const TImportSource &source, QWidget *owner,
                      const std::function<void()> &reopenList);
