/*
 * Tests TLocalConfig, which reads and writes the cfg.ini settings file named by TConfigPaths. The
 * cases cover the defaults after Load, how malformed or binary text is read, and round trips
 * through SaveRecent and SaveShow. They also check that hand-written keys and sections are kept,
 * how failures are reported through saveFailed and fileProblem, and when appearanceChanged fires.
 * Each test gets a fresh temporary root from init, writes raw bytes with writeCfg, constructs a
 * config on m_paths, calls Load and a Save method, then checks the fields in memory and the bytes
 * that readCfg returns.
 */
#include "startup/appinfo.h"
#include "startup/localconfig.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestLocalConfig : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void missingFileLeavesOnlyShowAfterLoad();
    void lastUseDBTypeAboveOneReadsAsOne_data();
    void lastUseDBTypeAboveOneReadsAsOne();
    void mangledFilesGiveDefaults_data();
    void mangledFilesGiveDefaults();
    void everyKeyRoundTripsAsReadableText();
    void unknownKeysAndSectionsSurvive();
    void unwritableFileIsReportedOnceAndSettingsStayInMemory();
    void appearanceIsAnnouncedByLoadAndSaveShow();
    void titleDefaultsToCaptionThenApplicationTitle();
    void serviceSection_data();
    void serviceSection();
    void nothingChangedWritesNothing();
    void fullDiskLeavesTheFileWhole();
    void missingOrDamagedFileIsNamed_data();
    void missingOrDamagedFileIsNamed();
    void serviceAddressIsKept();

private:
    void writeCfg(const QByteArray &bytes);
    QByteArray readCfg() const;

    // Recreated by init before each test, so the previous temporary folder is removed and every
    // case starts without a cfg.ini.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Paths below the temporary root; fullDiskLeavesTheFileWhole points them at the small mount
    // instead, and the next init resets them.
    TConfigPaths m_paths;
};

void TestLocalConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The second argument is a docs subfolder inside the same temporary root, so the test touches
    // nothing outside it.
    m_paths = TConfigPaths::ForRoot(m_dir->path(), m_dir->filePath(QStringLiteral("docs")));
}

void TestLocalConfig::writeCfg(const QByteArray &bytes)
{
    QFile file(m_paths.CfgFile);
    // Truncates any existing file; a failed QVERIFY returns only from this helper, so the calling
    // test records the failure but goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TestLocalConfig::readCfg() const
{
    QFile file(m_paths.CfgFile);
    // The marker "<missing>" stands for a file that cannot be opened, so tests can check for
    // absence with a plain QCOMPARE.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every key field, for comparing whole configurations.
static QVariantList Fields(const TConfigKeys &k)
{
    // The fixed order lets two lists compare field by field; a field left out here is not covered
    // by any whole-configuration comparison.
    return {k.LastUseDBType, k.LocalPath,   k.SqlServer,      k.SqlDB,        k.SqlUser,
            k.SqlPwd,        k.isRemberPwd, k.remberUser,     k.remberPwd,    k.unitid,
            k.username,      k.userpwd,     k.batchNoPrevPos, k.stockName,    k.title,
            k.bkpic,         k.bkcolor,     k.servertip,      k.statustip,    k.fontsize,
            k.screenLeft,    k.screenTop,   k.screenWidth,    k.screenHeight, k.goodsDetailNum,
            k.host,          k.scheme,      k.cipherkey};
}

static TConfigKeys DefaultsAfterLoad()
{
    // Left at its defaults except title, because Load fills an empty title from ApplicationTitle
    // when no caption source is set.
    TConfigKeys keys;
    keys.title = ApplicationTitle();
    return keys;
}

// Constructing the config writes nothing. Load on a missing file then creates one holding only
// screenLeft=147 and screenTop=116 under [Show], while every field in memory matches the defaults.
void TestLocalConfig::missingFileLeavesOnlyShowAfterLoad()
{
    TLocalConfig config(m_paths);
    QCOMPARE(readCfg(), QByteArray("<missing>"));
    config.Load();
    QCOMPARE(readCfg(), QByteArray("[Show]\nscreenLeft=147\nscreenTop=116\n"));
    QCOMPARE(Fields(config), Fields(DefaultsAfterLoad()));
}

void TestLocalConfig::lastUseDBTypeAboveOneReadsAsOne_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("read");
    // Stored values above 1 read as 1, values of 1 or below are kept, and text that is not a
    // number reads as 0; for example "5" gives 1 and "-3" gives -3.
    QTest::newRow("5") << QByteArray("5") << 1;
    QTest::newRow("2") << QByteArray("2") << 1;
    QTest::newRow("1") << QByteArray("1") << 1;
    QTest::newRow("-3") << QByteArray("-3") << -3;
    QTest::newRow("not a number") << QByteArray("sqlite") << 0;
}

void TestLocalConfig::lastUseDBTypeAboveOneReadsAsOne()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, read);
    writeCfg("[System]\nLastUseDBType=" + stored + "\n");
    TLocalConfig config(m_paths);
    config.Load();
    QCOMPARE(config.LastUseDBType, read);
    config.SaveRecent();
    // SaveRecent writes the clamped value back, and [System] with LastUseDBType stays at the very
    // start of the file.
    QVERIFY(readCfg().startsWith("[System]\nLastUseDBType=" + QByteArray::number(read) + "\n"));
}

