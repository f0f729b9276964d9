/*
 * Implements the sign-up dialog. The constructor lays out a form of labelled edits, hides three of
 * them, and wires 创建单位 to btnRegClick. btnRegClick cleans and checks the input, copies it into the
 * current user's login record and sends it to the service. RegReplied reads the direct reply,
 * stores the issued unit id with the user name and password, and accepts the dialog. The form
 * holds no state beyond its widgets.
 */
#include "shell/reguserform.h"

#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "shell/passwordedit.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QVBoxLayout>

// Example: 你好 is 4 bytes in GBK and is refused, while 你好啊 is 6 bytes and passes. ASCII letters
// take one byte each, so a Latin name needs at least 6 letters.
bool TRegUserForm::UnitNameLongEnough(const QString &unitName)
{
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(unitName);
    return bytes.size() > 5;
}

TRegUserForm::TRegUserForm(QWidget *parent)
    : TBaseInfoForm(parent), m_btnReg(new QPushButton(QStringLiteral("创建单位"), this))
{
    setObjectName(QStringLiteral("RegUserForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    auto *intro = new QLabel(QStringLiteral("如果您还没有创建过单位，可以在此创建单位。"), this);
    layout->addWidget(intro);
    // m_form must exist before the first addEdit, because each edit is added to it as a row.
    m_form = new QFormLayout;
    m_form->setHorizontalSpacing(12);
    m_form->setVerticalSpacing(10);
    layout->addLayout(m_form);
    m_unitname = addEdit(QStringLiteral("unitname"), QStringLiteral("单位名称"),
                         QStringLiteral("所在公司或单位名称"), false);
    m_userName = addEdit(QStringLiteral("UserName"), QStringLiteral("管理员"),
                         QStringLiteral("登录的用户名"), false);
    m_userpwd = addEdit(QStringLiteral("userpwd"), QStringLiteral("密码"),
                        QStringLiteral("登录的密码"), true);
    m_userpwd2 = addEdit(QStringLiteral("userpwd2"), QStringLiteral("确认密码"),
                         QStringLiteral("再输入一次密码"), true);
    // phone, chat number and e-mail are not asked for; their empty texts are still sent
    m_tel = addEdit(QStringLiteral("Tel"), QStringLiteral("电话"), QString(), false);
    m_qq = addEdit(QStringLiteral("QQ"), QStringLiteral("QQ"), QString(), false);
    m_email = addEdit(QStringLiteral("email"), QStringLiteral("邮件"), QString(), false);
    // Hiding a row hides both its label and its edit, but the edits stay alive, so btnRegClick can
    // still read their texts.
    for (QLineEdit *hidden : {m_tel, m_qq, m_email})
        m_form->setRowVisible(hidden, false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btnReg->setObjectName(QStringLiteral("btnReg"));
    m_btnReg->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_btnReg);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_btnReg, &QPushButton::clicked, this, &TRegUserForm::btnRegClick);
    // Cancel ends the dialog with result 0 and leaves the login record untouched.
    connect(cancel, &QPushButton::clicked, this, [this] { setModalResult(0); });
}

QLineEdit *TRegUserForm::addEdit(const QString &name, const QString &label, const QString &cue,
                                 bool password)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMinimumWidth(220);
    if (password)
        SetPasswordEcho(edit);
    if (!cue.isEmpty())
        AddCueText(edit, cue);
    m_form->addRow(label, edit);
    return edit;
}

void TRegUserForm::btnRegClick()
{
    // The cleaned text is written back into the edits, so the person sees what is checked and
    // sent. The confirmation field is not cleaned, but both passwords are trimmed before they are
    // compared.
    for (QLineEdit *edit : {m_unitname, m_userName, m_userpwd})
        edit->setText(CleanInput(edit->text()));
    const QString unitName = m_unitname->text();
    QString refusal;
    // The checks run in this order, and only the first failure is shown.
    if (unitName.isEmpty())
        refusal = QStringLiteral("单位名称不能为空！");
    else if (!UnitNameLongEnough(unitName))
        refusal = QStringLiteral("单位名称长度太短！");
    else if (m_userName->text().isEmpty())
        refusal = QStringLiteral("管理员用户名不能为空！");
    else if (m_userpwd->text().isEmpty())
        refusal = QStringLiteral("密码不能为空！");
    else if (m_userpwd->text().trimmed() != m_userpwd2->text().trimmed())
        refusal = QStringLiteral("密码两次输入的不一致！");
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return;
    }
    TShellObjects *shell = TShellObjects::instance();
    // Without a current user or a registration service, the click does nothing and shows no
    // message.
    if (!shell || !shell->services().curUser || !shell->services().regCheck)
        return;
    TLoginInfo &login = shell->services().curUser->LoginInfo;
    // Unit name, user name and password are stored trimmed. The hidden fields are sent as they
    // are, normally empty.
    login.unitname = unitName.trimmed();
    login.username = m_userName->text().trimmed();
    login.userpwd = m_userpwd->text().trimmed();
    login.tel = m_tel->text();
    login.qq = m_qq->text();
    login.email = m_email->text();
    // The answer arrives later through RegReplied, bound to this form.
    shell->services().regCheck->regunit(login, TReplyHandler::of(this, &TRegUserForm::RegReplied));
}

void TRegUserForm::RegReplied(const QString &, const QString &, const QString &text, int)
{
    TShellObjects *shell = TShellObjects::instance();
    // A reply that arrives after the dialog has closed is ignored.
    if (!shell || isClosed())
        return;
    const std::optional<QJsonObject> reply = ReadDirectReply(text, shell->messageSink());
    // When no reply object can be read, the dialog simply stays open.
    if (!reply)
        return;
    const QString unitId = JsonText(reply->value(QStringLiteral("id")));
    ShowInfo(
        QStringLiteral("注册成功！您的单位号是：%1，用户名是：%2").arg(unitId, m_userName->text()));
    TLoginInfo &login = shell->services().curUser->LoginInfo;
    login.unitid = unitId;
    // The record now holds the unit id issued by the service, along with the user name and
    // password from the edits.
    login.username = m_userName->text();
    login.userpwd = m_userpwd->text();
    setModalResult(QDialog::Accepted);
}
