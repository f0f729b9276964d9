// Login and sign-up against the real service on a loopback port, typed as a user would.
#include "serviceprocess.h"
#include "shell/aboutadviceform.h"
#include "shell/delaymsgform.h"
#include "shell/loginform.h"
#include "shell/mainform.h"
#include "shell/pubfunc.h"
#include "shell/reguserform.h"
#include "shell/waitdlgform.h"
#include "shellfixture.h"
#include "startup/inifile.h"
#include "support/testpictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Demonstration account, seeded into the service once and written into cfg.ini for every test.
const QString DemoUser = QStringLiteral("admin");
const QString DemoPassword = QStringLiteral("demo-pass1");

QString labelText(QWidget *window, const QString &name)
{
    auto *label = window->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

class TstLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyEntriesAreRefused_data();
    void emptyEntriesAreRefused();
    void loginWithTypedEntries();
    void wrongPasswordShowsTheServiceMessage();
    void forgottenPasswordIsNowhere();
    void rememberingNeedsAKeyring();
    void heartbeatCommandFromTheService();
    void signUpChecks_data();
    void signUpChecks();
    void signUpFillsTheLoginWindow();
    void feedbackStarsAndSingleSend();

private:
    // Looked up afresh on every call, because the login window goes away after a successful login
    // and ShowLoginWindow creates another.
    TLoginForm *loginForm() const { return m_main->findChild<TLoginForm *>(); }
    QLineEdit *edit(const QString &name) const { return loginForm()->findChild<QLineEdit *>(name); }
    void typeEntries(const QString &unit, const QString &user, const QString &password);

    // One service process serves the whole run; each test function gets a new fixture and main
    // window.
    TServiceProcess m_service;
    std::unique_ptr<TShellFixture> m_fixture;
    std::unique_ptr<TMainForm> m_main;
    TTestPictures m_pictures;
};

void TstLogin::initTestCase()
{
    QVERIFY(m_service.start());
    // seed-demo must exit with 0, because every later login uses this account.
    QCOMPARE(m_service.command({QStringLiteral("seed-demo"), DemoUser, DemoPassword}), 0);
}

void TstLogin::init()
{
    // The service's loopback port is known only after start, so the fixture is built per test.
    m_fixture =
        std::make_unique<TShellFixture>(QStringLiteral("127.0.0.1:%1").arg(m_service.port()));
    // the configured service, as cfg.ini holds it, with the demonstration account to show
    TIniFile ini(m_fixture->config.CfgFile);
    ini.setValue(QStringLiteral("Service"), QStringLiteral("host"), m_fixture->config.host);
    ini.setValue(QStringLiteral("Service"), QStringLiteral("demounit"), QStringLiteral("100"));
    ini.setValue(QStringLiteral("Service"), QStringLiteral("demouser"), DemoUser);
    ini.setValue(QStringLiteral("Service"), QStringLiteral("demopwd"), DemoPassword);
    QVERIFY(ini.save());
    m_main = std::make_unique<TMainForm>();
    m_main->show();
    // The login window must exist and be visible before any test types into it.
    m_main->ShowLoginWindow();
    QVERIFY(loginForm());
    QVERIFY(loginForm()->isVisible());
}

void TstLogin::cleanup()
{
    // Released in the reverse order of their creation in init: the main window first, then the
    // fixture.
    m_main.reset();
    m_fixture.reset();
}

void TstLogin::typeEntries(const QString &unit, const QString &user, const QString &password)
{
    // Clears and fills unitid, username and userpwd in that order; empty text leaves a field
    // empty.
    for (const auto &[name, text] :
         {std::pair{QStringLiteral("unitid"), unit}, std::pair{QStringLiteral("username"), user},
          std::pair{QStringLiteral("userpwd"), password}}) {
        QLineEdit *field = edit(name);
        field->clear();
        TypeText(field, text);
    }
}

void TstLogin::emptyEntriesAreRefused_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // Each row leaves one entry missing or reducible to nothing. Two spaces for the unit, or only
    // spaces and the characters ';% for the user, count as missing.
    QTest::newRow("no unit") << QString() << DemoUser << DemoPassword
                             << QStringLiteral("请输入单位号！");
    QTest::newRow("blank unit") << QStringLiteral("  ") << DemoUser << DemoPassword
                                << QStringLiteral("请输入单位号！");
    QTest::newRow("no user") << QStringLiteral("100") << QString() << DemoPassword
                             << QStringLiteral("请输入登录用户名！");
    QTest::newRow("user cleaned away") << QStringLiteral("100") << QStringLiteral(" ';% ")
                                       << DemoPassword << QStringLiteral("请输入登录用户名！");
    QTest::newRow("no password") << QStringLiteral("100") << DemoUser << QString()
                                 << QStringLiteral("请输入密码！");
}