void TestLocalConfig::mangledFilesGiveDefaults_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("unitid");
    QTest::addColumn<int>("screenTop");
    QTest::addColumn<int>("fontsize");
    QTest::addColumn<bool>("isRemberPwd");
    // 116, 11 and true are what Load gives when the key is missing or unreadable, as the empty row
    // shows; the other rows are measured against them.
    QTest::newRow("empty") << QByteArray() << QString() << 116 << 11 << true;
    // Text in an int or flag key and a number in exponent form fall back to the default, while any
    // text is kept for a string key such as unitid.
    QTest::newRow("wrong types") << QByteArray("[Show]\nfontsize=big\nscreenTop=1e3\n"
                                               "[Recent]\nisRemberPwd=no\nunitid=100\n")
                                 << QStringLiteral("100") << 116 << 11 << true;
    QTest::newRow("flag any non-zero")
        << QByteArray("[Recent]\nisRemberPwd=-7\n") << QString() << 116 << 11 << true;
    QTest::newRow("flag zero") << QByteArray("[Recent]\nisRemberPwd=0\n") << QString() << 116 << 11
                               << false;
    // When a key repeats, the first value wins: screenTop=5 followed by screenTop=6 reads as 5.
    QTest::newRow("duplicate keys")
        << QByteArray("[Show]\nscreenTop=5\nscreenTop=6\n") << QString() << 5 << 11 << true;
    QTest::newRow("section without keys")
        << QByteArray("[Recent]\n[Show]\nfontsize=14\n") << QString() << 116 << 14 << true;
    // A section header cut off at the end of the file does not lose the keys written before it.
    QTest::newRow("truncated") << QByteArray("[Recent]\nunitid=100\nisRemberPwd=0\n[Sh")
                               << QStringLiteral("100") << 116 << 11 << false;
    // The length is given explicitly because the bytes contain zeros, which would otherwise end
    // the QByteArray early.
    QTest::newRow("binary") << QByteArray("\x7f"
                                          "ELF\x02\x01\x01\x00\x00\x00\n\xff\xd8\xff=\x00[",
                                          17)
                            << QString() << 116 << 11 << true;
    // Keys before the first section header are ignored, so unitid stays empty and screenTop stays
    // 116.
    QTest::newRow("keys outside any section")
        << QByteArray("unitid=100\nscreenTop=1\n") << QString() << 116 << 11 << true;
}

void TestLocalConfig::mangledFilesGiveDefaults()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, unitid);
    QFETCH(int, screenTop);
    QFETCH(int, fontsize);
    QFETCH(bool, isRemberPwd);
    writeCfg(file);
    TLocalConfig config(m_paths);
    config.Load();
    QCOMPARE(config.unitid, unitid);
    QCOMPARE(config.screenTop, screenTop);
    QCOMPARE(config.fontsize, fontsize);
    QCOMPARE(config.isRemberPwd, isRemberPwd);
    // screenWidth and bkcolor appear in none of these files, so they show the untouched defaults.
    QCOMPARE(config.screenWidth, 900);
    QCOMPARE(config.bkcolor, QStringLiteral("豆沙绿"));
    // the file is still usable afterwards
    config.SaveShow();
    TLocalConfig again(m_paths);
    again.Load();
    QCOMPARE(again.screenTop, screenTop);
    QCOMPARE(again.fontsize, fontsize);
}

