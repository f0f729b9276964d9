// The wire rules that need no network: routing text, reply normalisation and completion,
// request bodies byte for byte, the reply envelope and the direct style.
#include "service/baseresp.h"
#include "service/regcheck.h"
#include "service/requestrunner.h"
#include "support/recordingsink.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void encryFlag_data();
    void encryFlag();
    void routingTextKeepsEmptyUnit();
    void normaliseReply_data();
    void normaliseReply();
    void completedText_data();
    void completedText();
    void bodies_data();
    void bodies();
    void regunitBodyIsAscii();
    void loginBodyEnciphersToWholeBlocks();
    void envelope_data();
    void envelope();
    void envelopeReadsMembers();
    void directStyle_data();
    void directStyle();
    void visitIdOfLogin();
};

// Only the exact lower-case names login and regunit get flags 3. Any other spelling or name gets
// 0.
void TestProtocol::encryFlag_data()
{
    QTest::addColumn<QString>("busi");
    QTest::addColumn<int>("flags");
    QTest::newRow("login") << u"login"_s << 3;
    QTest::newRow("regunit") << u"regunit"_s << 3;
    QTest::newRow("Login differs in case") << u"Login"_s << 0;
    QTest::newRow("REGUNIT") << u"REGUNIT"_s << 0;
    QTest::newRow("heart") << u"heart"_s << 0;
    QTest::newRow("download") << u"download"_s << 0;
}

void TestProtocol::encryFlag()
{
    QFETCH(QString, busi);
    QFETCH(int, flags);
    QCOMPARE(TRequestRunner::encryFlagFor(busi), flags);
}

void TestProtocol::routingTextKeepsEmptyUnit()
{
    // An empty unit id still appears as "unitid=" with nothing after it. The fields always come in
    // the order busi, ran, unitid, encryflag, ver.
    QCOMPARE(TRequestRunner::routingText(u"regunit"_s, u"4711"_s, QString(), 3),
             u"busi=regunit&ran=4711&unitid=&encryflag=3&ver=1.0.3"_s);
    QCOMPARE(TRequestRunner::routingText(u"download"_s, u"0"_s, u"100"_s, 0),
             u"busi=download&ran=0&unitid=100&encryflag=0&ver=1.0.3"_s);
}

// Replies are read as text. A leading UTF-8 byte-order mark is dropped, each lone CR or LF becomes
// CRLF, and one final line break is removed.
void TestProtocol::normaliseReply_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << QByteArray("{\"status\":0}") << u"{\"status\":0}"_s;
    QTest::newRow("one final LF dropped") << QByteArray("{}\n") << u"{}"_s;
    QTest::newRow("two final LFs keep one CRLF") << QByteArray("{}\n\n") << u"{}\r\n"_s;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"a\":1}") << u"{\"a\":1}"_s;
    QTest::newRow("lone CR and LF become CRLF") << QByteArray("a\rb\nc") << u"a\r\nb\r\nc"_s;
    QTest::newRow("CRLF kept") << QByteArray("a\r\nb\r\n") << u"a\r\nb"_s;
    QTest::newRow("empty") << QByteArray() << QString();
    // A text that is only one line break keeps it, so the final break is dropped only when other
    // content comes before it.
    QTest::newRow("only a line break stays") << QByteArray("\n") << u"\r\n"_s;
    QTest::newRow("UTF-8 Chinese") << QByteArray("\xE5\x95\x86\xE5\x93\x81") << u"商品"_s;
    // 商品 in code page 936: not UTF-8, read the way the system code page reads it
    QTest::newRow("invalid UTF-8 kept") << QByteArray("\xC9\xCC\xC6\xB7") << u"商品"_s;
}

void TestProtocol::normaliseReply()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, text);
    QCOMPARE(TRequestRunner::normaliseReply(document), text);
}

// Only code 200 gives text, and a reply of two quotes means empty. When flags has the 2 bit, the
// reply is read as hex and deciphered.
void TestProtocol::completedText_data()
{
    // The rows are enciphered with a default TRequestCipher, the same kind completedText is given
    // below, so they decipher to the expected text.
    const TRequestCipher cipher;
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("text");
    QTest::newRow("200 plain") << 200 << u"{\"status\":0}"_s << 0 << u"{\"status\":0}"_s;
    QTest::newRow("two quotes become empty") << 200 << u"\"\""_s << 0 << QString();
    QTest::newRow("302 gives empty") << 302 << u"<html>moved</html>"_s << 0 << QString();
    QTest::newRow("404 gives empty") << 404 << u"not found"_s << 0 << QString();
    QTest::newRow("500 gives empty") << 500 << QString() << 0 << QString();
    QTest::newRow("enciphered reply deciphered")
        << 200 << QString::fromLatin1(cipher.encipherToHex("{\"status\":0,\"msg\":\"好\"}")) << 3
        << u"{\"status\":0,\"msg\":\"好\"}"_s;
    QTest::newRow("enciphered two quotes")
        << 200 << QString::fromLatin1(cipher.encipherToHex("\"\"")) << 3 << QString();
    // With flags 3, a reply that is not hex yields empty, not the raw text.
    QTest::newRow("not hex gives empty") << 200 << u"{\"status\":0}"_s << 3 << QString();
    // With flags 0, a reply that looks like hex is left alone.
    QTest::newRow("plain reply not deciphered without the 2 bit")
        << 200 << u"0A1B"_s << 0 << u"0A1B"_s;
}