void TstLogin::emptyEntriesAreRefused()
{
    QFETCH(QString, unit);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    ModalAnswers answers;
    typeEntries(unit, user, password);
    QTest::mouseClick(loginForm()->findChild<QPushButton *>(QStringLiteral("btnLogin")),
                      Qt::LeftButton);
    QTRY_COMPARE(answers.texts(), QStringList{message});
    // Nothing in flight shows the check happens before any request is sent.
    QCOMPARE(m_fixture->runner->inFlight(), 0); // nothing was sent
    QVERIFY(loginForm()->isEnabled());
    QVERIFY(!m_fixture->shell->formManager().IsLoggedIn());
}

void TstLogin::loginWithTypedEntries()
{
    // Waits for exposure so the saved picture shows the window.
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QCOMPARE(
        labelText(loginForm(), QStringLiteral("lbDemo")),
        QStringLiteral("演示账号  单位号：100  用户名：%1  密码：%2").arg(DemoUser, DemoPassword));
    QVERIFY(m_pictures.save(m_main.get(), QStringLiteral("login.png")));
    // a space typed into the password is cleaned away before it is sent
    typeEntries(QStringLiteral("100"), DemoUser, QStringLiteral(" ") + DemoPassword);
    // Return in the password field submits like the login button.
    QTest::keyClick(edit(QStringLiteral("userpwd")), Qt::Key_Return);
    // The leading space was stripped from the field itself.
    QCOMPARE(edit(QStringLiteral("userpwd"))->text(), DemoPassword);
    // While the request runs, the form is disabled and the wait dialog shows its logging-in text.
    QVERIFY(!loginForm()->isEnabled());
    QCOMPARE(m_fixture->shell->waitDlg().text(), QStringLiteral("正在登录中..."));
    QVERIFY(m_fixture->shell->waitDlg().isVisible());

    // Allows up to 15 s for the real service to answer.
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell->formManager().IsLoggedIn(), 15000);
    QTRY_VERIFY(!loginForm());
    QVERIFY(!m_fixture->shell->waitDlg().isVisible());
    QCOMPARE(labelText(m_main.get(), QStringLiteral("lbUserName")),
             QStringLiteral("用户：") + DemoUser);
    // The unit label joins the unit id and the unit name returned by the service with "|".
    QCOMPARE(labelText(m_main.get(), QStringLiteral("lbUnitName")),
             QStringLiteral("单位：100|%1").arg(m_fixture->curUser.LoginInfo.unitname));
    QVERIFY(!m_fixture->curUser.LoginInfo.unitname.isEmpty());
    QCOMPARE(labelText(m_main.get(), QStringLiteral("welmsg")),
             m_fixture->curUser.LoginInfo.welmsg);
    QCOMPARE(m_fixture->shell->pubFunc().toast()->text(), QStringLiteral("登录成功!"));
    // The runner keeps the visit id from the login reply for later requests.
    QVERIFY(!m_fixture->runner->visitId().isEmpty());
    QCOMPARE(m_fixture->runner->visitId(), m_fixture->curUser.LoginInfo.visitid);
    // remembered: the keyring holds the password, cfg.ini never does
    QCOMPARE(m_fixture->vault.passwords.value(QStringLiteral("100/") + DemoUser), DemoPassword);
    TIniFile ini(m_fixture->config.CfgFile);
    ini.reload();
    // With "?" as the default, this comparison cannot pass merely because the entry is absent.
    QCOMPARE(
        ini.readString(QStringLiteral("Recent"), QStringLiteral("userpwd"), QStringLiteral("?")),
        QString());
    QCOMPARE(ini.readString(QStringLiteral("Recent"), QStringLiteral("unitid"), QString()),
             QStringLiteral("100"));
    // after login: the unit's database is open and its tables synchronise
    QVERIFY(m_fixture->dataIntf.IsOpen());
    // Allows up to 20 s for every pending table synchronisation to finish.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->sync->PendingCount(), 0, 20000);
    QVERIFY(m_main->heartbeatRunning());
    QVERIFY(m_pictures.save(m_main.get(), QStringLiteral("main-logged-in.png")));

    // the next start shows the remembered entries
    m_main->ShowLoginWindow();
    QCOMPARE(edit(QStringLiteral("unitid"))->text(), QStringLiteral("100"));
    QCOMPARE(edit(QStringLiteral("username"))->text(), DemoUser);
    // The password comes back from the keyring, polled since it may arrive after the window opens.
    QTRY_COMPARE(edit(QStringLiteral("userpwd"))->text(), DemoPassword);
    QVERIFY(loginForm()->findChild<QCheckBox *>(QStringLiteral("cbRemPwd"))->isChecked());
}

