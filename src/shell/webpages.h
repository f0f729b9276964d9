#pragma once

#include <QObject>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

class QUrl;
class QWidget;
class TWebPageProvider;

// Opens the service's web pages ("帮助", "手机版") in windows of the web page library,
// which is loaded when the first page opens (see TWebPageProvider).
class TWebPages : public QObject
{
    Q_OBJECT

public:
    explicit TWebPages(QStringList folders = DefaultFolders(), QObject *parent = nullptr);

    // The new window, or null when the library cannot be loaded (errorString() says why).
    QWidget *show(QWidget *owner, const QUrl &address);
    QString errorString() const { return m_error; }
    bool isLoaded() const { return m_provider != nullptr; }

    // Where the library is looked for: next to the program, the installed library folder,
    // and the build tree it was built in.
    static QStringList DefaultFolders();
    static QString LibraryName() { return QStringLiteral("quelmor_webpage"); }
    // The web engine's sandbox cannot start for the superuser and would end the program;
    // run as root, the engine is told to go without it. True when that was needed. It also
    // prepares the engine's language (PrepareEngineLanguage).
    static bool PrepareEngineEnvironment();
    // The engine starts in Chinese (--lang=zh-CN in QTWEBENGINE_CHROMIUM_FLAGS) unless its
    // flags name a language already.
    static void PrepareEngineLanguage();
    // The engine draws into OpenGL textures shared with the program's windows. Qt makes the
    // shared context at start when asked (Qt::AA_ShareOpenGLContexts), which loads the OpenGL
    // driver (tens of megabytes) into every client; it is made here instead, before the
    // engine loads, so only a client that opens a web page pays for it.
    static void PrepareSharedGlContext();

private:
    TWebPageProvider *provider();

    QStringList m_folders;
    QPluginLoader m_loader;
    TWebPageProvider *m_provider = nullptr;
    QString m_error;
};
