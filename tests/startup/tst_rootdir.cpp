/*
 * Tests how the folder that holds a program's data is chosen. ChooseRootDir, which uses Windows
 * paths, and ChooseRootDirLinux take the executable's folder, the desktop, drive or temp lists and
 * callbacks for creating or checking folders, so each rule is tested with made-up paths and no
 * disk access. ChooseConfigPaths combines this with TFakeServices on the real home folder and
 * yields the TConfigPaths that TLocalConfig uses. CopyExecutableInto is checked to copy only when
 * no file of that name exists.
 */
#include "platform/fakeservices.h"
#include "startup/localconfig.h"
#include "startup/rootdir.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestRootDir : public QObject
{
    Q_OBJECT

private slots:
    void windowsRule_data();
    void windowsRule();
    void linuxRule_data();
    void linuxRule();
    void copyExecutableOnlyWhenAbsent();
    void pathsOfTheChosenRoot();
};

// Has a trailing separator, the same form the exeDir rows use.
static const QString Desktop = QStringLiteral("C:\\Users\\li\\Desktop\\");

void TestRootDir::windowsRule_data()
{
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QStringList>("drives");
    QTest::addColumn<QStringList>("creatable");
    QTest::addColumn<QString>("expected");
    // Each drive entry pairs a letter with a number. By the row names, 1 is a fixed drive and 4 a
    // removable one, and D, then E, then C are tried, using only fixed D or E.
    const QStringList cd{QStringLiteral("C:1"), QStringLiteral("D:1")};
    const QStringList all{QStringLiteral("C:\\Quelmor\\"), QStringLiteral("D:\\Quelmor\\"),
                          QStringLiteral("E:\\Quelmor\\")};
    // A folder below Local\Temp, which is never used as the root while a candidate can be created.
    const QString temp = QStringLiteral("C:\\Users\\li\\AppData\\Local\\Temp\\Rar$EXa0.123\\");
    QTest::newRow("temp folder, fixed D") << temp << cd << all << QStringLiteral("D:\\Quelmor\\");
    QTest::newRow("desktop, no fixed D or E")
        << Desktop
        << QStringList{QStringLiteral("C:1"), QStringLiteral("D:2"), QStringLiteral("E:3")} << all
        << QStringLiteral("C:\\Quelmor\\");
    // Desktop matching ignores case.
    QTest::newRow("desktop in other case") << QStringLiteral("c:\\users\\LI\\desktop\\") << cd
                                           << all << QStringLiteral("D:\\Quelmor\\");
    QTest::newRow("ordinary folder")
        << QStringLiteral("C:\\Apps\\") << cd << all << QStringLiteral("C:\\Apps\\");
    // A path segment ending in .zip or .rar counts as an archive folder in any case, whether or
    // not more folders follow it.
    QTest::newRow("zip folder") << QStringLiteral("C:\\Down\\Tool.ZIP\\") << cd << all
                                << QStringLiteral("D:\\Quelmor\\");
    QTest::newRow("rar folder") << QStringLiteral("C:\\x\\tool.rar\\bin\\") << cd << all
                                << QStringLiteral("D:\\Quelmor\\");
    QTest::newRow("LOCAL\\TEMP upper case")
        << QStringLiteral("C:\\U\\LOCAL\\TEMP\\") << cd << all << QStringLiteral("D:\\Quelmor\\");
    QTest::newRow("zip without separator after it is ordinary")
        << QStringLiteral("C:\\zipper\\") << cd << all << QStringLiteral("C:\\zipper\\");
    QTest::newRow("D cannot be created, E can")
        << temp << QStringList{QStringLiteral("C:1"), QStringLiteral("D:1"), QStringLiteral("E:1")}
        << QStringList{QStringLiteral("E:\\Quelmor\\"), QStringLiteral("C:\\Quelmor\\")}
        << QStringLiteral("E:\\Quelmor\\");
    QTest::newRow("D removable, E fixed")
        << temp << QStringList{QStringLiteral("C:1"), QStringLiteral("D:4"), QStringLiteral("E:1")}
        << all << QStringLiteral("E:\\Quelmor\\");
    QTest::newRow("only C can be created")
        << temp << cd << QStringList{QStringLiteral("C:\\Quelmor\\")}
        << QStringLiteral("C:\\Quelmor\\");
    // When no candidate can be created, the executable's own folder is kept even though it lies
    // below temp.
    QTest::newRow("nothing can be created") << temp << cd << QStringList{} << temp;
    // Forward slashes are accepted, and the result keeps them.
    QTest::newRow("Qt separators") << QStringLiteral("C:/Users/li/AppData/Local/Temp/x/") << cd
                                   << all << QStringLiteral("D:/Quelmor/");
}

