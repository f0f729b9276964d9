#include "app/program.h"
#include "shell/shellapplication.h"
#include "startup/appinfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

namespace {

// --help, --version and --check need no screen, so that scripts run them anywhere.
bool NeedsScreen(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"--check", "--version", "-v", "--help", "-h", "-?"}) {
            if (std::strcmp(argv[i], option) == 0)
                return false;
        }
    }
    return true;
}

// The program speaks Chinese: dates the machine formats for it (the file dialogs' "修改日期")
// follow the time locale, which is made Chinese unless the person chose one for all
// categories (LC_ALL) or a Chinese one already. Only the time category: numbers keep the
// machine's form. Before the application object, which reads the environment.
void PreferChineseDates()
{
    if (qEnvironmentVariableIsSet("LC_ALL"))
        return;
    const QByteArray time =
        qEnvironmentVariableIsSet("LC_TIME") ? qgetenv("LC_TIME") : qgetenv("LANG");
    if (!time.startsWith("zh"))
        qputenv("LC_TIME", "zh_CN.UTF-8");
}

} // namespace

int main(int argc, char **argv)
{
    const bool windowed = NeedsScreen(argc, argv);
    PreferChineseDates();
    // The web page window's OpenGL context is shared with the program's windows; it is made
    // when the first web page opens (TWebPages), not here, so the login window needs no driver.
    const std::unique_ptr<QCoreApplication> app =
        windowed ? std::make_unique<TShellApplication>(argc, argv)
                 : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quelmor"));
    QCoreApplication::setApplicationVersion(ProgramVersion());
    QGuiApplication::setDesktopFileName(DesktopEntryId());

    QCommandLineParser parser;
    parser.setApplicationDescription(ApplicationTitle());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Run the start-up sequence, report it and end."));
    parser.addOption(check);
    const QCommandLineOption screenshots(
        QStringLiteral("screenshots"),
        QStringLiteral("Log in with the demonstration account and save pictures of the windows."),
        QStringLiteral("folder"));
    parser.addOption(screenshots);
    parser.process(*app);

    TProgram program(CreateOsServices(), QCoreApplication::applicationFilePath(),
                     windowed ? TProgram::TPresentation::Windows
                              : TProgram::TPresentation::Console);
    QObject::connect(&program.localConfig(), &TLocalConfig::saveFailed, [](const QString &message) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    });
    QTextStream out(stdout);
    QTextStream err(stderr);
    return program.Run(out, err, parser.isSet(check), parser.value(screenshots));
}