// Every field gets a value that could trip a text format: a negative number, a backslash, '=' and
// ';' inside a value, commas, Chinese text and an empty string. Saving both sections and loading
// into a new object must give the same Fields list.
void TestLocalConfig::everyKeyRoundTripsAsReadableText()
{
    TLocalConfig config(m_paths);
    config.LastUseDBType = -2;
    config.LocalPath = QStringLiteral("D:\\账本");
    config.SqlServer = QStringLiteral("10.1.1.1");
    config.SqlDB = QStringLiteral("shop");
    config.SqlUser = QStringLiteral("reader");
    config.SqlPwd = QStringLiteral("p=w;d");
    config.isRemberPwd = false;
    config.remberUser = QStringLiteral("操作员");
    config.remberPwd = QStringLiteral("x");
    config.unitid = QStringLiteral("100");
    config.username = QStringLiteral("张三");
    config.userpwd = QString();
    config.batchNoPrevPos = QStringLiteral("CG");
    config.stockName = QStringLiteral("总仓");
    config.title = QStringLiteral("小店");
    config.bkpic = QStringLiteral("bg.png");
    config.bkcolor = QStringLiteral("CCE8CF");
    config.servertip = QStringLiteral("你好");
    config.statustip = QStringLiteral("a, b; c");
    config.fontsize = 14;
    config.screenLeft = -5;
    config.screenTop = 20;
    config.screenWidth = 1024;
    config.screenHeight = 768;
    config.goodsDetailNum = 9;
    config.SaveRecent();
    config.SaveShow();

    TLocalConfig again(m_paths);
    again.Load();
    QVariantList expected = Fields(config);
    QCOMPARE(Fields(again), expected);

    // Each expected line is looked up as UTF-8 text, so output that escaped or encoded these
    // characters would fail.
    const QString text = QString::fromUtf8(readCfg());
    for (const char *line : {"username=张三", "isRemberPwd=0", "statustip=a, b; c",
                             "LocalPath=D:\\账本", "[System]", "[Recent]", "[Config]", "[Show]"})
        QVERIFY2(text.contains(QString::fromUtf8(line)), line);
}

void TestLocalConfig::unknownKeysAndSectionsSurvive()
{
    // A comment line, an unknown key inside a known section and an unknown section must all
    // survive every save.
    const QByteArray hand = "; kept by hand\n"
                            "[System]\n"
                            "NewerKey=42\n"
                            "[Plugins]\n"
                            "scanner=on\n";
    writeCfg(hand);
    TLocalConfig config(m_paths);
    config.unitid = QStringLiteral("100");
    // Saving before Load must merge into the existing file rather than replace it with only the
    // keys held in memory.
    config.SaveRecent(); // before any Load
    config.Load();
    // a person edits the file while the program runs
    writeCfg(readCfg() + "[Later]\nadded=yes\n");
    // The [Later] section was added after Load, so it can only survive if SaveShow merges with the
    // file as it is now rather than a copy taken at Load.
    config.SaveShow();
    const QByteArray after = readCfg();
    for (const QByteArray &line : hand.split('\n'))
        QVERIFY2(after.contains(line + '\n'), line.constData());
    QVERIFY(after.contains("[Later]\nadded=yes\n"));
    QVERIFY(after.contains("unitid=100\n"));
    // screenHeight=600 shows that SaveShow also writes [Show] defaults the file lacked.
    QVERIFY(after.contains("screenHeight=600\n"));
    // The unknown key stays inside [System], ahead of [Plugins], so entries keep their section.
    QVERIFY(after.indexOf("NewerKey=42") < after.indexOf("[Plugins]"));
}

void TestLocalConfig::unwritableFileIsReportedOnceAndSettingsStayInMemory()
{
    // A folder at the cfg.ini path makes every write fail. The failure is signalled once across
    // the first Load and all later saves and reloads, the message names the path, and the reload
    // does not overwrite values set in memory.
    QVERIFY(QDir().mkpath(m_paths.CfgFile)); // a folder where the file should be
    TLocalConfig config(m_paths);
    QSignalSpy failures(&config, &TLocalConfig::saveFailed);
    config.Load();
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().first().toString().contains(m_paths.CfgFile));

    config.unitid = QStringLiteral("200");
    config.fontsize = 20;
    config.SaveRecent();
    config.SaveShow();
    config.Load();
    QCOMPARE(failures.size(), 1);
    QCOMPARE(config.unitid, QStringLiteral("200"));
    QCOMPARE(config.fontsize, 20);
}