void TestProtocol::completedText()
{
    QFETCH(int, code);
    QFETCH(QString, reply);
    QFETCH(int, flags);
    QFETCH(QString, text);
    QCOMPARE(TRequestRunner::completedText(code, reply, flags, TRequestCipher()), text);
}

void TestProtocol::bodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // A login with every field filled except dbid, dbver and runtimes.
    TLoginInfo login;
    login.unitid = u"100"_s;
    login.username = u"管理员"_s;
    login.userpwd = u"a\"b/c"_s;
    login.cpuid = u"BFEBFBFF000906EA"_s;
    login.softname = u"商贸通"_s;
    login.appmd5 = u"0CC175B9C0F1B6A831C399E269772661"_s;
    login.softver = u"1.0.3"_s;
    login.custdate = u"20261213"_s;
    login.filesize = 1234567;
    // The expected bytes show a fixed member order and empty strings for dbid, dbver and runtimes.
    // They also show filesize as a number, non-ASCII text left as UTF-8, and the password's quote
    // and slash escaped as \" and \/.
    QTest::newRow("login keeps empty dbid, dbver, runtimes in place")
        << TRegCheck::LoginBody(login)
        << QByteArray("{\"unitid\":\"100\",\"username\":\"管理员\",\"userpwd\":\"a\\\"b\\/"
                      "c\",\"dbid\":\"\","
                      "\"cpuid\":\"BFEBFBFF000906EA\",\"softname\":\"商贸通\","
                      "\"appmd5\":\"0CC175B9C0F1B6A831C399E269772661\",\"softver\":\"1.0.3\","
                      "\"dbver\":\"\","
                      "\"custdate\":\"20261213\",\"runtimes\":\"\",\"filesize\":1234567}");

    THeartInfo heart{u"100"_s, u"张三"_s, u"9F86D081884C7D65"_s};
    QTest::newRow("heart")
        << TRegCheck::HeartBody(heart)
        << QByteArray(
               "{\"unitid\":\"100\",\"username\":\"张三\",\"visitid\":\"9F86D081884C7D65\"}");
    QTest::newRow("checkupdate") << TRegCheck::CheckupdateBody(u"1.0.3"_s)
                                 << QByteArray("{\"ver\":\"1.0.3\"}");
    // For an empty table, updatetime is sent as the text "0" and id as an empty string.
    QTest::newRow("download of an empty table")
        << TRegCheck::DownloadBody(u"goodsinfo"_s, u"100"_s, u"0"_s, QString())
        << QByteArray(
               "{\"table\":\"goodsinfo\",\"unitid\":\"100\",\"updatetime\":\"0\",\"id\":\"\"}");
    // UploadBody places the given data text after the table member exactly as passed, unquoted.
    QTest::newRow("upload") << TRegCheck::UploadBody(u"syscfg"_s, "\"data\":[{\"id\":\"A1\"}]")
                            << QByteArray("{\"table\":\"syscfg\",\"data\":[{\"id\":\"A1\"}]}");
    QTest::newRow("getunitInfo") << TRegCheck::UnitIdBody(u"100"_s)
                                 << QByteArray("{\"unitid\":\"100\"}");
    QTest::newRow("setunitInfo") << TRegCheck::SetunitInfoBody(u"unitinfo"_s,
                                                               "[{\"unitname\":\"x\"}]")
                                 << QByteArray(
                                        "{\"table\":\"unitinfo\",\"data\":[{\"unitname\":\"x\"}]}");

    // A selection with only findstr set yields a where object holding only that member.
    TSelectTableParam findOnly;
    findOnly.findstr = u"螺丝"_s;
    QTest::newRow("selecttable with only a find text")
        << TRegCheck::TableWhereBody(u"100"_s, u"goodsinfo"_s, findOnly.whereText())
        << QByteArray(
               "{\"unitid\":\"100\",\"table\":\"goodsinfo\",\"where\":{\"findstr\":\"螺丝\"}}");
    // Here "goodsno desc", the second constructor argument, is written as orderby, and "a\\b", the
    // third, as findstr. The where object's member order is id, findstr, orderby, wherestr,
    // filter, and filter is embedded as JSON rather than as a string.
    TSelectTableParam all{u"ID1"_s, u"goodsno desc"_s, u"a\\b"_s, u"a.reptype = 1"_s,
                          R"([{"column":"goodsname","op":"empty"}])"};
    QTest::newRow("where object member order")
        << all.whereText()
        << QByteArray("{\"id\":\"ID1\",\"findstr\":\"a\\\\b\",\"orderby\":\"goodsno "
                      "desc\",\"wherestr\":\"a.reptype = 1\",\"filter\":[{\"column\":"
                      "\"goodsname\",\"op\":\"empty\"}]}");
    // An empty selection gives {}.
    QTest::newRow("empty selection") << TSelectTableParam().whereText() << QByteArray("{}");
    QTest::newRow("deletetable of row 5")
        << TRegCheck::TableWhereBody(u"100"_s, u"custinfo"_s, TRegCheck::DeleteWhere(u"5"_s))
        << QByteArray("{\"unitid\":\"100\",\"table\":\"custinfo\",\"where\":{\"id\":\"5\"}}");

    // The page object holds index 0 of 3 pages, 55 records at 20 per page. PageText(page, 1) sets
    // pageindex to 1 and writes the members as pageindex, pagenum, pagesize, records.
    const QJsonObject page{
        {u"pageindex"_s, 0}, {u"pagenum"_s, 3}, {u"records"_s, 55}, {u"pagesize"_s, 20}};
    QTest::newRow("selectpage to the second of three pages")
        << TRegCheck::SelectpageBody(u"100"_s, PageText(page, 1))
        << QByteArray("{\"unitid\":\"100\",\"page\":{\"pageindex\":1,\"pagenum\":3,\"pagesize\":20,"
                      "\"records\":55}}");

    // The newline in the advice text is escaped as \n in the body, and all three scores are sent
    // as strings.
    TAdviceInfo advice{u"100"_s, u"admin"_s, u"很好\n用"_s, u"13800000000"_s,
                       u"5"_s,   u"4"_s,     u"3"_s};
    QTest::newRow("advicesave")
        << TRegCheck::AdviceBody(advice)
        << QByteArray("{\"unitid\":\"100\",\"username\":\"admin\",\"advice\":\"很好\\n用\","
                      "\"tel\":\"13800000000\",\"pointgood\":\"5\",\"pointeasy\":\"4\","
                      "\"pointbeauty\":\"3\"}");
}

