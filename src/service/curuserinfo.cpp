/*
 * Turns the login and heartbeat replies into the current user's records and supplies the labels of
 * user rights. Reply members are found by name without regard to case, and memberText converts
 * them to text, so a number and a string read the same. copyMember leaves a field untouched when
 * its member is absent. ReadLoginReply fills TUserInfo rows that ApplyLogin copies into LoginInfo,
 * and PrepareHeart copies the login identity into the heartbeat record.
 */
#include "service/curuserinfo.h"

#include <QJsonValue>
#include <cmath>

namespace {

// The member's value as text: strings as they are, whole numbers without a fraction,
// booleans as "true"/"false"; null, arrays and objects give nothing.
QString memberText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // Whole numbers below 1e15 are printed as integers, so 1234567.0 gives "1234567" rather
        // than the exponent form; other numbers get 15 significant digits, so 2.5 gives "2.5".
        if (std::trunc(number) == number && std::abs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// The first member whose name equals the given name without regard to case.
QJsonValue member(const QJsonObject &object, QStringView name)
{
    // If keys differ only by case, the first one in the object's sorted key order is returned.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QJsonValue(QJsonValue::Undefined);
}

void copyMember(const QJsonObject &object, QStringView name, QString &field)
{
    const QJsonValue value = member(object, name);
    // An absent member keeps the field's previous value, while a null one empties it.
    if (!value.isUndefined())
        field = memberText(value);
}

} // namespace

QString UserRightLabel(qint32 right)
{
    switch (right) {
    case RightAdmin:
        return QStringLiteral("管理员");
    case RightOperator:
        return QStringLiteral("操作员");
    case RightReader:
        return QStringLiteral("阅读员");
    default:
        return {};
    }
}

QList<qint32> UserRightValues()
{
    return {RightAdmin, RightOperator, RightReader};
}

void TCurUserInfo::PrepareHeart()
{
    HeartInfo.unitid = LoginInfo.unitid;
    HeartInfo.username = LoginInfo.username;
    HeartInfo.visitid = LoginInfo.visitid;
}

void TCurUserInfo::ApplyLogin(const QList<TUserInfo> &users)
{
    // An empty reply leaves every earlier login value in place.
    if (users.isEmpty())
        return;
    const TUserInfo &first = users.constFirst();
    LoginInfo.unitname = first.UnitName;
    LoginInfo.visitid = first.visitid;
    LoginInfo.userright = first.userright;
    LoginInfo.hidecost = first.hidecost;
    LoginInfo.userid = first.id;
    LoginInfo.welmsg = first.welmsg;
}

void ReadLoginReply(const QJsonArray &data, QList<TUserInfo> &users)
{
    for (const QJsonValue &element : data) {
        const QJsonObject row = element.toObject();
        TUserInfo user;
        copyMember(row, u"UnitID", user.UnitID);
        copyMember(row, u"UnitName", user.UnitName);
        copyMember(row, u"UserName", user.UserName);
        copyMember(row, u"visitid", user.visitid);
        copyMember(row, u"id", user.id);
        copyMember(row, u"welmsg", user.welmsg);
        QString right;
        copyMember(row, u"userright", right);
        bool ok = false;
        // Text "2" gives 2; an empty or non-numeric text gives 0.
        const int value = right.trimmed().toInt(&ok);
        user.userright = ok ? value : 0;
        QString hidecost;
        copyMember(row, u"hidecost", hidecost);
        // Only the text "1" after trimming sets the flag; a JSON true is read as "true" and leaves
        // it false.
        user.hidecost = hidecost.trimmed() == u"1";
        users.append(user);
    }
}

void ReadHeartReply(const QJsonObject &data, THeartFunc &command)
{
    // Reset first so that a reply without enable cannot leave an earlier command enabled.
    command.enable = QStringLiteral("0");
    copyMember(data, u"enable", command.enable);
    copyMember(data, u"param", command.param);
    copyMember(data, u"key", command.key);
    copyMember(data, u"value", command.value);
}
