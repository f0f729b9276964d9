/*
 * Builds the login panel that sits inside its parent window, fills it from the local configuration
 * and the password keyring, and sends the login request. The constructor lays out the inputs and
 * then calls readConfiguration, which loads the saved unit number, user name, remember choice,
 * configuration problem and demo line, and asks the keyring for a password asynchronously.
 * btnLoginClick checks the inputs, stores the request in the current user's LoginInfo and calls
 * the service. LoginReplied applies the reply, saves the account to the configuration and the
 * keyring, tells the form manager and deletes the panel. btnServerClick edits host and scheme
 * through EditServer and points the request runner at the new endpoint at once.
 */
#include "shell/loginform.h"

#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/identity.h"
#include "service/regcheck.h"
#include "service/requestrunner.h"
#include "shell/formmanager.h"
#include "shell/modal.h"
#include "shell/passwordedit.h"
#include "shell/passwordvault.h"
#include "shell/pubfunc.h"
#include "shell/selfupdate.h"
#include "shell/shellobjects.h"
#include "shell/windowdragger.h"
#include "startup/appinfo.h"
#include "startup/inifile.h"
#include "startup/localconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Every service and form manager use in this file goes through here, so the shell objects must
// exist before a login form is built and for as long as replies can arrive; the assert checks that
// only in debug builds.
TShellObjects &shell()
{
    Q_ASSERT(TShellObjects::instance());
    return *TShellObjects::instance();
}

// Used for captions, the logo, the demo line and the version line, never for inputs or buttons.
QLabel *staticLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // pressing on it moves the window
    return label;
}

} // namespace

// The file is reloaded first, so an edit made since the program started shows. Unit and user must
// both be set; an empty password still gives a line, e.g. unit 8001 and user demo with no password
// end in "密码：" with nothing after it.
QString TLoginForm::DemoAccountText(const QString &cfgFile)
{
    TIniFile ini(cfgFile);
    ini.reload();
    const QString section = QStringLiteral("Service");
    const QString unit = ini.readString(section, QStringLiteral("demounit"), QString());
    const QString user = ini.readString(section, QStringLiteral("demouser"), QString());
    const QString password = ini.readString(section, QStringLiteral("demopwd"), QString());
    if (unit.isEmpty() || user.isEmpty())
        return QString();
    return QStringLiteral("演示账号  单位号：%1  用户名：%2  密码：%3").arg(unit, user, password);
}