void TestProtocol::bodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);
}

void TestProtocol::regunitBodyIsAscii()
{
    TLoginInfo info;
    info.unitname = u"布伦维克五金"_s;
    info.username = u"admin"_s;
    info.userpwd = u"p\"w"_s;
    info.tel = u"021-1234"_s;
    info.qq = u"10001"_s;
    info.email = u"a@b.cn"_s;
    const QByteArray body = TRegCheck::RegunitBody(info);
    QCOMPARE(
        body,
        QByteArray(
            "{\"unitname\":\"\\u5E03\\u4F26\\u7EF4\\u514B\\u4E94\\u91D1\",\"username\":\"admin\","
            "\"userpwd\":\"p\\\"w\",\"tel\":\"021-1234\",\"qq\":\"10001\",\"email\":\"a@b.cn\"}"));
    for (char c : body)
        QVERIFY(uchar(c) >= 0x20 && uchar(c) < 0x7F);
}

void TestProtocol::loginBodyEnciphersToWholeBlocks()
{
    TLoginInfo info;
    info.unitid = u"100"_s;
    const TRequestCipher cipher;
    const QByteArray hex = cipher.encipherToHex(TRegCheck::LoginBody(info));
    // 16 hex characters are 8 bytes, so the enciphered body is a whole number of 8-byte blocks,
    // and deciphering returns the body exactly.
    QCOMPARE(hex.size() % 16, 0);
    QCOMPARE(cipher.decipherFromHex(hex).value(), TRegCheck::LoginBody(info));
}

