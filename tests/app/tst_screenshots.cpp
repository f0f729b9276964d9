// `quelmor --screenshots DIR` as the start-up sequence runs it, against the real service: the
// pictures are taken on a configuration of their own and leave the person's alone.
#include "app/program.h"
#include "platform/fakeservices.h"
#include "serviceprocess.h"
#include "startup/inifile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

class TstScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void personalConfigurationIsLeftAlone();
};

void TstScreenshots::personalConfigurationIsLeftAlone()
{
    TServiceProcess service;
    QCOMPARE(service.command({QStringLiteral("seed-demo"), QStringLiteral("demo"),
                              QStringLiteral("demo-pass1")}),
             0);
    QVERIFY(service.start());
    // a program folder the start-up sequence takes as its data root (not a temporary one)
    QDir apps(QDir::homePath() + QStringLiteral("/apps"));
    QVERIFY(apps.removeRecursively() && QDir().mkpath(apps.path()));
    const QString cfgFile = apps.filePath(QStringLiteral("cfg.ini"));
    {
        TIniFile ini(cfgFile);
        const QString section = QStringLiteral("Service");
        ini.setValue(section, QStringLiteral("host"),
                     QStringLiteral("127.0.0.1:%1").arg(service.port()));
        ini.setValue(section, QStringLiteral("demounit"), QStringLiteral("100"));
        ini.setValue(section, QStringLiteral("demouser"), QStringLiteral("demo"));
        ini.setValue(section, QStringLiteral("demopwd"), QStringLiteral("demo-pass1"));
        // the person's own last login
        ini.setValue(QStringLiteral("Recent"), QStringLiteral("unitid"), QStringLiteral("1234"));
        ini.setValue(QStringLiteral("Recent"), QStringLiteral("username"), QStringLiteral("老板"));
        QVERIFY(ini.save());
    }
    QFile before(cfgFile);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray personal = before.readAll();
    before.close();

    auto os = std::make_unique<TFakeServices>();
    os->desktop = QDir::homePath() + QStringLiteral("/Desktop");
    os->documents = QDir::homePath() + QStringLiteral("/Documents");
    TProgram program(std::move(os), apps.filePath(QStringLiteral("quelmor")),
                     TProgram::TPresentation::Windows);
    QCOMPARE(program.localConfig().CfgFile, cfgFile);
    QTemporaryDir pictures;
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QCOMPARE(program.Run(outStream, errStream, false, pictures.path()), 0);
    QVERIFY(!QImage(pictures.filePath(QStringLiteral("main.png"))).isNull());

    QFile after(cfgFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), personal);
    // nor was the demonstration unit's database made in the person's data folder
    QVERIFY(!QFileInfo::exists(apps.filePath(QStringLiteral("data/100"))));
}

QTEST_MAIN(TstScreenshots)
#include "tst_screenshots.moc"