void TstLogin::wrongPasswordShowsTheServiceMessage()
{
    ModalAnswers answers;
    typeEntries(QStringLiteral("100"), DemoUser, QStringLiteral("wrong"));
    QTest::mouseClick(loginForm()->findChild<QPushButton *>(QStringLiteral("btnLogin")),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(answers.texts().size(), 1, 15000);
    QVERIFY(!answers.texts().first().isEmpty());
    QCOMPARE(answers.boxes().first().caption, QStringLiteral("警告"));
    QVERIFY(loginForm() && loginForm()->isVisible() && loginForm()->isEnabled());
    QVERIFY(!m_fixture->shell->formManager().IsLoggedIn());
    QVERIFY(m_fixture->vault.passwords.isEmpty());
}

void TstLogin::forgottenPasswordIsNowhere()
{
    // An old keyring entry under the same key must disappear once remembering is switched off.
    m_fixture->vault.passwords.insert(QStringLiteral("100/") + DemoUser, QStringLiteral("old"));
    typeEntries(QStringLiteral("100"), DemoUser, DemoPassword);
    auto *remember = loginForm()->findChild<QCheckBox *>(QStringLiteral("cbRemPwd"));
    QVERIFY(remember->isChecked());
    // Clicks 8 px from the left at mid height to toggle the box.
    QTest::mouseClick(remember, Qt::LeftButton, {}, QPoint(8, remember->height() / 2));
    QVERIFY(!remember->isChecked());
    QTest::mouseClick(loginForm()->findChild<QPushButton *>(QStringLiteral("btnLogin")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell->formManager().IsLoggedIn(), 15000);
    QVERIFY(m_fixture->vault.passwords.isEmpty());
    TIniFile ini(m_fixture->config.CfgFile);
    ini.reload();
    QCOMPARE(
        ini.readString(QStringLiteral("Recent"), QStringLiteral("userpwd"), QStringLiteral("?")),
        QString());
    // The remember flag is stored as "0".
    QCOMPARE(ini.readString(QStringLiteral("Recent"), QStringLiteral("isRemberPwd"), QString()),
             QStringLiteral("0"));
    m_main->ShowLoginWindow();
    // A short wait lets any delayed fill-in of the password happen before it is checked.
    QTest::qWait(20);
    QVERIFY(edit(QStringLiteral("userpwd"))->text().isEmpty());
    QVERIFY(!loginForm()->findChild<QCheckBox *>(QStringLiteral("cbRemPwd"))->isChecked());
}

void TstLogin::rememberingNeedsAKeyring()
{
    // The window from init is deleted, so the one shown next is created after the keyring is
    // marked unavailable.
    delete loginForm();
    m_fixture->vault.available = false; // a machine without a keyring service
    m_main->ShowLoginWindow();
    auto *remember = loginForm()->findChild<QCheckBox *>(QStringLiteral("cbRemPwd"));
    QTRY_VERIFY(!remember->isEnabled());
    QVERIFY(!remember->isChecked());
    QVERIFY2(remember->toolTip().contains(QStringLiteral("无法记住密码")),
             qPrintable(remember->toolTip()));
    typeEntries(QStringLiteral("100"), DemoUser, DemoPassword);
    QTest::mouseClick(loginForm()->findChild<QPushButton *>(QStringLiteral("btnLogin")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell->formManager().IsLoggedIn(), 15000);
    QVERIFY(m_fixture->vault.passwords.isEmpty());
}

void TstLogin::heartbeatCommandFromTheService()
{
    // Queues a tip for unit 100 at the service; the command must exit with 0.
    QCOMPARE(m_service.command({QStringLiteral("queue-command"), QStringLiteral("100"),
                                QStringLiteral("tip"), QStringLiteral("今日盘点")}),
             0);
    // A short interval makes a heartbeat, and with it the queued tip, arrive within the wait.
    m_main->setHeartbeatInterval(0.2);
    typeEntries(QStringLiteral("100"), DemoUser, DemoPassword);
    QTest::mouseClick(loginForm()->findChild<QPushButton *>(QStringLiteral("btnLogin")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell->formManager().IsLoggedIn(), 15000);
    // The welcome label shows the tip once a heartbeat brings it.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(m_main.get(), QStringLiteral("welmsg")),
                              QStringLiteral("今日盘点"), 15000);
    QVERIFY(m_main->heartsSent() >= 1);
}

void TstLogin::signUpChecks_data()
{
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    // Length rule as tested: two Chinese characters and five Latin letters are too short, while
    // the three-character name and six letters pass.
    QTest::newRow("no unit name") << QString() << QStringLiteral("boss") << QStringLiteral("pw")
                                  << QStringLiteral("pw") << QStringLiteral("单位名称不能为空！");
    QTest::newRow("two characters")
        << QStringLiteral("商店") << QStringLiteral("boss") << QStringLiteral("pw")
        << QStringLiteral("pw") << QStringLiteral("单位名称长度太短！");
    QTest::newRow("five letters") << QStringLiteral("shopa") << QStringLiteral("boss")
                                  << QStringLiteral("pw") << QStringLiteral("pw")
                                  << QStringLiteral("单位名称长度太短！");
    QTest::newRow("no user") << QStringLiteral("三个字") << QStringLiteral(" ")
                             << QStringLiteral("pw") << QStringLiteral("pw")
                             << QStringLiteral("管理员用户名不能为空！");
    QTest::newRow("no password") << QStringLiteral("shopab") << QStringLiteral("boss") << QString()
                                 << QString() << QStringLiteral("密码不能为空！");
    QTest::newRow("mismatch") << QStringLiteral("shopab") << QStringLiteral("boss")
                              << QStringLiteral("pw1") << QStringLiteral("pw2")
                              << QStringLiteral("密码两次输入的不一致！");
    // The password "p w" against the same confirmation is reported as a mismatch, because the two
    // boxes are cleaned differently.
    QTest::newRow("space kept in confirmation")
        << QStringLiteral("shopab") << QStringLiteral("boss") << QStringLiteral("p w")
        << QStringLiteral("p w") << QStringLiteral("密码两次输入的不一致！");
}

void TstLogin::signUpChecks()
{
    QFETCH(QString, unitName);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    ModalAnswers answers;
    TRegUserForm form;
    form.show();
    const QList<std::pair<QString, QString>> typed{{QStringLiteral("unitname"), unitName},
                                                   {QStringLiteral("UserName"), user},
                                                   {QStringLiteral("userpwd"), password},
                                                   {QStringLiteral("userpwd2"), confirmation}};
    for (const auto &[name, text] : typed)
        TypeText(form.findChild<QLineEdit *>(name), text);
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("btnReg")), Qt::LeftButton);
    QTRY_COMPARE(answers.texts(), QStringList{message});
    QCOMPARE(m_fixture->runner->inFlight(), 0);
    // The three-character name passes, so the "no user" row fails on the user name alone.
    QCOMPARE(TRegUserForm::UnitNameLongEnough(QStringLiteral("三个字")), true);
}

void TstLogin::signUpFillsTheLoginWindow()
{
    ModalAnswers answers;
    bool shown = false;
    // The sign-up dialog runs modally from the login form's btnReg. This handler fills it, checks
    // the password boxes, saves a picture and submits.
    answers.driveNext([this, &shown](QDialog &dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("创建单位"));
        const QList<std::pair<QString, QString>> typed{
            {QStringLiteral("unitname"), QStringLiteral("青石五金商店")},
            {QStringLiteral("UserName"), QStringLiteral("boss")},
            {QStringLiteral("userpwd"), QStringLiteral("pw-123")},
            {QStringLiteral("userpwd2"), QStringLiteral("pw-123")}};
        for (const auto &[name, text] : typed)
            TypeText(dialog.findChild<QLineEdit *>(name), text);
        // the password boxes use the font of the other boxes
        const QFont font = dialog.findChild<QLineEdit *>(QStringLiteral("unitname"))->font();
        for (const QString &name : {QStringLiteral("userpwd"), QStringLiteral("userpwd2")}) {
            auto *box = dialog.findChild<QLineEdit *>(name);
            QCOMPARE(box->font().pointSizeF(), font.pointSizeF());
            QCOMPARE(box->echoMode(), QLineEdit::Password);
        }
        shown = m_pictures.save(&dialog, QStringLiteral("signup.png"));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnReg")),
                          Qt::LeftButton);
    });
    QTest::mouseClick(loginForm()->findChild<QPushButton *>(QStringLiteral("btnReg")),
                      Qt::LeftButton);
    QVERIFY(shown);
    QCOMPARE(answers.dialogsRun(), 1);
    // The unit id assigned by the service lands both in curUser and in the login form's unit
    // field.
    const QString unitId = m_fixture->curUser.LoginInfo.unitid;
    QVERIFY(!unitId.isEmpty());
    QCOMPARE(edit(QStringLiteral("unitid"))->text(), unitId);
    QCOMPARE(edit(QStringLiteral("username"))->text(), QStringLiteral("boss"));
    QCOMPARE(edit(QStringLiteral("userpwd"))->text(), QStringLiteral("pw-123"));
    QTRY_COMPARE(
        answers.texts(),
        QStringList{QStringLiteral("注册成功！您的单位号是：%1，用户名是：boss").arg(unitId)});
    // Success is reported under the hint caption, not the warning one.
    QCOMPARE(answers.boxes().first().caption, QStringLiteral("提示"));
    // ready for the login button
    QTest::mouseClick(loginForm()->findChild<QPushButton *>(QStringLiteral("btnLogin")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture->shell->formManager().IsLoggedIn(), 15000);
    QCOMPARE(labelText(m_main.get(), QStringLiteral("lbUnitName")),
             QStringLiteral("单位：%1|青石五金商店").arg(unitId));
}

