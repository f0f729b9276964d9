#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// The login and sign-up record: what the login window typed, what the login reply gave,
// and the identity values the login sends.
struct TLoginInfo
{
    QString unitid;
    QString unitname;
    QString username;
    QString userpwd;
    QString visitid;
    QString userid;
    QString welmsg;
    QString tel;
    QString qq;
    QString email;
    QString dbid;
    QString cpuid;
    QString softname;
    QString appmd5;
    QString softver;
    QString dbver;
    QString custdate;
    QString runtimes;
    qint32 filesize = 0;
    qint32 userright = 0;
    // The user may not see purchase prices, costs or margins (userinfo.hidecost).
    bool hidecost = false;
};

// What each heartbeat sends, copied from the login record before it goes.
struct THeartInfo
{
    QString unitid;
    QString username;
    QString visitid;
};

// One user row of the login reply.
struct TUserInfo
{
    QString UnitID;
    QString UnitName;
    QString UserName;
    QString visitid;
    QString id;
    qint32 userright = 0;
    QString welmsg;
    bool hidecost = false;
};

// The command a heartbeat reply may carry; acted on only when enable is "1".
struct THeartFunc
{
    QString key;
    QString value;
    QString param;
    QString enable = QStringLiteral("0");
};

// Rights of a user: only an administrator may manage users and the unit record.
enum TUserRight : qint32
{
    RightAdmin = 0,
    RightOperator = 1,
    RightReader = 2,
};

// "管理员", "操作员", "阅读员"; empty for any other value.
QString UserRightLabel(qint32 right);
// The values in order, for a rights choice box.
QList<qint32> UserRightValues();

// The current user: who is logged in, and the heartbeat record.
class TCurUserInfo
{
public:
    // The service's demonstration unit, whose users and unit record are never saved.
    static QString TestUnitId() { return QStringLiteral("100"); }

    // What user management and unit information say to a user who is no administrator,
    // and what the user and unit pages say while the test unit is logged in.
    static QString NotAdminText() { return QStringLiteral("您不是管理员，没有权限操作！"); }
    static QString TestUnitText() { return QStringLiteral("当前用的是测试号登录，不能保存！"); }

    TLoginInfo LoginInfo;
    THeartInfo HeartInfo;

    bool IsAdmin() const { return LoginInfo.userright <= RightAdmin; }
    bool IsTestUnit() const { return LoginInfo.unitid == TestUnitId(); }
    // The user sees purchase prices, costs and margins (the login reply's "hidecost" unset).
    bool SeesCost() const { return !LoginInfo.hidecost; }
    // Copies unit, user and visit into the heartbeat record.
    void PrepareHeart();
    // Takes unit name, visit id, rights, the cost flag, user id and welcome text from the first
    // user row of a login reply; with no row nothing changes.
    void ApplyLogin(const QList<TUserInfo> &users);
};

// Appends one TUserInfo per element of the login reply's data array. Members are matched
// without regard to case; numbers and booleans are read as their text; a userright that
// is not an integer gives 0; an element that is not an object gives an empty record.
void ReadLoginReply(const QJsonArray &data, QList<TUserInfo> &users);

// Fills the command from the heartbeat reply's data object: enable becomes "0" and then
// each of enable, param, key and value present in the object is copied as text.
void ReadHeartReply(const QJsonObject &data, THeartFunc &command);