TLoginForm::TLoginForm(QWidget *parent)
    : TBaseInfoForm(parent), m_unitid(new QLineEdit(this)), m_username(new QLineEdit(this)),
      m_userpwd(new QLineEdit(this)), m_cbRemPwd(new QCheckBox(QStringLiteral("记住密码"), this)),
      m_btnLogin(new QPushButton(QStringLiteral("登 录"), this)),
      m_btnReg(new QPushButton(QStringLiteral("创建单位"), this)),
      m_btnServer(new QPushButton(QStringLiteral("服务器设置"), this)),
      m_lbDemo(staticLabel(QString(), this)), m_lbConfigProblem(new QLabel(this))
{
    setObjectName(QStringLiteral("LoginForm"));
    // The size never follows the parent; centreInParent relies on it to place the panel in the
    // middle.
    setFixedSize(500, 330);

    m_unitid->setObjectName(QStringLiteral("unitid"));
    m_username->setObjectName(QStringLiteral("username"));
    m_userpwd->setObjectName(QStringLiteral("userpwd"));
    SetPasswordEcho(m_userpwd);
    m_cbRemPwd->setObjectName(QStringLiteral("cbRemPwd"));
    // Only a default: readConfiguration replaces it with the saved choice, and keyringMissing
    // clears and disables it.
    m_cbRemPwd->setChecked(true);
    m_btnLogin->setObjectName(QStringLiteral("btnLogin"));
    m_btnLogin->setDefault(true);
    m_btnReg->setObjectName(QStringLiteral("btnReg"));
    m_btnServer->setObjectName(QStringLiteral("btnServer"));
    m_lbDemo->setObjectName(QStringLiteral("lbDemo"));
    m_lbConfigProblem->setObjectName(QStringLiteral("lbConfigProblem"));
    m_lbConfigProblem->setWordWrap(true);
    m_lbConfigProblem->setStyleSheet(QStringLiteral("color: #B00000;"));
    // Stays hidden until readConfiguration or btnServerClick has a non-empty problem text.
    m_lbConfigProblem->hide();
    // A disabled label draws in the palette's greyed text colour, which sets the demo line apart
    // from the inputs.
    m_lbDemo->setEnabled(false);
    auto *btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->hide();
    auto *lbVer = staticLabel(QStringLiteral("产品版本：V%1").arg(ProgramVersion()), this);
    lbVer->setObjectName(QStringLiteral("lbVer"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 14);
    auto *heading = new QHBoxLayout;
    auto *logo = staticLabel(QString(), this);
    logo->setPixmap(QIcon(QStringLiteral(":/shell/icons/logo.svg")).pixmap(44, 44));
    auto *slogan = staticLabel(QStringLiteral("电脑，手机实时同步，世界触手可及！"), this);
    QFont sloganFont = slogan->font();
    sloganFont.setBold(true);
    sloganFont.setPointSize(sloganFont.pointSize() + 2);
    slogan->setFont(sloganFont);
    heading->addWidget(logo);
    heading->addWidget(slogan, 1);
    layout->addLayout(heading);
    layout->addSpacing(8);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // The list order gives grid rows 0 to 2, so row 3 below puts the checkbox under the password
    // field.
    const QList<std::pair<QString, QLineEdit *>> rows{{QStringLiteral("单位号"), m_unitid},
                                                      {QStringLiteral("用户名"), m_username},
                                                      {QStringLiteral("密码"), m_userpwd}};
    for (int row = 0; row < rows.size(); ++row) {
        grid->addWidget(staticLabel(rows[row].first, this), row, 0);
        grid->addWidget(rows[row].second, row, 1);
    }
    grid->addWidget(m_cbRemPwd, 3, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnLogin);
    buttons->addWidget(m_btnReg);
    buttons->addWidget(m_btnServer);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    layout->addWidget(m_lbConfigProblem);
    // The stretch pushes the demo line and the version to the bottom of the fixed-height panel.
    layout->addStretch(1);
    layout->addWidget(m_lbDemo);
    layout->addWidget(lbVer, 0, Qt::AlignRight);

    connect(m_btnLogin, &QPushButton::clicked, this, &TLoginForm::btnLoginClick);
    // Enter in the password field clicks the login button, so it goes through the same checks as a
    // mouse click.
    connect(m_userpwd, &QLineEdit::returnPressed, m_btnLogin, &QPushButton::click);
    connect(m_btnReg, &QPushButton::clicked, this, &TLoginForm::btnRegClick);
    connect(m_btnServer, &QPushButton::clicked, this, &TLoginForm::btnServerClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    DeletePreviousProgram(QCoreApplication::applicationFilePath());
    // Runs after every widget exists, because it writes the saved values straight into them.
    readConfiguration();
    AddCueText(m_unitid, QStringLiteral("注册的单位编号"));
    AddCueText(m_username, QStringLiteral("登录的用户名"));
    AddCueText(m_userpwd, QStringLiteral("登录的密码"));
    (new TWindowDragger(this))->watch(this);
    // The parent's resize events reach eventFilter, which re-centres the panel.
    if (parent)
        parent->installEventFilter(this);
}

// The identity comes from safeFunc when one is set, otherwise from ProgramIdentity, and it is
// taken before the configuration check so a login always has one.
void TLoginForm::readConfiguration()
{
    const TProgramServices &services = shell().services();
    m_identity = services.safeFunc ? CollectIdentity(*services.safeFunc) : ProgramIdentity();
    TLocalConfig *config = services.config;
    if (!config)
        return;
    config->Load();
    m_unitid->setText(config->unitid);
    m_username->setText(config->username);
    m_cbRemPwd->setChecked(config->isRemberPwd);
    m_lbConfigProblem->setText(config->fileProblem());
    // The red line shows only when the configuration reports a problem.
    m_lbConfigProblem->setVisible(!config->fileProblem().isEmpty());
    m_lbDemo->setText(DemoAccountText(config->CfgFile));
    m_lbDemo->setVisible(!m_lbDemo->text().isEmpty());
    // No vault at all is treated like a keyring that did not answer; the empty reason leaves the
    // tooltip with its first sentence only.
    if (!services.passwordVault) {
        keyringMissing(QString());
    } else {
        // The keyring answers later, possibly after a successful login has deleted the form, so
        // the callback holds a guarded pointer and checks it first.
        const QPointer<TLoginForm> self(this);
        // Copied now so the callback uses the choice as it was loaded, not the checkbox state at
        // answer time.
        const bool remembered = config->isRemberPwd;
        // read even when nothing is remembered: the answer tells whether a keyring exists
        services.passwordVault->read(
            TPasswordVault::account(config->unitid, config->username),
            [self, remembered](const TPasswordVault::TReading &reading) {
                if (!self)
                    return;
                if (!reading.available) {
                    self->keyringMissing(reading.reason);
                    return;
                }
                // The password is filled only when remembering was on, the user has not typed one
                // yet and the keyring holds one; a typed password is never overwritten.
                if (!remembered || !self->m_userpwd->text().isEmpty() || reading.password.isEmpty())
                    return;
                self->m_userpwd->setText(reading.password);
                // the keyring answers after the window showed
                if (self->isVisible() && !self->m_unitid->text().isEmpty() &&
                    !self->m_username->text().isEmpty())
                    self->m_btnLogin->setFocus();
            });
    }
}

void TLoginForm::keyringMissing(const QString &reason)
{
    m_cbRemPwd->setChecked(false);
    m_cbRemPwd->setEnabled(false);
    QString tip = QStringLiteral("本机没有可用的系统密钥环服务，无法记住密码。");
    // The keyring's own reason, when it gives one, goes on a second tooltip line.
    if (!reason.isEmpty())
        tip += u'\n' + reason;
    m_cbRemPwd->setToolTip(tip);
}

void TLoginForm::paintEvent(QPaintEvent *)
{
    // a light panel with a frame over the home page; the board behind never shows through
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xFA, 0xFC, 0xFA));
    painter.setPen(QColor(0x7F, 0xA8, 0x8F));
    // Shrinking by one pixel keeps the right and bottom edges of the one-pixel frame inside the
    // widget: a 500×330 panel is framed from (0,0) to (499,329).
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TLoginForm::showEvent(QShowEvent *event)
{
    TBaseInfoForm::showEvent(event);
    centreInParent();
    // Raised on every show so the panel stays above the pages of the parent.
    raise();
    // Focus goes to the first thing left to do: the unit number when it is empty, the login button
    // when all three fields are filled, otherwise it stays where it is.
    if (m_unitid->text().isEmpty())
        m_unitid->setFocus();
    else if (!m_username->text().isEmpty() && !m_userpwd->text().isEmpty())
        m_btnLogin->setFocus();
}

bool TLoginForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only the parent's resizes re-centre; every event is still passed on unchanged.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        centreInParent();
    return TBaseInfoForm::eventFilter(watched, event);
}

