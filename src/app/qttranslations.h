#pragma once

#include <QStringList>

// Qt's own texts (the buttons of message boxes, file dialogs, the print preview) in Chinese,
// as the rest of the program. The translation file "qtbase_zh_CN.qm" is looked for in each
// folder in turn; without it Qt's texts simply stay as they are.
class TQtTranslations
{
public:
    // Qt's translation folder, then a "translations" folder beside the executable.
    static QStringList DefaultFolders();
    // Installs the translation into the running application once; true when it is installed.
    static bool Install(const QStringList &folders = DefaultFolders());
};
