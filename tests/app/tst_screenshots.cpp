// `quelmor --screenshots DIR` as the start-up sequence runs it, against the real service: the
// pictures are taken on a configuration of their own and leave the person's alone, show
// every page, and leave the demonstration unit's data as they were.
#include "app/program.h"
#include "platform/fakeservices.h"
#include "serviceprocess.h"
#include "startup/inifile.h"
#include "wireclient.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A picture of a page shows more than a background and a frame.
bool showsSomething(const QImage &picture)
{
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            colours.insert(picture.pixel(x, y));
    return picture.width() > 200 && picture.height() > 150 && colours.size() > 8;
}

} // namespace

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

    TWireClient client(service.port());
    QVERIFY(
        client.login(QStringLiteral("100"), QStringLiteral("demo"), QStringLiteral("demo-pass1")));
    const auto download = [&client](const QString &table) {
        return client
            .call(QStringLiteral("download"), {{QStringLiteral("table"), table},
                                               {QStringLiteral("updatetime"), QStringLiteral("0")},
                                               {QStringLiteral("id"), QString()}})
            .json.value(QStringLiteral("data"))
            .toArray();
    };
    const QJsonArray goods = download(QStringLiteral("goodsinfo"));
    QVERIFY(goods.size() >= 2); // the demonstration goods the bills are entered with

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
    for (const char *file : {"login.png",         "main.png",          "home.png",
                             "goods-list.png",    "goods-edit.png",    "customer-edit.png",
                             "purchase-edit.png", "sale-edit.png",     "sale-return-edit.png",
                             "approved-bill.png", "bill-list.png",     "sales-chart.png",
                             "fina-list.png",     "fina-edit.png",     "payment-edit.png",
                             "query-bills.png",   "query-lines.png",   "query-fina.png",
                             "stock-changes.png", "debts.png",         "margin.png",
                             "statement.png",     "print-preview.png", "report-designer.png"})
        QVERIFY2(showsSomething(QImage(pictures.filePath(QString::fromLatin1(file)))), file);

    // The bills were entered, previewed and designed, but nothing reached the service: no
    // bill, no line, no finance entry, no template, no stock moved.
    for (const char *table : {"goodsbatch", "goodsdetail", "finadetail", "imageinfo"})
        QVERIFY2(download(QString::fromLatin1(table)).isEmpty(), table);
    QCOMPARE(download(QStringLiteral("goodsinfo")), goods);

    QFile after(cfgFile);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), personal);
    // nor was the demonstration unit's database made in the person's data folder
    QVERIFY(!QFileInfo::exists(apps.filePath(QStringLiteral("data/100"))));
}

QTEST_MAIN(TstScreenshots)
#include "tst_screenshots.moc"
