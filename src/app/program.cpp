/*
 * Builds the program-wide objects and runs the start-up sequence. A windowed run gets translations
 * first; then comes the archive check and a report of version and paths. The run then either ends
 * early for checks, takes screenshots on a temporary data root, or runs the shell. The shell run
 * and the screenshot run both register their pages through addPages.
 */
#include "app/program.h"

#include "app/qttranslations.h"
#include "documents/documentpages.h"
#include "documents/documentscreenshots.h"
#include "masterdata/importrowwriters.h"
#include "masterdata/masterpages.h"
#include "masterdata/masterscreenshots.h"
#include "shell/shellprogram.h"
#include "startup/appinfo.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>

// m_os is declared first, so it exists when m_safeFunc and the configuration paths are built from
// it.
TProgram::TProgram(std::unique_ptr<TOsServices> os, const QString &executablePath,
                   TPresentation presentation)
    : m_os(std::move(os)), m_presentation(presentation), m_safeFunc(*m_os),
      m_localConfig(ChooseConfigPaths(*m_os, executablePath))
{
}

int TProgram::Run(QTextStream &out, QTextStream &err, bool checkOnly,
                  const QString &screenshotFolder)
{
    // A console run has only a QCoreApplication, so the cast gives null and no display name or
    // translation is set.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setApplicationDisplayName(ApplicationTitle());
        TQtTranslations::Install();
    }
    // Checked before anything is printed; a refusal ends with exit code 1.
    if (m_safeFunc.ArchiveRunCheck()) {
        refuseArchiveRun(err);
        return 1;
    }
    out << ApplicationTitle() << u' ' << ProgramVersion() << u'\n'
        << "data root: " << m_localConfig.RootDir << u'\n'
        << "data folder: " << m_localConfig.DataDir << u'\n'
        << "configuration: " << m_localConfig.CfgFile << Qt::endl;
    if (checkOnly)
        return 0;
    if (!screenshotFolder.isEmpty())
        return saveScreenshots(screenshotFolder);
    TShellProgram shell(m_localConfig, m_safeFunc);
    addPages(shell);
    return shell.Run();
}

void TProgram::addPages(TShellProgram &shell)
{
    RegisterMasterDataPages(shell.pageRegistry(), {.importList = MasterListImportHandler()});
    RegisterDocumentPages(shell.pageRegistry());
    shell.addScreenshotStep(&SaveMasterDataScreenshots);
    shell.addScreenshotStep(&SaveDocumentScreenshots);
    shell.addScreenshotStep(&SaveBillPrintingScreenshots);
}

int TProgram::saveScreenshots(const QString &folder)
{
    // A data root of its own with a copy of cfg.ini (the service and the demonstration
    // account): the login of the pictures leaves the person's remembered unit and user, their
    // local databases and their keyring as they were.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const TConfigPaths paths = TConfigPaths::ForRoot(root.path(), root.path());
    // A missing cfg.ini is not an error, and the copy is skipped; a failed copy of an existing one
    // ends with 1. The temporary folder is removed when root goes out of scope.
    if (QFileInfo::exists(m_localConfig.CfgFile) &&
        !QFile::copy(m_localConfig.CfgFile, paths.CfgFile))
        return 1;
    TLocalConfig config(paths);
    TShellProgram shell(config, m_safeFunc, TShellProgram::TPasswordMemory::ThisRunOnly);
    addPages(shell);
    return shell.SaveScreenshots(folder) ? 0 : 1;
}

void TProgram::refuseArchiveRun(QTextStream &err)
{
    const QString caption = QStringLiteral("不能在压缩包中运行！");
    const QString text = QStringLiteral("请把程序解压到D盘或E盘再打开运行。");
    if (m_presentation == TPresentation::Windows) {
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok);
        box.exec();
    } else {
        err << caption << u' ' << text << Qt::endl;
    }
}
