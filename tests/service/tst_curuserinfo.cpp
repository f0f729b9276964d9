/*
 * Checks how login and heartbeat replies are read into user records and into the current session.
 * Login rows go through ReadLoginReply into a list of TUserInfo, and ApplyLogin copies the first
 * of them into TCurUserInfo::LoginInfo. PrepareHeart then builds HeartInfo from that state, while
 * ReadHeartReply fills a THeartFunc from a heartbeat object. The data-driven cases vary key case,
 * value types and special characters. The last test covers the rights list and labels, the admin
 * check and the test-unit check.
 */
#include "service/curuserinfo.h"

#include <QJsonDocument>
#include <QTest>

class TestCurUserInfo : public QObject
{
    Q_OBJECT

private slots:
    void loginReplyRows_data();
    void loginReplyRows();
    void loginReplyFillsFirstUserOnly();
    void emptyLoginReplyChangesNothing();
    void heartReply_data();
    void heartReply();
    void rightsAndTestUnit();
};

namespace {

// QJsonDocument::array() gives an empty array when the text's top level is not an array, so
// malformed input reaches the reader as an empty reply.
QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

} // namespace

// Each row is one login reply and the values expected in the single TUserInfo read from it. An
// absent key expects an empty string, 0 rights or false.
void TestCurUserInfo::loginReplyRows_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("unitName");
    QTest::addColumn<QString>("visitId");
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("welcome");
    QTest::addColumn<bool>("hidesCost");

    QTest::newRow("as the service spells it")
        << QByteArray(
               R"([{"UnitID":"100","UnitName":"演示商行","UserName":"admin","visitid":"9F2C",)"
               R"("userright":"1","id":"ABC","welmsg":"欢迎","hidecost":"1"}])")
        << QStringLiteral("演示商行") << QStringLiteral("9F2C") << 1 << QStringLiteral("ABC")
        << QStringLiteral("欢迎") << true;
    // Keys are matched whatever their case. A numeric visitid 12345 is expected back as the text
    // "12345", and numeric rights 2 as the int 2.
    QTest::newRow("names in other cases, numbers as numbers")
        << QByteArray(R"([{"UNITNAME":"Shop","VisitID":12345,"UserRight":2,"ID":"X","WELMSG":"",)"
                      R"("HideCost":1}])")
        << QStringLiteral("Shop") << QStringLiteral("12345") << 2 << QStringLiteral("X")
        << QString() << true;
    QTest::newRow("commas, quotes, slashes and brackets kept")
        << QByteArray(
               R"([{"unitname":"A, B \"C\" {D}","welmsg":"see http://x/y, [z]","userright":"0"}])")
        << QStringLiteral("A, B \"C\" {D}") << QString() << 0 << QString()
        << QStringLiteral("see http://x/y, [z]") << false;
    // A rights text that does not convert to an integer is expected as 0, and hidecost "0" as
    // false.
    QTest::newRow("rights that are no integer")
        << QByteArray(R"([{"userright":"admin","hidecost":"0"}])") << QString() << QString() << 0
        << QString() << QString() << false;
    // An element that is no object still yields one user, with every field at its default.
    QTest::newRow("element that is no object")
        << QByteArray(R"([42])") << QString() << QString() << 0 << QString() << QString() << false;
}

void TestCurUserInfo::loginReplyRows()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, unitName);
    QFETCH(QString, visitId);
    QFETCH(int, right);
    QFETCH(QString, id);
    QFETCH(QString, welcome);
    QFETCH(bool, hidesCost);

    QList<TUserInfo> users;
    ReadLoginReply(QJsonDocument::fromJson(json).array(), users);
    // One user per element, even for the non-object element of the last row.
    QCOMPARE(users.size(), 1);
    QCOMPARE(users[0].UnitName, unitName);
    QCOMPARE(users[0].visitid, visitId);
    QCOMPARE(users[0].userright, right);
    QCOMPARE(users[0].id, id);
    QCOMPARE(users[0].welmsg, welcome);
    QCOMPARE(users[0].hidecost, hidesCost);
    TCurUserInfo current;
    current.ApplyLogin(users);
    // ApplyLogin carries hidecost into the session, so SeesCost is its negation: hidecost "1"
    // gives false.
    QCOMPARE(current.SeesCost(), !hidesCost);
}