void TLoginForm::centreInParent()
{
    if (QWidget *host = parentWidget())
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
}

void TLoginForm::btnLoginClick()
{
    // The unit number is only checked, trimmed, for emptiness; user name and password are cleaned
    // and written back, so the fields show what will be sent. The checks give one warning at a
    // time, in field order.
    if (m_unitid->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("请输入单位号！"));
        return;
    }
    m_username->setText(CleanInput(m_username->text()));
    m_userpwd->setText(CleanInput(m_userpwd->text()));
    if (m_username->text().isEmpty()) {
        ShowWarning(QStringLiteral("请输入登录用户名！"));
        return;
    }
    if (m_userpwd->text().isEmpty()) {
        ShowWarning(QStringLiteral("请输入密码！"));
        return;
    }
    const TProgramServices &services = shell().services();
    // Without a current user or service object the click does nothing.
    if (!services.curUser || !services.regCheck)
        return;
    TLoginInfo &login = services.curUser->LoginInfo;
    // The request lives in the shared current user info; LoginReplied reads unit, user and
    // password back from there.
    login = LoginRequest(m_unitid->text(), m_username->text(), m_userpwd->text(), m_identity);
    if (services.config)
        services.config->unitid = login.unitid;
    services.regCheck->login(login, TReplyHandler::of(this, &TLoginForm::LoginReplied));
    // The wait starts once the request is under way.
    BeginWait(QStringLiteral("正在登录中..."));
}

