/*
 * Builds every program-wide object in one nested struct whose constructor loads the local
 * configuration and then wires the request runner, registration check, sync engine, password vault
 * and shell objects. All of them read the unit id from that configuration. The main window is
 * created only when first needed, by createMainForm. Run and SaveScreenshots both call
 * createMainForm: Run enters the Qt event loop, and SaveScreenshots logs in with the demonstration
 * keys of the configuration file and saves pictures. Members are destroyed in reverse declaration
 * order, so objects holding references go before what they refer to.
 */
#include "shell/shellprogram.h"

#include "common/delayproc.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "service/requestrunner.h"
#include "shell/formmanager.h"
#include "shell/loginform.h"
#include "shell/mainform.h"
#include "shell/passwordvault.h"
#include "shell/shellobjects.h"
#include "startup/inifile.h"
#include "startup/localconfig.h"
#include "store/dataintf.h"
#include "store/statusintf.h"
#include "sync/syncengine.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

struct TShellProgram::TObjects
{
    TObjects(TLocalConfig &configuration, TSafeFunc &safe, TPasswordMemory memory)
        : config(configuration), safeFunc(safe)
    {
        // Loaded first because the endpoint and the unit-id lambda below read the configuration.
        config.Load();
        if (memory == TPasswordMemory::Keyring)
            vault = std::make_unique<TKeychainVault>();
        else
            vault = std::make_unique<TRunVault>();
        // The lambda reads config.unitid on every call, so a unit id changed in the configuration
        // later reaches the runner, registration check and sync engine without rebuilding them.
        const auto unitId = [this] { return config.unitid; };
        runner = std::make_unique<TRequestRunner>(TServiceEndpoint::FromConfig(config), unitId);
        regCheck = std::make_unique<TRegCheck>(*runner, unitId);
        sync = std::make_unique<TSyncEngine>(dataIntf, *regCheck, sink, unitId);
        shell = std::make_unique<TShellObjects>(
            delayProcs, TProgramServices{&config, regCheck.get(), &curUser, &dataIntf, &statusIntf,
                                         &safeFunc, vault.get(), sync.get()});
    }

    // Both references belong to the caller, which must keep them alive longer than this struct.
    TLocalConfig &config;
    TSafeFunc &safeFunc;
    // Declaration order is also destruction order in reverse: shell goes before everything it
    // points at, sync before sink, dataIntf and regCheck, and regCheck before runner.
    TDelayProcManager delayProcs;
    std::unique_ptr<TRequestRunner> runner;
    std::unique_ptr<TRegCheck> regCheck;
    TCurUserInfo curUser;
    TDataIntf dataIntf;
    TStatusIntf statusIntf;
    TShellMessageSink sink;
    std::unique_ptr<TSyncEngine> sync;
    std::unique_ptr<TPasswordVault> vault;
    std::unique_ptr<TShellObjects> shell;
    std::unique_ptr<TMainForm> mainForm; // freed first
};

TShellProgram::TShellProgram(TLocalConfig &config, TSafeFunc &safeFunc, TPasswordMemory memory)
    : m_objects(std::make_unique<TObjects>(config, safeFunc, memory))
{
}

TShellProgram::~TShellProgram()
{
    // Frees the main window while every object it may use is still alive.
    if (m_objects)
        m_objects->mainForm.reset();
}

TMainForm *TShellProgram::mainForm() const
{
    return m_objects->mainForm.get();
}

TPageRegistry &TShellProgram::pageRegistry()
{
    return m_objects->shell->formManager().registry();
}

void TShellProgram::addScreenshotStep(TScreenshotStep step)
{
    m_screenshotSteps.push_back(std::move(step));
}

void TShellProgram::createMainForm()
{
    // Makes the call idempotent: a second call from Run or SaveScreenshots keeps the existing
    // window.
    if (m_objects->mainForm)
        return;
    m_objects->mainForm = std::make_unique<TMainForm>();
    m_objects->mainForm->show();
    m_objects->mainForm->ShowLoginWindow();
}

int TShellProgram::Run()
{
    createMainForm();
    return QApplication::exec();
}

bool TShellProgram::SaveScreenshots(const QString &folder, int loginTimeoutMs)
{
    createMainForm();
    TMainForm &main = *m_objects->mainForm;
    // Runs a nested event loop for 200 ms so that pending layout and paint events land before a
    // grab.
    const auto settle = [] {
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    };
    settle();
    // The mkpath result is not checked; a folder that could not be made shows up as a failed save
    // below.
    QDir().mkpath(folder);
    const QDir target(folder);
    if (!main.grab().save(target.filePath(QStringLiteral("login.png"))))
        return false;

    auto *login = main.findChild<TLoginForm *>();
    TIniFile ini(m_objects->config.CfgFile);
    // Reads the file from disk again, so demonstration keys written after start-up are seen.
    ini.reload();
    const QString section = QStringLiteral("Service");
    // Without a login form or a demounit value the method returns false, and login.png stays
    // written.
    if (!login || ini.readString(section, QStringLiteral("demounit"), QString()).isEmpty())
        return false;
    login->findChild<QLineEdit *>(QStringLiteral("unitid"))
        ->setText(ini.readString(section, QStringLiteral("demounit"), QString()));
    login->findChild<QLineEdit *>(QStringLiteral("username"))
        ->setText(ini.readString(section, QStringLiteral("demouser"), QString()));
    login->findChild<QLineEdit *>(QStringLiteral("userpwd"))
        ->setText(ini.readString(section, QStringLiteral("demopwd"), QString()));
    TFormManager &manager = m_objects->shell->formManager();
    QEventLoop wait;
    // Both quit sources are connected before the click. The wait ends on loggedIn or after
    // loginTimeoutMs, whichever comes first.
    QObject::connect(&manager, &TFormManager::loggedIn, &wait, &QEventLoop::quit);
    QTimer::singleShot(loginTimeoutMs, &wait, &QEventLoop::quit);
    login->btnLoginClick();
    // A login that completes inside the click has already emitted loggedIn, so only the timeout
    // would end the loop; hence the check before waiting.
    if (!manager.IsLoggedIn())
        wait.exec();
    if (!manager.IsLoggedIn())
        return false;
    settle();
    if (!main.grab().save(target.filePath(QStringLiteral("main.png"))))
        return false;
    // Null when the form manager has no page of that name.
    QWidget *home = manager.page(QStringLiteral("首页"));
    if (!home || !home->grab().save(target.filePath(QStringLiteral("home.png"))))
        return false;
    // Stops at the first step that returns false, and later steps do not run. With no steps added,
    // the result is true.
    return std::all_of(
        m_screenshotSteps.begin(), m_screenshotSteps.end(),
        [&main, &target](const TScreenshotStep &step) { return step(main, target); });
}