void TestRootDir::windowsRule()
{
    QFETCH(QString, exeDir);
    QFETCH(QStringList, drives);
    QFETCH(QStringList, creatable);
    QFETCH(QString, expected);
    const bool qtForm = exeDir.contains(u'/');
    QStringList tried;
    // The callback records each folder tried and answers from creatable after turning slashes into
    // backslashes, so the Qt-separator row matches the same list.
    const QString root = ChooseRootDir(exeDir, Desktop, drives, [&](const QString &folder) {
        tried << folder;
        QString windowsForm = folder;
        return creatable.contains(windowsForm.replace(u'/', u'\\'));
    });
    QCOMPARE(root, expected);
    QVERIFY(root.endsWith(qtForm ? u'/' : u'\\'));
    // nothing is created for an ordinary folder, and nothing after the chosen one
    if (root == exeDir && creatable.size() > 0)
        QVERIFY(tried.isEmpty());
    else if (root != exeDir)
        QCOMPARE(tried.last(), root);
}

void TestRootDir::linuxRule_data()
{
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("canCreate");
    QTest::addColumn<QString>("expected");
    // The fourth argument of ChooseRootDirLinux is the shared data folder, and the chosen root
    // appends the program's subfolder to it.
    const QString data = QStringLiteral("/home/li/.local/share/Quelmor/");
    QTest::newRow("ordinary writable folder") << QStringLiteral("/home/li/apps/quelmor/") << true
                                              << true << QStringLiteral("/home/li/apps/quelmor/");
    QTest::newRow("below /tmp") << QStringLiteral("/tmp/x/") << true << true << data;
    QTest::newRow("below the temp folder")
        << QStringLiteral("/var/scratch/q/") << true << true << data;
    // Temp prefixes are matched by whole path segments, so /tmpfoo is not below /tmp.
    QTest::newRow("/tmpfoo is not /tmp")
        << QStringLiteral("/tmpfoo/") << true << true << QStringLiteral("/tmpfoo/");
    QTest::newRow("desktop") << QStringLiteral("/home/li/Desktop/") << true << true << data;
    QTest::newRow("archive folder")
        << QStringLiteral("/home/li/dl/tool.zip/") << true << true << data;
    QTest::newRow("not writable") << QStringLiteral("/home/li/ro/") << false << true << data;
    // A folder that cannot be written moves to the data location; when that cannot be created
    // either, the original folder stays.
    QTest::newRow("data location cannot be created")
        << QStringLiteral("/home/li/ro/") << false << false << QStringLiteral("/home/li/ro/");
    // root may write to the folders of installed programs; the data still goes to the user's
    QTest::newRow("installed in /usr/bin") << QStringLiteral("/usr/bin/") << true << true << data;
    QTest::newRow("installed below /opt")
        << QStringLiteral("/opt/quelmor/bin/") << true << true << data;
    // System folders go to the data location even when it cannot be created, unlike the
    // not-writable row above.
    QTest::newRow("installed, data location cannot be created")
        << QStringLiteral("/usr/local/bin/") << true << false << data;
    QTest::newRow("/usrx is no system folder")
        << QStringLiteral("/usrx/") << true << true << QStringLiteral("/usrx/");
}

