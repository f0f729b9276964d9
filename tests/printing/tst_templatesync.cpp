// A template edited on one installation of a unit reaches the unit's other installation
// through the synchronisation, with the real service on a loopback port.
#include "printing/report.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/messagesink.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "serviceprocess.h"
#include "store/dataintf.h"
#include "store/templatestore.h"
#include "sync/syncengine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class TFailSink : public TMessageSink
{
public:
    void showWarning(const QString &text) override { warnings.append(text); }
    QStringList warnings;
};

// One installation: its own local database, transport and synchronisation.
struct TInstallation
{
    TInstallation(int port, const QString &folder)
    {
        TServiceEndpoint endpoint;
        endpoint.host = u"127.0.0.1:%1"_s.arg(port);
        auto unit = [this] { return unitId; };
        runner = std::make_unique<TRequestRunner>(endpoint, unit);
        regCheck = std::make_unique<TRegCheck>(*runner, unit);
        data.OpenDatabase(folder + u"/goods.db"_s);
        data.RunSchemaScript();
        engine = std::make_unique<TSyncEngine>(data, *regCheck, sink, unit);
    }
    template <typename Send> QString exchange(Send send)
    {
        std::optional<QString> text;
        send(TReplyHandler(
            [&](const QString &, const QString &, const QString &reply, int) { text = reply; }));
        return QTest::qWaitFor([&] { return text.has_value(); }, 30000) ? *text : QString();
    }
    bool login(TLoginInfo info)
    {
        unitId = info.unitid;
        TBaseResp resp;
        const QString text = exchange([&](TReplyHandler h) { regCheck->login(info, std::move(h)); });
        if (!resp.parse(text, sink) || resp.status < 0)
            return false;
        QList<TUserInfo> users;
        ReadLoginReply(resp.data.toArray(), users);
        runner->setVisitId(users.value(0).visitid);
        return true;
    }
    bool idle()
    {
        return QTest::qWaitFor([this] { return engine->PendingCount() == 0 && runner->inFlight() == 0; },
                               30000);
    }
    int changeflag()
    {
        QSqlQuery query = data.Select(u"select changeflag from imageinfo where keyname='sj1'"_s);
        return query.next() ? query.value(0).toInt() : -1;
    }

    TDataIntf data;
    TFailSink sink;
    QString unitId;
    std::unique_ptr<TRequestRunner> runner;
    std::unique_ptr<TRegCheck> regCheck;
    std::unique_ptr<TSyncEngine> engine;
    TTemplateStore templates{data, BuiltinReportTemplate};
};

} // namespace

class TestTemplateSync : public QObject
{
    Q_OBJECT

private slots:
    void editedTemplateReachesTheOtherInstallation();
};

void TestTemplateSync::editedTemplateReachesTheOtherInstallation()
{
    TServiceProcess service;
    QVERIFY2(service.start(), service.log().constData());
    QTemporaryDir folderA, folderB;
    TInstallation shop(service.port(), folderA.path());
    TLoginInfo owner;
    owner.unitname = u"模板同步测试店"_s;
    owner.username = u"boss"_s;
    owner.userpwd = u"template-pass"_s;
    const QString reg =
        shop.exchange([&](TReplyHandler h) { shop.regCheck->regunit(owner, std::move(h)); });
    owner.unitid = JsonText(QJsonDocument::fromJson(reg.toUtf8()).object().value(u"id"));
    QVERIFY2(!owner.unitid.isEmpty(), qPrintable(reg));
    QVERIFY(shop.login(owner));

    // the first print stores the built-in template; the designer moves the customer line
    TReport report;
    shop.templates.LoadReportTemplate(report, u"sj1"_s, owner.unitid);
    for (TReportObject &object : report.reportTemplate().bands[1].objects) {
        if (object.name == u"Memo4")
            object.rect.moveLeft(30);
    }
    shop.templates.SaveReportTemplate(report, u"sj1"_s, owner.unitid);
    QCOMPARE(shop.changeflag(), 2);
    QCOMPARE(shop.engine->UploadTable(u"imageinfo"_s), 1);
    QVERIFY(shop.idle());
    QCOMPARE(shop.changeflag(), 0);
    QVERIFY2(shop.sink.warnings.isEmpty(), qPrintable(shop.sink.warnings.join(u'\n')));

    // the second installation downloads it and prints with it
    TInstallation counter(service.port(), folderB.path());
    QVERIFY(counter.login(owner));
    counter.engine->DownloadTable(u"imageinfo"_s);
    QVERIFY(counter.idle());
    QCOMPARE(counter.changeflag(), 0);
    TReport received;
    counter.templates.LoadReportTemplate(received, u"sj1"_s, owner.unitid);
    QVERIFY(received.reportTemplate() == report.reportTemplate());
    QCOMPARE(counter.changeflag(), 0); // loading a downloaded template changes nothing
}

QTEST_GUILESS_MAIN(TestTemplateSync)
#include "tst_templatesync.moc"
