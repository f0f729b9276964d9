#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QDir;
class TLocalConfig;
class TMainForm;
class TPageRegistry;
class TSafeFunc;

// The client's program-wide objects above the local configuration, created in start-up
// order (delayed calls, request runner, service operations, current user, local database,
// status registry, synchronisation, keyring, the shell's objects) and freed in reverse, and
// the main window with its login window. The start-up sequence makes one and runs it.
class TShellProgram
{
public:
    // Where "记住密码" keeps passwords: the system keyring, or this run's memory only.
    enum class TPasswordMemory
    {
        Keyring,
        ThisRunOnly
    };

    TShellProgram(TLocalConfig &config, TSafeFunc &safeFunc,
                  TPasswordMemory memory = TPasswordMemory::Keyring);
    ~TShellProgram();
    TShellProgram(const TShellProgram &) = delete;
    TShellProgram &operator=(const TShellProgram &) = delete;

    // Creates the main window, shows it with the login window inside and runs the event
    // loop; the program's exit code.
    int Run();

    // Writes the login window, the main window after a login with the demonstration account
    // of cfg.ini and the home page to login.png, main.png and home.png in the folder; false
    // when a picture could not be written or the login did not succeed within the time.
    bool SaveScreenshots(const QString &folder, int loginTimeoutMs = 20000);

    TMainForm *mainForm() const;

    // The page classes the main window can open; the page libraries add theirs before Run.
    TPageRegistry &pageRegistry();
    // Pictures the page libraries add to SaveScreenshots once the login succeeded; false
    // when one could not be made.
    using TScreenshotStep = std::function<bool(TMainForm &main, const QDir &folder)>;
    void addScreenshotStep(TScreenshotStep step);

private:
    struct TObjects;
    void createMainForm();

    std::unique_ptr<TObjects> m_objects;
    std::vector<TScreenshotStep> m_screenshotSteps;
};
