/*
 * Runs a grid's export for the user and offers its steps to other callers. ExportGrid opens the
 * save dialog at the last folder written this run, or at the documents folder. It maps the chosen
 * filter to a format, adds that format's extension and asks before replacing a file. Then
 * ExportGridToFile collects the grid's data, writes it in that format and saves it. The filter
 * texts and their order come from one list, which ExportFilters and ExportFormatOfFilter both
 * read.
 */
#include "grid/gridexport.h"

#include "grid/datagrid.h"
#include "platform/filedialogs.h"
#include "platform/modal.h"
#include "sheets/savefile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

struct TFilter
{
    TExportFormat format;
    QString text;
};

const QList<TFilter> &filters()
{
    // Listed in the formats' order 1 to 6, which is also the order in which the save dialog offers
    // them.
    static const QList<TFilter> list{
        {TExportFormat::Xls, u"Excel表格(*.XLS)"_s},
        {TExportFormat::Htm, u"HTML文档(*.HTM)"_s},
        {TExportFormat::Rtf, u"RTF格式(*.RTF)"_s},
        {TExportFormat::Txt, u"纯文本文件(*.TXT)"_s},
        {TExportFormat::Csv, u"逗号分隔文本格式(*.CSV)"_s},
        {TExportFormat::Xlsx, u"Excel 2007表格(*.XLSX)"_s},
    };
    return list;
}

// Whether an existing file may be replaced; asked about the name that will be written, after
// the extension rule, and through RunModal like every box.
bool mayReplace(const QString &fileName, QWidget *owner)
{
    if (!QFileInfo(fileName).isFile())
        return true; // nothing to replace (a folder of that name makes the write fail)
    QMessageBox box(QMessageBox::Warning, u"确认另存为"_s,
                    u"%1 已存在。\n要替换它吗？"_s.arg(QFileInfo(fileName).fileName()),
                    QMessageBox::Yes | QMessageBox::No, owner);
    // No is the default, so Enter keeps the existing file.
    box.setDefaultButton(QMessageBox::No);
    return RunModal(box) == QMessageBox::Yes;
}

// The folder of the last file written this run; the save dialog opens there next time.
QString &lastExportFolder()
{
    static QString folder;
    return folder;
}

void showFailure(QWidget *owner)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf16(ExportFailedCaption),
                    QString::fromUtf16(ExportFailedText), QMessageBox::Ok, owner);
    RunModal(box);
}

} // namespace

QStringList ExportFilters()
{
    QStringList result;
    for (const TFilter &filter : filters())
        result.append(filter.text);
    return result;
}

TExportFormat ExportFormatOfFilter(const QString &filter)
{
    for (const TFilter &known : filters())
        if (known.text == filter)
            return known.format;
    // A filter text not in the list is taken as xls.
    return TExportFormat::Xls;
}

QString ExportExtension(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Xls:
        return u"xls"_s;
    case TExportFormat::Htm:
        return u"htm"_s;
    case TExportFormat::Rtf:
        return u"rtf"_s;
    case TExportFormat::Txt:
        return u"txt"_s;
    case TExportFormat::Csv:
        return u"csv"_s;
    case TExportFormat::Xlsx:
        return u"xlsx"_s;
    }
    return u"xls"_s;
}

QString ExportFileName(const QString &chosen, TExportFormat format)
{
    const QString ending = u'.' + ExportExtension(format);
    // The extension is added unless the name already ends with it, in any case: with xls, 报表.XLS
    // stays as is and 报表.txt becomes 报表.txt.xls.
    return chosen.endsWith(ending, Qt::CaseInsensitive) ? chosen : chosen + ending;
}

bool ExportGridToFile(const TDataGrid &grid, const QString &title, const QString &fileName,
                      TExportFormat format, QString *error)
{
    const std::optional<QByteArray> bytes = ExportBytes(GridExportData(grid, title), format, error);
    // Returns false, with the writer's reason in error, when the format cannot take the rows;
    // otherwise returns the save's result.
    return bytes && SaveFileBytes(fileName, *bytes, error);
}

QString ExportStartFolder()
{
    // A remembered folder that has since gone is passed over.
    if (!lastExportFolder().isEmpty() && QDir(lastExportFolder()).exists())
        return lastExportFolder();
    // where a person keeps documents, as the printed bill's exports; never the program's folder
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder;
}

bool ExportGrid(TDataGrid &grid, const QString &title, const QString &startFolder)
{
    // A start folder given by the caller wins over the remembered one.
    const QString folder = startFolder.isEmpty() ? ExportStartFolder() : startFolder;
    QFileDialog dialog(grid.window(), QString(), folder);
    dialog.setObjectName(u"exportDialog"_s);
    UseChineseDates(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the same dialog on every desktop
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked below, about the real name
    dialog.setNameFilters(ExportFilters());
    dialog.setSizeGripEnabled(true);
    // Offers the title, or 未命名 when there is none, as the file name in the start folder.
    dialog.selectFile(QDir(folder).filePath(title.isEmpty() ? u"未命名"_s : title));

    TExportFormat format = TExportFormat::Xls;
    QString fileName;
    do { // declining to replace a file goes back to the dialog
        if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        // Read on every pass, so choosing another filter on a second try changes the format too.
        format = ExportFormatOfFilter(dialog.selectedNameFilter());
        fileName = ExportFileName(dialog.selectedFiles().constFirst(), format);
    } while (!mayReplace(fileName, grid.window()));

    QString error;
    if (!ExportGridToFile(grid, title, fileName, format, &error)) {
        // The reason goes only to the log; the box shows the fixed failure text.
        qWarning("export to %s failed: %s", qUtf8Printable(fileName), qUtf8Printable(error));
        showFailure(grid.window());
        return false;
    }
    // Remembered only after a write succeeds.
    lastExportFolder() = QFileInfo(fileName).absolutePath();
    QMessageBox done(QMessageBox::Information, u"提示"_s,
                     u"已导出到 %1"_s.arg(QDir::toNativeSeparators(fileName)), QMessageBox::Ok,
                     grid.window());
    RunModal(done);
    return true;
}