// appearanceChanged fires on Load and SaveShow but not on SaveRecent, as the counts 1, 1, 2 show.
void TestLocalConfig::appearanceIsAnnouncedByLoadAndSaveShow()
{
    TLocalConfig config(m_paths);
    QSignalSpy appearance(&config, &TLocalConfig::appearanceChanged);
    config.Load();
    QCOMPARE(appearance.size(), 1);
    config.SaveRecent();
    QCOMPARE(appearance.size(), 1);
    config.SaveShow();
    QCOMPARE(appearance.size(), 2);
}

// An explicit title in [Show] wins, else the non-empty text from the caption source, else
// ApplicationTitle.
void TestLocalConfig::titleDefaultsToCaptionThenApplicationTitle()
{
    TLocalConfig config(m_paths);
    config.Load();
    QCOMPARE(config.title, QStringLiteral("BrenvikQuelmor软件"));
    QString caption = QStringLiteral("BrenvikQuelmor软件 - 100");
    // The lambda captures caption by reference, so clearing it later changes what the next Load
    // sees.
    config.setCaptionSource([&] { return caption; });
    config.Load();
    QCOMPARE(config.title, caption);
    caption.clear();
    config.Load();
    QCOMPARE(config.title, ApplicationTitle());
    writeCfg("[Show]\ntitle=自定义\n");
    config.Load();
    QCOMPARE(config.title, QStringLiteral("自定义"));
}

void TestLocalConfig::serviceSection_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("cipherkey");
    const QString host = QStringLiteral("127.0.0.1:8610");
    const QString key = QStringLiteral("kqt40217");
    // Defaults apply when [Service] is absent; a scheme is lowercased, and an unknown scheme or an
    // empty host or key falls back to its default.
    QTest::newRow("defaults") << QByteArray() << host << QStringLiteral("http") << key;
    QTest::newRow("set")
        << QByteArray("[Service]\nhost=shop.example:443\nscheme=HTTPS\ncipherkey=abcdefgh\n")
        << QStringLiteral("shop.example:443") << QStringLiteral("https")
        << QStringLiteral("abcdefgh");
    QTest::newRow("unknown scheme, empty values")
        << QByteArray("[Service]\nhost=\nscheme=ftp\ncipherkey=\n") << host
        << QStringLiteral("http") << key;
}

void TestLocalConfig::serviceSection()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, host);
    QFETCH(QString, scheme);
    QFETCH(QString, cipherkey);
    writeCfg(file);
    TLocalConfig config(m_paths);
    config.Load();
    QCOMPARE(config.host, host);
    QCOMPARE(config.scheme, scheme);
    QCOMPARE(config.cipherkey, cipherkey);
}

