#include "app/program.h"

#include "documents/documentpages.h"
#include "masterdata/importrowwriters.h"
#include "masterdata/masterpages.h"
#include "masterdata/masterscreenshots.h"
#include "shell/shellprogram.h"
#include "startup/appinfo.h"

#include <QGuiApplication>
#include <QMessageBox>

TProgram::TProgram(std::unique_ptr<TOsServices> os, const QString &executablePath,
                   TPresentation presentation)
    : m_os(std::move(os)), m_presentation(presentation), m_safeFunc(*m_os),
      m_localConfig(ChooseConfigPaths(*m_os, executablePath))
{
}

int TProgram::Run(QTextStream &out, QTextStream &err, bool checkOnly,
                  const QString &screenshotFolder)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setApplicationDisplayName(ApplicationTitle());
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
    TShellProgram shell(m_localConfig, m_safeFunc);
    RegisterMasterDataPages(shell.pageRegistry(), {.importList = MasterListImportHandler()});
    RegisterDocumentPages(shell.pageRegistry());
    shell.addScreenshotStep(&SaveMasterDataScreenshots);
    if (!screenshotFolder.isEmpty())
        return shell.SaveScreenshots(screenshotFolder) ? 0 : 1;
    return shell.Run();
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