void TestRootDir::linuxRule()
{
    QFETCH(QString, exeDir);
    QFETCH(bool, writable);
    QFETCH(bool, canCreate);
    QFETCH(QString, expected);
    // The fifth argument answers whether a folder can be created and the sixth whether one is
    // writable; both ignore the path. The temp entries have no trailing slash, while the result
    // keeps one.
    const QString root = ChooseRootDirLinux(
        exeDir, QStringLiteral("/home/li/Desktop/"),
        {QStringLiteral("/tmp"), QStringLiteral("/var/scratch")},
        QStringLiteral("/home/li/.local/share"), [&](const QString &) { return canCreate; },
        [&](const QString &) { return writable; });
    QCOMPARE(root, expected);
}

void TestRootDir::copyExecutableOnlyWhenAbsent()
{
    QTemporaryDir from, to;
    const QString exe = from.filePath(QStringLiteral("quelmor"));
    QFile file(exe);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("program");
    file.close();
    // Copying into a folder without the file succeeds; the second call, on the same folder with a
    // trailing slash, returns false and leaves the changed copy alone.
    QVERIFY(CopyExecutableInto(exe, to.path()));
    QFile copy(to.filePath(QStringLiteral("quelmor")));
    QVERIFY(copy.open(QIODevice::ReadWrite));
    QCOMPARE(copy.readAll(), QByteArray("program"));
    copy.write(" changed");
    copy.close();
    QVERIFY(!CopyExecutableInto(exe, to.path() + u'/'));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("program changed"));
}

void TestRootDir::pathsOfTheChosenRoot()
{
    TFakeServices os;
    os.desktop = QDir::homePath() + QStringLiteral("/Desktop");
    os.documents = QDir::homePath() + QStringLiteral("/Documents");
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/Quelmor/");
    QDir(dataRoot).removeRecursively(); // left over by an earlier run that stopped midway

    // an ordinary folder below the (private) home folder is its own root
    const QString apps = QDir::homePath() + QStringLiteral("/apps/");
    QVERIFY(QDir().mkpath(apps));
    // An ordinary folder is its own root: data, cfg.ini and grid.ini sit below it, while yun.ini
    // goes under the documents folder taken from the services.
    TConfigPaths paths = ChooseConfigPaths(os, apps + QStringLiteral("quelmor"));
    QCOMPARE(paths.RootDir, apps);
    QCOMPARE(paths.DataDir, apps + QStringLiteral("data/"));
    QCOMPARE(paths.CfgFile, apps + QStringLiteral("cfg.ini"));
    QCOMPARE(paths.GridFile, apps + QStringLiteral("data/grid.ini"));
    QCOMPARE(paths.YunFile, os.documents + QStringLiteral("/softcfg/yun.ini"));
    // Nothing is created in the data location when an ordinary root is chosen.
    QVERIFY(!QFileInfo::exists(dataRoot));

    // started from the desktop: the data goes to the data location, which is created
    paths = ChooseConfigPaths(os, os.desktop + QStringLiteral("/quelmor"));
    QCOMPARE(paths.RootDir, dataRoot);
    QVERIFY(QFileInfo(dataRoot).isDir());
    QVERIFY(!QFileInfo::exists(dataRoot + QStringLiteral("quelmor"))); // copied only on Windows

    // creating the configuration makes the data folder and "softcfg"
    const TLocalConfig config(paths);
    // Constructing TLocalConfig creates DataDir and the softcfg folder below the documents folder.
    QVERIFY(QFileInfo(config.DataDir).isDir());
    QVERIFY(QFileInfo(os.documents + QStringLiteral("/softcfg")).isDir());
    QVERIFY(!QFileInfo::exists(config.CfgFile)); // not read or written before Load
    // Removed at the end so the real data location keeps no test folders.
    QDir(dataRoot).removeRecursively();
}

QTEST_GUILESS_MAIN(TestRootDir)
#include "tst_rootdir.moc"