void TstLogin::feedbackStarsAndSingleSend()
{
    ModalAnswers answers;
    TAboutAdviceForm form;
    form.show();
    // Star buttons are named star<row>_<position>, rows 1 to 3 and positions 1 to 5.
    const auto star = [&form](int row, int position) {
        return form.findChild<QToolButton *>(QStringLiteral("star%1_%2").arg(row).arg(position));
    };
    // Counts the stars in a row whose "filled" property is true.
    const auto filled = [&](int row) {
        int count = 0;
        for (int position = 1; position <= 5; ++position)
            count += star(row, position)->property("filled").toBool() ? 1 : 0;
        return count;
    };
    // Every row starts at four points with four stars filled.
    for (int row = 1; row <= 3; ++row) {
        QCOMPARE(form.points(row - 1), 4);
        QCOMPARE(filled(row), 4);
    }
    QCOMPARE(labelText(&form, QStringLiteral("lbPoint1")), QStringLiteral("还不错"));
    // Clicking a star sets its row to that star's position: star 1 leaves one star filled.
    QTest::mouseClick(star(1, 1), Qt::LeftButton);
    QCOMPARE(filled(1), 1);
    QCOMPARE(labelText(&form, QStringLiteral("lbPoint1")), QStringLiteral("不好用"));
    QTest::mouseClick(star(3, 5), Qt::LeftButton);
    QCOMPARE(filled(3), 5);
    QCOMPARE(labelText(&form, QStringLiteral("lbPoint3")), QStringLiteral("非常漂亮"));
    QTest::mouseClick(star(2, 3), Qt::LeftButton);
    QCOMPARE(labelText(&form, QStringLiteral("lbPoint2")), QStringLiteral("一般般"));

    auto *submit = form.findChild<QPushButton *>(QStringLiteral("btnSubmit"));
    // Spaces alone count as no advice; the submit sends nothing.
    QTest::keyClicks(form.findChild<QPlainTextEdit *>(QStringLiteral("advice")),
                     QStringLiteral("   "));
    QTest::mouseClick(submit, Qt::LeftButton);
    QTRY_COMPARE(answers.texts(), QStringList{QStringLiteral("请输入建议后提交")});
    QCOMPARE(m_fixture->runner->inFlight(), 0);

    TypeText(form.findChild<QPlainTextEdit *>(QStringLiteral("advice")),
             QStringLiteral("希望增加条码打印"));
    QTest::keyClicks(form.findChild<QLineEdit *>(QStringLiteral("tel")),
                     QStringLiteral("13800000000"));
    // The first valid submit disables the button and puts exactly one request in flight.
    QTest::mouseClick(submit, Qt::LeftButton);
    QVERIFY(!submit->isEnabled());
    QCOMPARE(m_fixture->runner->inFlight(), 1);
    QTest::mouseClick(submit, Qt::LeftButton); // a second click sends nothing
    QCOMPARE(m_fixture->runner->inFlight(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->shell->pubFunc().toast()->text(),
                              QStringLiteral("已提交, 谢谢!"), 15000);
    // The button stays disabled after success, so the advice is sent only once.
    QVERIFY(!submit->isEnabled());
    QCOMPARE(answers.texts().size(), 1);
    QVERIFY(m_pictures.save(&form, QStringLiteral("feedback.png")));
}

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
