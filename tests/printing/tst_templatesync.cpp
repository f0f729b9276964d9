// A template edited on one installation of a unit reaches the unit's other installation
// through the synchronisation, with the real service on a loopback port.
#include "printing/report.h"
#include "serviceprocess.h"
#include "store/templatestore.h"
#include "support/testinstallation.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

int templateChangeflag(const TTestInstallation &at)
{
    return at.number(u"select changeflag from imageinfo where keyname='sj1'"_s);
}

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
    TTestInstallation shop(service.port());
    const QString unit = shop.signUp(u"模板同步测试店"_s, u"boss"_s, u"template-pass"_s);
    QVERIFY2(!unit.isEmpty(), qPrintable(shop.sink.warnings.join(u'\n')));
    QVERIFY(shop.login(unit, u"boss"_s, u"template-pass"_s));

    // the first print stores the built-in template; the designer moves the customer line
    TTemplateStore shopTemplates(shop.data, BuiltinReportTemplate);
    TReport report;
    shopTemplates.LoadReportTemplate(report, u"sj1"_s, unit);
    for (TReportObject &object : report.reportTemplate().bands[1].objects) {
        if (object.name == u"Memo4")
            object.rect.moveLeft(30);
    }
    shopTemplates.SaveReportTemplate(report, u"sj1"_s, unit);
    QCOMPARE(templateChangeflag(shop), 2);
    QVERIFY(shop.upload(u"imageinfo"_s));
    QVERIFY(shop.settle());
    QCOMPARE(templateChangeflag(shop), 0);
    QVERIFY2(shop.sink.warnings.isEmpty(), qPrintable(shop.sink.warnings.join(u'\n')));

    // the second installation downloads it and prints with it
    TTestInstallation counter(service.port());
    QVERIFY(counter.login(unit, u"boss"_s, u"template-pass"_s));
    QVERIFY(counter.download(u"imageinfo"_s));
    QCOMPARE(templateChangeflag(counter), 0);
    TTemplateStore counterTemplates(counter.data, BuiltinReportTemplate);
    TReport received;
    counterTemplates.LoadReportTemplate(received, u"sj1"_s, unit);
    QVERIFY(received.reportTemplate() == report.reportTemplate());
    QCOMPARE(templateChangeflag(counter), 0); // loading a downloaded template changes nothing
}

QTEST_GUILESS_MAIN(TestTemplateSync)
#include "tst_templatesync.moc"
