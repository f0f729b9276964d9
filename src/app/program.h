#pragma once

#include "platform/osservices.h"
#include "service/identity.h"
#include "startup/localconfig.h"

#include <QTextStream>
#include <memory>

// The program-wide objects, one each, created in this order and freed in the reverse
// order when the program ends. Later layers add theirs in their places: the delayed-call
// queue, the message and web functions after the safe functions; the request runner, the
// service operations, the current user, the local database, the status registry, the page
// manager and the wait dialog after the local configuration.
class TShellProgram;

class TProgram
{
public:
    // How a refusal is told: a message box, or a line on the error output for scripts.
    enum class TPresentation
    {
        Windows,
        Console
    };

    TProgram(std::unique_ptr<TOsServices> os, const QString &executablePath,
             TPresentation presentation);

    // The start-up sequence; the exit code of the program (1 when it refused to run from an
    // archive viewer). With checkOnly it ends after the objects exist and the checks passed,
    // for scripts. Progress goes to out, a refusal in console form to err. With a screenshot
    // folder it logs in with the demonstration account and writes pictures of the windows,
    // on a temporary copy of the configuration.
    int Run(QTextStream &out, QTextStream &err, bool checkOnly = false,
            const QString &screenshotFolder = {});

    TSafeFunc &safeFunc() { return m_safeFunc; }
    TLocalConfig &localConfig() { return m_localConfig; }

private:
    void refuseArchiveRun(QTextStream &err);
    int saveScreenshots(const QString &folder);
    // The page libraries' pages and their screenshot steps.
    static void addPages(TShellProgram &shell);

    const std::unique_ptr<TOsServices> m_os; // the system itself, before every object
    const TPresentation m_presentation;
    TSafeFunc m_safeFunc;       // 1
    TLocalConfig m_localConfig; // 5
};
