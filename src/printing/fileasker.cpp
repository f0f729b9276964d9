#include "printing/fileasker.h"

#include "platform/filedialogs.h"

#include <QDir>
#include <QStandardPaths>

TFileAsker SystemFileAsker()
{
    return [](TDialogMode mode, const QString &kind, QString &fileName, QWidget *owner,
              const QString &title) {
        // exports and templates go where a person keeps documents, not the program's folder
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = QDir::homePath();
        return RunFileDialog(mode, kind, fileName, owner, title, false, folder);
    };
}