void TestLocalConfig::nothingChangedWritesNothing()
{
    // The first SaveRecent and SaveShow complete a file that lacks keys; after that, a Load
    // followed by saves with no changes must not rewrite it.
    writeCfg("[Recent]\nunitid=100\n[Show]\nscreenLeft=10\nscreenTop=20\nfontsize=11\n");
    TLocalConfig config(m_paths);
    config.Load();
    config.SaveRecent(); // the keys this file lacked are written once
    config.SaveShow();
    // a write puts a new file in place, with a new time
    const QDateTime past = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(m_paths.CfgFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    QSignalSpy failures(&config, &TLocalConfig::saveFailed);
    config.Load();
    config.SaveRecent();
    config.SaveShow();
    // Compared in whole seconds, because file systems may store times more coarsely than
    // QDateTime.
    QCOMPARE(QFileInfo(m_paths.CfgFile).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    config.fontsize = 12; // a change is written
    config.SaveShow();
    QVERIFY(readCfg().contains("fontsize=12"));
    QVERIFY(QFileInfo(m_paths.CfgFile).lastModified() > past);
}

// cfg.ini on a small file system that is full: the write fails, is reported, and the file
// keeps every byte it had. As root on Linux a 64 KiB tmpfs is mounted; elsewhere the same
// write path fails through a folder that cannot take the new file.
void TestLocalConfig::fullDiskLeavesTheFileWhole()
{
    const QString mountPoint = m_dir->filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    bool mounted = false;
#ifdef Q_OS_LINUX
    // mounted stays false off Linux or when mount fails, for example without root rights, and the
    // read-only folder branch is used instead.
    mounted =
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mountPoint}) == 0;
#endif
    // Unmounts on every exit from the test, including a failed QVERIFY, so the tmpfs does not
    // outlive it.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {mountPoint});
    });
    m_paths = TConfigPaths::ForRoot(mountPoint, m_dir->filePath(QStringLiteral("docs")));
    const QByteArray before =
        "[Recent]\nunitid=100\nusername=店长\n[Show]\nscreenLeft=10\nscreenTop=20\n"
        "[Service]\nhost=shop.example.com:8610\n";
    writeCfg(before);
    TLocalConfig config(m_paths);
    config.Load();
    if (mounted) {
        // fill what is left of the file system
        QFile filler(mountPoint + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Writes 4096-byte blocks until a write or flush comes up short, so no free space is left
        // for a new cfg.ini.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    } else {
        qInfo("no tmpfs could be mounted: the write fails through a read-only folder instead");
        // Owner read and execute without write: no new file can be created in the folder, but the
        // existing cfg.ini can still be read.
        QVERIFY(QFile::setPermissions(mountPoint, QFile::ReadOwner | QFile::ExeOwner));
    }
    QSignalSpy failures(&config, &TLocalConfig::saveFailed);
    // 8000 characters of three UTF-8 bytes each make the new content too large for what remains.
    config.statustip = QString(8000, QChar(u'满'));
    config.SaveShow();
    if (!mounted)
        QFile::setPermissions(mountPoint, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(failures.size(), 1);
    // The file must match its old bytes exactly, so the failed save may not truncate or partly
    // overwrite it.
    QCOMPARE(readCfg(), before);
    // the settings stay in memory for this run
    QCOMPARE(config.statustip.size(), 8000);
    QCOMPARE(config.host, QStringLiteral("shop.example.com:8610"));
}

void TestLocalConfig::missingOrDamagedFileIsNamed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    // fileProblem must name the native path, a phrase for missing ("does not exist"), empty ("is
    // empty") or damaged ("is damaged"), the server settings label and the host in use; a whole
    // file gives an empty string.
    QTest::newRow("missing") << QByteArray("<missing>") << QStringLiteral("不存在");
    QTest::newRow("empty (a full disk)") << QByteArray() << QStringLiteral("是空的");
    // 20 bytes including zeros; the explicit length keeps them in the QByteArray.
    QTest::newRow("binary") << QByteArray("[Show]\n\0\0\x01garbage", 20)
                            << QStringLiteral("已损坏");
    // Keys without any section header and a line without '=' count as damage.
    QTest::newRow("no section") << QByteArray("host=1.2.3.4\nrubbish\n")
                                << QStringLiteral("已损坏");
    QTest::newRow("whole") << QByteArray("[Service]\nhost=1.2.3.4\n") << QString();
}

void TestLocalConfig::missingOrDamagedFileIsNamed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    // The "<missing>" row writes nothing, so the fresh folder from init has no cfg.ini.
    if (bytes != "<missing>")
        writeCfg(bytes);
    TLocalConfig config(m_paths);
    config.Load();
    if (problem.isEmpty()) {
        QCOMPARE(config.fileProblem(), QString());
        return;
    }
    QVERIFY2(config.fileProblem().contains(QDir::toNativeSeparators(m_paths.CfgFile)),
             qPrintable(config.fileProblem()));
    QVERIFY(config.fileProblem().contains(problem));
    QVERIFY(config.fileProblem().contains(QStringLiteral("服务器设置")));
    QVERIFY(config.fileProblem().contains(config.host));
    // still told when the login window reads the configuration again
    config.Load();
    QVERIFY(config.fileProblem().contains(problem));
}

void TestLocalConfig::serviceAddressIsKept()
{
    writeCfg("[Recent]\nunitid=100\n");
    TLocalConfig config(m_paths);
    config.Load();
    // SaveService trims spaces from the host and lowercases the scheme, and it returns true here;
    // keys already in the file, such as unitid, are kept.
    QVERIFY(config.SaveService(QStringLiteral(" shop.example.com:9000 "), QStringLiteral("HTTPS")));
    TLocalConfig again(m_paths);
    again.Load();
    QCOMPARE(again.host, QStringLiteral("shop.example.com:9000"));
    QCOMPARE(again.scheme, QStringLiteral("https"));
    QCOMPARE(again.unitid, QStringLiteral("100"));
}

QTEST_GUILESS_MAIN(TestLocalConfig)
#include "tst_localconfig.moc"
