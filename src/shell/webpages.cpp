#include "shell/webpages.h"

#include "shell/webpageprovider.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QUrl>
#include <QWidget>
#include <private/qopenglcontext_p.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

TWebPages::TWebPages(QStringList folders, QObject *parent)
    : QObject(parent), m_folders(std::move(folders))
{
}

QStringList TWebPages::DefaultFolders()
{
    // next to the program, then where an installation keeps it relative to the program
    // (a package installs below /usr whatever prefix the build had), then the build's prefix
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList folders{programDir,
                        QDir::cleanPath(programDir + QStringLiteral("/../") +
                                        QStringLiteral(QUELMOR_PLUGIN_INSTALL_SUBDIR)),
                        QStringLiteral(QUELMOR_PLUGIN_INSTALL_DIR)};
#ifdef QUELMOR_PLUGIN_BUILD_DIR
    folders.append(QStringLiteral(QUELMOR_PLUGIN_BUILD_DIR));
#endif
    return folders;
}

void TWebPages::PrepareSharedGlContext()
{
    if (QOpenGLContext::globalShareContext())
        return; // the program asked for it at start (Qt::AA_ShareOpenGLContexts)
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create(); // without OpenGL the engine draws in software
    qt_gl_set_global_share_context(context);
}

void TWebPages::PrepareEngineLanguage()
{
    // the engine takes its interface language (context menus, messages, the Accept-Language
    // of its requests) from its command line, else from the machine: the program is Chinese
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--lang="))
        return;
    flags += flags.isEmpty() ? QByteArray() : QByteArray(" ");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + "--lang=zh-CN");
}

bool TWebPages::PrepareEngineEnvironment()
{
    PrepareEngineLanguage();
#ifdef Q_OS_UNIX
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        return true;
    }
#endif
    return false;
}

TWebPageProvider *TWebPages::provider()
{
    if (m_provider)
        return m_provider;
    QString library;
    for (const QString &folder : std::as_const(m_folders)) {
        const QDir dir(folder);
        for (const QString &name :
             dir.entryList({QStringLiteral("*") + LibraryName() + u'*'}, QDir::Files)) {
            if (QLibrary::isLibrary(name)) {
                library = dir.filePath(name);
                break;
            }
        }
        if (!library.isEmpty())
            break;
    }
    if (library.isEmpty()) {
        m_error = QStringLiteral("找不到网页组件 %1（%2）")
                      .arg(LibraryName(), m_folders.join(QStringLiteral("; ")));
        return nullptr;
    }
    PrepareSharedGlContext();
    PrepareEngineEnvironment();
    m_loader.setFileName(library);
    m_provider = qobject_cast<TWebPageProvider *>(m_loader.instance());
    if (!m_provider)
        m_error = QStringLiteral("无法加载网页组件：%1").arg(m_loader.errorString());
    return m_provider;
}

QWidget *TWebPages::show(QWidget *owner, const QUrl &address)
{
    TWebPageProvider *pages = provider();
    return pages ? pages->showWebPage(owner, address) : nullptr;
}
