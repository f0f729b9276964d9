#include "printing/fileasker.h"

#include "platform/filedialogs.h"

TFileAsker SystemFileAsker()
{
    return [](TDialogMode mode, const QString &kind, QString &fileName, QWidget *owner,
              const QString &title) {
        return RunFileDialog(mode, kind, fileName, owner, title, false, QString());
    };
}
