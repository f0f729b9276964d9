/*
 * Runs a Qt file dialog set up by FileDialogSetupFor from the kind, the mode and the Windows 7
 * flag, showing modification dates in Chinese short format through a proxy model. The caller's
 * file name is both input and output: an existing file is preselected in its folder, otherwise the
 * dialog starts in the initial folder. On accept the name becomes the first selected path; on
 * cancel it is left unchanged.
 */
#include "platform/filedialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The file system model's own dates follow the machine's locale; this one's the program's.
class TChineseDateProxy : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        constexpr int DateColumn = 3; // QFileSystemModel: name, size, type, date modified
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || index.column() != DateColumn || !files)
            return QIdentityProxyModel::data(index, role);
        // The index is mapped back to the file model so that the date is read for the same file.
        const QDateTime modified = files->lastModified(mapToSource(index));
        return QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat);
    }
};

} // namespace

void UseChineseDates(QFileDialog &dialog)
{
    // The dialog owns the proxy, so it is deleted with the dialog.
    dialog.setProxyModel(new TChineseDateProxy(&dialog));
}

bool RunFileDialog(TDialogMode mode, const QString &kind, QString &fileName, QWidget *owner,
                   const QString &title, bool windows7, const QString &initialFolder)
{
    const TFileDialogSetup setup = FileDialogSetupFor(kind, mode, windows7);
    QFileDialog dialog(owner, title);
    UseChineseDates(dialog);
    dialog.setAcceptMode(mode == TDialogMode::Save ? QFileDialog::AcceptSave
                                                   : QFileDialog::AcceptOpen);
    dialog.setFileMode(mode == TDialogMode::Save ? QFileDialog::AnyFile
                                                 : QFileDialog::ExistingFile);
    if (!setup.nameFilters.isEmpty())
        dialog.setNameFilters(setup.nameFilters);
    dialog.setDefaultSuffix(setup.defaultSuffix);
    // A setup without overwrite confirmation sets DontConfirmOverwrite.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !setup.confirmOverwrite);
    // the option lives on this dialog only, so later dialogs keep the normal style
    dialog.setOption(QFileDialog::DontUseNativeDialog, setup.oldStyle);

    const QFileInfo given(fileName);
    // A name that is empty, missing or a folder falls to the initial folder. For a save,
    // "C:/x/report.xls" that does not exist opens the initial folder with "report.xls" proposed.
    if (!fileName.isEmpty() && given.isFile()) {
        dialog.setDirectory(given.absolutePath());
        dialog.selectFile(given.absoluteFilePath());
    } else {
        dialog.setDirectory(initialFolder);
        if (mode == TDialogMode::Save && !fileName.isEmpty())
            dialog.selectFile(given.fileName()); // the name proposed for the new file
    }

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    // An accepted dialog with no selection counts as a cancel, and the name stays unchanged.
    if (chosen.isEmpty())
        return false;
    fileName = chosen.first();
    return true;
}