void TestProtocol::envelope_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("shown");
    // A 200 reply must be a JSON object; an array is refused without any warning.
    QTest::newRow("array reply silently refused") << 200 << u"[1,2]"_s << false << QStringList();
    QTest::newRow("empty text") << 200 << QString() << false << QStringList();
    QTest::newRow("refusal with text")
        << 200 << u"{\"status\":-1,\"msg\":\"没有权限\"}"_s << false << QStringList{u"没有权限"_s};
    // A negative status without msg still counts as accepted, which is why callers also check the
    // status.
    QTest::newRow("refusal without text accepted")
        << 200 << u"{\"status\":-1}"_s << true << QStringList();
    QTest::newRow("status 0, empty data")
        << 200 << u"{\"status\":0,\"data\":[]}"_s << true << QStringList();
    // A 500 shows one fixed warning whatever the text says, and a 404 shows another.
    QTest::newRow("500 once whatever the text")
        << 500 << u"{\"status\":0}"_s << false << QStringList{u"无法连接服务器！"_s};
    QTest::newRow("404") << 404 << QString() << false << QStringList{u"无法找到指定的服务！"_s};
    QTest::newRow("302 silent") << 302 << QString() << false << QStringList();
    // For a 400, the service's msg is shown only when the text is an envelope; plain text stays
    // silent.
    QTest::newRow("400 with the service's refusal shows it")
        << 400
        << u"{\"status\":-1,\"msg\":\"服务器不支持该操作[returnbill]，请升级服务器程序！\"}"_s
        << false << QStringList{u"服务器不支持该操作[returnbill]，请升级服务器程序！"_s};
    QTest::newRow("400 without an envelope silent")
        << 400 << u"Bad Request"_s << false << QStringList();
    // A reply that starts as an object but does not parse shows the raw text as the warning.
    QTest::newRow("broken object shows the raw text")
        << 200 << u"{\"status\":0,"_s << false << QStringList{u"{\"status\":0,"_s};
}

void TestProtocol::envelope()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QStringList, shown);
    TRecordingSink sink;
    TBaseResp resp;
    QCOMPARE(AcceptReply(resp, code, text, sink), accepted);
    QCOMPARE(sink.warnings, shown);
}

void TestProtocol::envelopeReadsMembers()
{
    TRecordingSink sink;
    TBaseResp resp;
    // status given as the string "2" is read as the integer 2, and updatetime keeps its full
    // 64-bit value.
    QVERIFY(resp.parse(
        u"{\"status\":\"2\",\"msg\":\"ok\",\"updatetime\":1700000000123,\"data\":[]}"_s, sink));
    QCOMPARE(resp.status, 2);
    QCOMPARE(resp.msg, u"ok"_s);
    QCOMPARE(resp.updatetime, Q_INT64_C(1700000000123));
    QVERIFY(resp.data.isArray());
    QCOMPARE(resp.data.toArray().size(), 0);
    QVERIFY(!resp.hasPage());

    // An empty object parses with status 0, no data and no warning.
    TBaseResp bare;
    QVERIFY(bare.parse(u"{}"_s, sink));
    QCOMPARE(bare.status, 0);
    QVERIFY(!bare.hasData());
    QVERIFY(sink.warnings.isEmpty());
}

// ReadDirectReply gives a value for status 0 and for status "1" given as text, and none for status
// -5 or a missing status. A refusal shows errmsg, not msg, and only when errmsg is present. Empty
// or non-JSON text stays silent.
void TestProtocol::directStyle_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("refusal shows errmsg")
        << u"{\"status\":-5,\"errmsg\":\"会话已过期\"}"_s << false << QStringList{u"会话已过期"_s};
    QTest::newRow("refusal without errmsg shows nothing")
        << u"{\"status\":-5}"_s << false << QStringList();
    QTest::newRow("no status does nothing") << u"{\"data\":[]}"_s << false << QStringList();
    QTest::newRow("empty") << QString() << false << QStringList();
    QTest::newRow("not JSON") << u"<html>"_s << false << QStringList();
    QTest::newRow("success") << u"{\"status\":0,\"data\":[]}"_s << true << QStringList();
    QTest::newRow("status as text") << u"{\"status\":\"1\"}"_s << true << QStringList();
}

void TestProtocol::directStyle()
{
    QFETCH(QString, text);
    QFETCH(bool, read);
    QFETCH(QStringList, shown);
    TRecordingSink sink;
    QCOMPARE(ReadDirectReply(text, sink).has_value(), read);
    QCOMPARE(sink.warnings, shown);
}

void TestProtocol::visitIdOfLogin()
{
    // The VisitID is read from the data row of an accepted reply. A refusal returns empty even
    // when its data holds a visitid, and so do empty data and empty text.
    QCOMPARE(TRegCheck::VisitIdOfLogin(
                 u"{\"status\":0,\"data\":[{\"VisitID\":\"AB12\",\"id\":\"U1\"}]}"_s),
             u"AB12"_s);
    QCOMPARE(TRegCheck::VisitIdOfLogin(
                 u"{\"status\":-1,\"msg\":\"x\",\"data\":[{\"visitid\":\"AB12\"}]}"_s),
             QString());
    QCOMPARE(TRegCheck::VisitIdOfLogin(u"{\"status\":0,\"data\":[]}"_s), QString());
    QCOMPARE(TRegCheck::VisitIdOfLogin(QString()), QString());
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