void TLoginForm::LoginReplied(const QString &, const QString &, const QString &text, int code)
{
    // A reply for a form that was closed meanwhile is dropped.
    if (isClosed())
        return;
    TBaseResp resp;
    if (!CheckResponse(resp, text, code) || !resp.hasData())
        return;
    const TProgramServices &services = shell().services();
    TCurUserInfo &user = *services.curUser;
    QList<TUserInfo> users;
    ReadLoginReply(resp.data.toArray(), users);
    user.ApplyLogin(users);

    // The keyring account is built from LoginInfo after ApplyLogin, so it names the account that
    // actually logged in.
    const QString account = TPasswordVault::account(user.LoginInfo.unitid, user.LoginInfo.username);
    if (TLocalConfig *config = services.config) {
        config->unitid = user.LoginInfo.unitid;
        config->username = user.LoginInfo.username;
        config->userpwd.clear(); // the password never goes into cfg.ini
        // without a keyring the person's choice stays for the day one answers again
        if (m_cbRemPwd->isEnabled())
            config->isRemberPwd = m_cbRemPwd->isChecked();
        config->SaveRecent();
    }
    // The keyring is touched only when it answered (checkbox enabled): checked stores this
    // password, unchecked removes any stored one.
    if (TPasswordVault *vault = services.passwordVault; vault && m_cbRemPwd->isEnabled()) {
        if (m_cbRemPwd->isChecked())
            vault->write(account, user.LoginInfo.userpwd);
        else
            vault->remove(account);
    }
    ShowToast(QStringLiteral("登录成功!"));
    // Later requests carry the visit id the login returned.
    services.regCheck->runner().setVisitId(user.LoginInfo.visitid);
    shell().formManager().LoginSucceeded();
    // The form manager is told first; the form then closes and is deleted on return to the event
    // loop.
    close();
    deleteLater();
}

void TLoginForm::btnRegClick()
{
    // Only when the registration dialog reports success are the new account's details copied into
    // the fields, ready for a login.
    if (!shell().formManager().RunDialog(QStringLiteral("TRegUserForm"),
                                         QStringLiteral("创建单位")))
        return;
    if (const TCurUserInfo *user = shell().services().curUser) {
        m_unitid->setText(user->LoginInfo.unitid);
        m_username->setText(user->LoginInfo.username);
        m_userpwd->setText(user->LoginInfo.userpwd);
    }
}

// Returns false on cancel and leaves host and scheme as they were; on accept writes back the
// trimmed host and the chosen scheme.
bool TLoginForm::EditServer(QWidget *parent, QString &host, QString &scheme)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ServerDialog"));
    dialog.setWindowTitle(QStringLiteral("服务器设置"));
    auto *form = new QFormLayout(&dialog);
    auto *hostEdit = new QLineEdit(host, &dialog);
    hostEdit->setObjectName(QStringLiteral("edHost"));
    hostEdit->setPlaceholderText(QStringLiteral("例如 shop.example.com:8610"));
    auto *schemeBox = new QComboBox(&dialog);
    schemeBox->setObjectName(QStringLiteral("cbScheme"));
    schemeBox->addItems({QStringLiteral("http"), QStringLiteral("https")});
    // A scheme not in the list leaves the non-editable box at its first item, http.
    schemeBox->setCurrentText(scheme);
    form->addRow(QStringLiteral("服务器地址"), hostEdit);
    form->addRow(QStringLiteral("协议"), schemeBox);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    form->addRow(buttons);
    // host and port only: no scheme, path, blank or user part
    static const QRegularExpression address(QStringLiteral("^[A-Za-z0-9.\\-]+(:[0-9]{1,5})?$"));
    // The lambda holds references to locals, which stay alive because the dialog runs to its end
    // inside this function.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (!address.match(hostEdit->text().trimmed()).hasMatch()) {
            // at once, over the dialog that stays open
            TPubFunc::ShowMessageBox(
                QStringLiteral("服务器地址[%1]无效：请填写主机名或IP地址，可加“:端口”。")
                    .arg(hostEdit->text()),
                WarningMessage);
            // Returning without accept keeps the dialog open for another try.
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (RunModal(dialog) != QDialog::Accepted)
        return false;
    host = hostEdit->text().trimmed();
    scheme = schemeBox->currentText();
    return true;
}

// The dialog edits copies, so the configuration changes only when it is accepted; window() puts it
// over the top-level window.
void TLoginForm::btnServerClick()
{
    const TProgramServices &services = shell().services();
    TLocalConfig *config = services.config;
    if (!config)
        return;
    QString host = config->host;
    QString scheme = config->scheme;
    if (!EditServer(window(), host, scheme))
        return;
    QString error;
    // A failed save only warns: the runner still gets the new endpoint for this run.
    if (!config->SaveService(host, scheme, &error))
        ShowWarning(QStringLiteral("无法保存配置文件 %1（%2）。本次运行使用这个服务器地址。")
                        .arg(QDir::toNativeSeparators(config->CfgFile), error));
    if (services.regCheck)
        services.regCheck->runner().setEndpoint(TServiceEndpoint::FromConfig(*config));
    // The problem line is refreshed, since the save can clear or change the problem.
    m_lbConfigProblem->setText(config->fileProblem());
    m_lbConfigProblem->setVisible(!config->fileProblem().isEmpty());
}
