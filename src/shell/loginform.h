#pragma once

#include "service/identity.h"
#include "shell/baseinfoform.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login window, shown inside the main window until a login succeeds: unit number, user
// name and password, "记住密码", the sign-up of a new unit.
class TLoginForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    explicit TLoginForm(QWidget *parent = nullptr);

    void btnLoginClick();
    void btnRegClick();
    // "服务器设置": the service address (host[:port]) and scheme, kept in cfg.ini and used
    // from the next request on.
    void btnServerClick();
    // The dialog of btnServerClick, filled from the configuration; its inputs are named
    // "edHost" and "cbScheme".
    static bool EditServer(QWidget *parent, QString &host, QString &scheme);
    void LoginReplied(const QString &busi, const QString &key, const QString &text, int code);

    // The demonstration unit's sign-in details, from cfg.ini section "Service" (keys
    // demounit, demouser, demopwd); empty when they are not configured.
    static QString DemoAccountText(const QString &cfgFile);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readConfiguration();
    // No keyring answered: "记住密码" is cleared and disabled, its tooltip says why.
    void keyringMissing(const QString &reason);
    void centreInParent();

    QLineEdit *m_unitid;
    QLineEdit *m_username;
    QLineEdit *m_userpwd;
    QCheckBox *m_cbRemPwd;
    QPushButton *m_btnLogin;
    QPushButton *m_btnReg;
    QPushButton *m_btnServer;
    QLabel *m_lbDemo;
    QLabel *m_lbConfigProblem;  // what was wrong with cfg.ini
    TClientIdentity m_identity; // who is calling, sent with every login
};
