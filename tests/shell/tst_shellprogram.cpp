// The client as the start-up sequence runs it, against the real service: the main window
// with its login window, a login with the demonstration account, and the screenshots.
#include "platform/osservices.h"
#include "service/identity.h"
#include "serviceprocess.h"
#include "shell/formmanager.h"
#include "shell/loginform.h"
#include "shell/mainform.h"
#include "shell/shellobjects.h"
#include "shell/shellprogram.h"
#include "startup/inifile.h"
#include "startup/localconfig.h"
#include "support/modalanswers.h"
#include "support/testpictures.h"

#include <QImage>
#include <QLabel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

class TstShellProgram : public QObject
{
    Q_OBJECT

public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void screenshotsAfterADemoLogin();
};

void TstShellProgram::screenshotsAfterADemoLogin()
{
    TServiceProcess service;
    QVERIFY(service.start());
    QCOMPARE(service.command({QStringLiteral("seed-demo"), QStringLiteral("admin"),
                              QStringLiteral("demo-pass1")}),
             0);
    QTemporaryDir root;
    TLocalConfig config(TConfigPaths::ForRoot(root.path(), root.path()));
    TIniFile ini(config.CfgFile);
    const QString section = QStringLiteral("Service");
    ini.setValue(section, QStringLiteral("host"),
                 QStringLiteral("127.0.0.1:%1").arg(service.port()));
    ini.setValue(section, QStringLiteral("demounit"), QStringLiteral("100"));
    ini.setValue(section, QStringLiteral("demouser"), QStringLiteral("admin"));
    ini.setValue(section, QStringLiteral("demopwd"), QStringLiteral("demo-pass1"));
    QVERIFY(ini.save());
    const auto os = CreateOsServices();
    TSafeFunc safeFunc(*os);

    ModalAnswers answers;
    TShellProgram program(config, safeFunc);
    const TTestPictures pictures;
    QVERIFY(program.SaveScreenshots(pictures.path()));
    for (const QString &name :
         {QStringLiteral("login.png"), QStringLiteral("main.png"), QStringLiteral("home.png")})
        QVERIFY2(!QImage(pictures.filePath(name)).isNull(), qPrintable(name));
    TMainForm *main = program.mainForm();
    QVERIFY(main && main->isVisible());
    QVERIFY(!main->findChild<TLoginForm *>());
    QCOMPARE(main->findChild<QLabel *>(QStringLiteral("lbUnitName"))->text().left(7),
             QStringLiteral("单位：100|"));
    QVERIFY(TShellObjects::instance()->formManager().IsLoggedIn());
    QVERIFY(answers.boxes().isEmpty());
    // the identity of this installation went with the login
    QCOMPARE(TShellObjects::instance()->services().curUser->LoginInfo.softver,
             QStringLiteral("1.0.3"));
    QCOMPARE(TShellObjects::instance()->services().curUser->LoginInfo.cpuid.size(), 20);
}

QTEST_MAIN(TstShellProgram)
#include "tst_shellprogram.moc"
