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
#include "store/dataintf.h"
#include "support/modalanswers.h"
#include "support/testpictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSqlQuery>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

// Each test starts its own service process and temporary root, so the two tests share no data.
// Both drive the program through TShellProgram::SaveScreenshots and expect it to leave a logged-in
// main window.
class TstShellProgram : public QObject
{
    Q_OBJECT

public:
    // QTEST_MAIN calls initMain before it constructs the QApplication, and Qt needs
    // AA_ShareOpenGLContexts to be set before that point.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void screenshotsAfterADemoLogin();
    void damagedCopyIsRebuiltAtLogin();
};

void TstShellProgram::screenshotsAfterADemoLogin()
{
    TServiceProcess service;
    QVERIFY(service.start());
    // seed-demo creates the demo account in the service with the same user and password that the
    // ini file below gives the client. An exit code of 0 means the command succeeded.
    QCOMPARE(service.command({QStringLiteral("seed-demo"), QStringLiteral("admin"),
                              QStringLiteral("demo-pass1")}),
             0);
    // One temporary folder serves as both roots given to TConfigPaths::ForRoot, and it is removed
    // with its contents when the test ends.
    QTemporaryDir root;
    TLocalConfig config(TConfigPaths::ForRoot(root.path(), root.path()));
    TIniFile ini(config.CfgFile);
    const QString section = QStringLiteral("Service");
    // The Service section is written and saved before TShellProgram is built, so the program reads
    // the service's port and the demo unit, user and password from it.
    ini.setValue(section, QStringLiteral("host"),
                 QStringLiteral("127.0.0.1:%1").arg(service.port()));
    ini.setValue(section, QStringLiteral("demounit"), QStringLiteral("100"));
    ini.setValue(section, QStringLiteral("demouser"), QStringLiteral("admin"));
    ini.setValue(section, QStringLiteral("demopwd"), QStringLiteral("demo-pass1"));
    QVERIFY(ini.save());
    const auto os = CreateOsServices();
    TSafeFunc safeFunc(*os);

    // ModalAnswers exists before the program, so any box raised during start-up or login is
    // recorded. A successful demo login raises none.
    ModalAnswers answers;
    TShellProgram program(config, safeFunc);
    const TTestPictures pictures;
    // Each of the three screenshots must exist and load as an image, and the file name is printed
    // for any that does not.
    QVERIFY(program.SaveScreenshots(pictures.path()));
    for (const QString &name :
         {QStringLiteral("login.png"), QStringLiteral("main.png"), QStringLiteral("home.png")})
        QVERIFY2(!QImage(pictures.filePath(name)).isNull(), qPrintable(name));
    TMainForm *main = program.mainForm();
    QVERIFY(main && main->isVisible());
    // After the login, the login form is no longer a child of the main window.
    QVERIFY(!main->findChild<TLoginForm *>());
    // Only the first seven characters are compared: the three-character prefix, the unit number
    // 100 and the bar (3 + 3 + 1). Whatever follows the bar may vary.
    QCOMPARE(main->findChild<QLabel *>(QStringLiteral("lbUnitName"))->text().left(7),
             QStringLiteral("单位：100|"));
    QVERIFY(TShellObjects::instance()->formManager().IsLoggedIn());
    QVERIFY(answers.boxes().isEmpty());
    // the identity of this installation went with the login
    QCOMPARE(TShellObjects::instance()->services().curUser->LoginInfo.softver,
             QStringLiteral("1.0.3"));
    // The login info carries the client version and a CPU identifier of exactly 20 characters.
    QCOMPARE(TShellObjects::instance()->services().curUser->LoginInfo.cpuid.size(), 20);
}

// The unit's goods.db has a damaged header and a customer made on this computer that was
// never sent: the login moves the file aside, tells the person once, sends the customer and
// downloads the unit's rows into a new copy.
void TstShellProgram::damagedCopyIsRebuiltAtLogin()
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
    // The local copy lives under DataDir in a folder named after the unit, here 100.
    const QString path = config.DataDir + QStringLiteral("100/goods.db");
    {
        TDataIntf data;
        // A valid database is built with the real schema and one customer whose changeflag is 1,
        // the unsent state that is later expected to drop to 0. The database is closed before the
        // file is written to directly.
        data.OpenDatabase(path);
        data.RunSchemaScript();
        data.ExecSql(
            QStringLiteral("insert into custinfo (id, unitid, changeflag, custno, custname) "
                           "values ('c-kept-1', '100', 1, '900001', '未上传的客户')"));
        data.CloseDatabase();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Opening ReadWrite does not truncate and leaves the position at 0. The write therefore
        // replaces the first 100 bytes, the SQLite header, and keeps the rest of the file.
        QVERIFY(file.write(QByteArray(100, '\x5A')) == 100);
    }
    const auto os = CreateOsServices();
    TSafeFunc safeFunc(*os);
    ModalAnswers answers;
    TShellProgram program(config, safeFunc, TShellProgram::TPasswordMemory::ThisRunOnly);
    const TTestPictures pictures;
    QVERIFY(program.SaveScreenshots(pictures.path()));
    TDataIntf &data = *TShellObjects::instance()->services().dataIntf;
    QVERIFY(data.IsOpen());
    // Returns the first column of the first row, or an invalid QVariant when there is no row;
    // toInt and toLongLong turn an invalid QVariant into 0.
    const auto scalar = [&data](const QString &sql) {
        QSqlQuery query = data.Select(sql);
        return query.next() ? query.value(0) : QVariant();
    };
    // the unit's goods came down again and the kept customer went up
    QTRY_VERIFY_WITH_TIMEOUT(scalar(QStringLiteral("select count(*) from goodsinfo")).toInt() > 0,
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(
        scalar(QStringLiteral("select changeflag from custinfo where id='c-kept-1'")).toInt() == 0,
        20000);
    // After the upload, the kept customer carries a positive updatetime.
    QVERIFY(
        scalar(QStringLiteral("select updatetime from custinfo where id='c-kept-1'")).toLongLong() >
        0);
    // The rebuilt file must pass SQLite's quick_check.
    QCOMPARE(scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    const QDir folder(config.DataDir + QStringLiteral("100"));
    // The damaged file and the unsent rows are kept beside the new copy under names matching these
    // patterns, exactly one file of each.
    QCOMPARE(folder.entryList({QStringLiteral("goods-damaged-*.db")}).size(), 1);
    QCOMPARE(folder.entryList({QStringLiteral("goods-waiting-*.json")}).size(), 1);
    // The box may appear after SaveScreenshots returns, hence the wait. There must be only one,
    // naming the damage and the single unsent row.
    QTRY_VERIFY(!answers.boxes().isEmpty());
    QCOMPARE(answers.boxes().size(), 1);
    QVERIFY(answers.boxes().first().text.contains(QStringLiteral("本机数据库文件已损坏")));
    QVERIFY(answers.boxes().first().text.contains(QStringLiteral("尚未上传的1条数据")));
}

QTEST_MAIN(TstShellProgram)
#include "tst_shellprogram.moc"
