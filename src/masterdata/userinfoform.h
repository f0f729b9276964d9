#pragma once

#include "shell/baseinfoform.h"

class QAction;
class QToolButton;
class TMemTable;
class TDataGrid;

// User management: the unit's users with login name, password, rights and contact data,
// edited in a grid and saved to the service in one request. Rows carry their change state
// (1 new, 2 changed, 3 deleted and hidden); nobody can delete himself, and at least one
// administrator must remain.
class TUserInfoForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    static QString PasswordMask() { return QStringLiteral("******"); }
    // The rights texts by value: 0 "管理员", 1 "操作员", 2 "阅读员".
    static QStringList RightTexts();

    explicit TUserInfoForm(QWidget *parent = nullptr);
    ~TUserInfoForm() override;

    void AfterPageOpened(const QVariantList &arguments) override;
    void AfterDataLoaded() override;

    void RzToolbarButton1Click(); // add
    void DelActionExecute();
    void DelActionUpdate();
    void btnSaveClick();
    void RzToolbarButton4Click(); // close

    TMemTable &users() const { return *m_table; }
    TDataGrid *grid() const { return m_grid; }
    QAction *delAction() const { return m_delAction; }

private:
    void listResp(const QString &busi, const QString &key, const QString &text, int code);
    int pendingChanges() const;

    TMemTable *m_table = nullptr;
    TDataGrid *m_grid = nullptr;
    QAction *m_delAction = nullptr;
};
