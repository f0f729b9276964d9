#pragma once

#include "shell/baseinfoform.h"

class QLineEdit;
class QPushButton;

// The sign-up dialog: a new unit with its administrator. Ends with OK after the service
// issued the unit number, which the current user record then holds.
class TRegUserForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    explicit TRegUserForm(QWidget *parent = nullptr);

    void btnRegClick();
    void RegReplied(const QString &busi, const QString &key, const QString &text, int code);

    // True when the unit name is longer than 5 bytes in code page 936.
    static bool UnitNameLongEnough(const QString &unitName);

private:
    QLineEdit *addEdit(const QString &name, const QString &label, const QString &cue,
                       bool password);

    QLineEdit *m_unitname;
    QLineEdit *m_userName;
    QLineEdit *m_userpwd;
    QLineEdit *m_userpwd2;
    QLineEdit *m_tel;
    QLineEdit *m_qq;
    QLineEdit *m_email;
    QPushButton *m_btnReg;
    class QFormLayout *m_form;
};