void TestCurUserInfo::loginReplyFillsFirstUserOnly()
{
    // The list starts with one default user, so the size check can show that ReadLoginReply
    // appends instead of replacing.
    QList<TUserInfo> users{TUserInfo{}};
    ReadLoginReply(
        array(R"([{"UnitName":"甲","userright":1,"id":"U1","visitid":"V1","welmsg":"hi"},)"
              R"({"UnitName":"乙","userright":0,"id":"U2"}])"),
        users);
    QCOMPARE(users.size(), 3); // appended to what the list held

    TCurUserInfo current;
    // unitid and username are not in the reply. They are set before ApplyLogin to show that it
    // leaves them in place and that they later reach the heartbeat.
    current.LoginInfo.unitid = QStringLiteral("200");
    current.LoginInfo.username = QStringLiteral("li");
    // mid(1) drops the placeholder, so the U1 row comes first. Only that row fills LoginInfo, and
    // the U2 row is ignored.
    current.ApplyLogin(users.mid(1));
    QCOMPARE(current.LoginInfo.unitname, QStringLiteral("甲"));
    QCOMPARE(current.LoginInfo.userid, QStringLiteral("U1"));
    QCOMPARE(current.LoginInfo.visitid, QStringLiteral("V1"));
    QCOMPARE(current.LoginInfo.welmsg, QStringLiteral("hi"));
    QCOMPARE(current.LoginInfo.userright, 1);
    // Rights 1 do not count as admin.
    QVERIFY(!current.IsAdmin());

    // PrepareHeart takes unitid and username from what was set before the login, and visitid from
    // the applied login row.
    current.PrepareHeart();
    QCOMPARE(current.HeartInfo.unitid, QStringLiteral("200"));
    QCOMPARE(current.HeartInfo.username, QStringLiteral("li"));
    QCOMPARE(current.HeartInfo.visitid, QStringLiteral("V1"));
}

// An empty reply appends no users. ApplyLogin on an empty list must then leave every LoginInfo
// field as it was.
void TestCurUserInfo::emptyLoginReplyChangesNothing()
{
    TCurUserInfo current;
    current.LoginInfo.unitname = QStringLiteral("旧");
    current.LoginInfo.visitid = QStringLiteral("V0");
    current.LoginInfo.userright = 2;
    current.LoginInfo.userid = QStringLiteral("U0");
    current.LoginInfo.welmsg = QStringLiteral("w");
    QList<TUserInfo> users;
    ReadLoginReply(QJsonArray(), users);
    QVERIFY(users.isEmpty());
    current.ApplyLogin(users);
    QCOMPARE(current.LoginInfo.unitname, QStringLiteral("旧"));
    QCOMPARE(current.LoginInfo.visitid, QStringLiteral("V0"));
    QCOMPARE(current.LoginInfo.userright, 2);
    QCOMPARE(current.LoginInfo.userid, QStringLiteral("U0"));
    QCOMPARE(current.LoginInfo.welmsg, QStringLiteral("w"));
}

void TestCurUserInfo::heartReply_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("expected"); // key, value, param, enable
    QTest::newRow("command")
        << QByteArray(R"({"key":"msg","value":"停机维护","param":"a,b","enable":"1"})")
        << QStringList{QStringLiteral("msg"), QStringLiteral("停机维护"), QStringLiteral("a,b"),
                       QStringLiteral("1")};
    // A missing enable is expected as "0", not as an empty string.
    QTest::newRow("no enable") << QByteArray(R"({"key":"close"})")
                               << QStringList{QStringLiteral("close"), QString(), QString(),
                                              QStringLiteral("0")};
    // A numeric enable of 1 becomes the text "1", and the upper-case KEY still fills key.
    QTest::newRow("enable as a number")
        << QByteArray(R"({"enable":1,"KEY":"k"})")
        << QStringList{QStringLiteral("k"), QString(), QString(), QStringLiteral("1")};
    QTest::newRow("empty object") << QByteArray("{}")
                                  << QStringList{QString(), QString(), QString(),
                                                 QStringLiteral("0")};
}

void TestCurUserInfo::heartReply()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, expected);
    THeartFunc command;
    command.enable = QStringLiteral("1"); // left from an earlier reply
    // Because enable was "1" beforehand, the rows expecting "0" show that ReadHeartReply
    // overwrites enable even when the reply lacks it.
    ReadHeartReply(QJsonDocument::fromJson(json).object(), command);
    QCOMPARE((QStringList{command.key, command.value, command.param, command.enable}), expected);
}

void TestCurUserInfo::rightsAndTestUnit()
{
    // The rights values are exactly 0, 1 and 2, each with a label. Any other value, such as 3,
    // gets an empty label.
    QCOMPARE(UserRightValues(), (QList<qint32>{0, 1, 2}));
    QCOMPARE(UserRightLabel(0), QStringLiteral("管理员"));
    QCOMPARE(UserRightLabel(1), QStringLiteral("操作员"));
    QCOMPARE(UserRightLabel(2), QStringLiteral("阅读员"));
    QVERIFY(UserRightLabel(3).isEmpty());

    TCurUserInfo current;
    // A default TCurUserInfo counts as admin, and setting RightReader removes that.
    QVERIFY(current.IsAdmin());
    current.LoginInfo.userright = RightReader;
    QVERIFY(!current.IsAdmin());
    // IsTestUnit holds for unit id "100" but not for "1000", so an id that merely begins with 100
    // does not count.
    current.LoginInfo.unitid = QStringLiteral("100");
    QVERIFY(current.IsTestUnit());
    current.LoginInfo.unitid = QStringLiteral("1000");
    QVERIFY(!current.IsTestUnit());
}

QTEST_GUILESS_MAIN(TestCurUserInfo)
#include "tst_curuserinfo.moc"
