/*
 * Tests the platform-neutral helpers in ospure and the Linux implementation of the platform
 * services. The pure functions are fed drive lists, parent executable paths, dialog kinds and
 * versions, mostly through QtTest data tables, and their outputs compared. The Linux slots then
 * check TLinuxServices on the running machine: home-relative shell folders, an empty drive list, a
 * readable parent process, and processor words measured without changing the thread's CPU
 * affinity. Built without a GUI.
 */
#include "platform/linuxservices.h"
#include "platform/ospure.h"

#include <QDir>
#include <QTest>
#include <sched.h>

class TestOsPure : public QObject
{
    Q_OBJECT

private slots:
    void driveListFromTypes();
    void initialFolder_data();
    void initialFolder();
    void archiveViewer_data();
    void archiveViewer();
    void dialogSetup_data();
    void dialogSetup();
    void windows7Test();
    void trailingSeparator();

    void linuxShellFoldersEndWithSeparator();
    void linuxHasNoDrives();
    void linuxParentOfThisTestIsReadable();
    void linuxProcessorWordsAreStableAndAffinityIsKept();
};

void TestOsPure::driveListFromTypes()
{
    // fixed disks C and D and a CD-ROM drive E, then one of every other type
    const QStringList items = DriveListFrom({{u'C', TDriveType::Fixed},
                                             {u'D', TDriveType::Fixed},
                                             {u'E', TDriveType::CdRom},
                                             {u'F', TDriveType::NoRootDir},
                                             {u'g', TDriveType::Remote},
                                             {u'H', TDriveType::Removable},
                                             {u'I', TDriveType::RamDisk},
                                             {u'J', TDriveType::Unknown}});
    QCOMPARE(items,
             QStringList({QStringLiteral("C:1"), QStringLiteral("D:1"), QStringLiteral("E:2"),
                          QStringLiteral("G:3"), QStringLiteral("H:4"), QStringLiteral("I:4"),
                          QStringLiteral("J:4")}));
}

void TestOsPure::initialFolder_data()
{
    QTest::addColumn<QStringList>("drives");
    QTest::addColumn<bool>("diskDExists");
    QTest::addColumn<QString>("expected");
    const QString c1 = QStringLiteral("C:1");
    QTest::newRow("only C, no DiskD") << QStringList{c1} << false << QStringLiteral("C:\\");
    QTest::newRow("only C, DiskD exists")
        << QStringList{c1} << true << QStringLiteral("C:\\DiskD\\");
    QTest::newRow("fixed D") << QStringList{c1, QStringLiteral("D:1")} << true
                             << QStringLiteral("D:\\");
    QTest::newRow("fixed D and E") << QStringList{c1, QStringLiteral("D:1"), QStringLiteral("E:1")}
                                   << true << QStringLiteral("E:\\");
    QTest::newRow("D is a CD-ROM")
        << QStringList{c1, QStringLiteral("D:2")} << false << QStringLiteral("C:\\");
    QTest::newRow("no drive list (Linux)") << QStringList{} << false << QStringLiteral("C:\\");
}

void TestOsPure::initialFolder()
{
    QFETCH(QStringList, drives);
    QFETCH(bool, diskDExists);
    QFETCH(QString, expected);
    QStringList asked;
    // The callback answers the folder-existence question from diskDExists and records each path
    // asked about.
    const QString folder = InitialFolderFor(drives, [&](const QString &f) {
        asked << f;
        return diskDExists;
    });
    QCOMPARE(folder, expected);
    // At most one question is allowed, and only about C:\DiskD\.
    QVERIFY(asked.isEmpty() || asked == QStringList{QStringLiteral("C:\\DiskD\\")});
}

// IsArchiveViewer is expected to judge the executable's file name only, ignoring case and
// surrounding spaces: winrar.exe as a folder name is not refused, and sparkle, though ending in
// ark, does not match. Empty or blank paths are not refused.
void TestOsPure::archiveViewer_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<bool>("refused");
    QTest::newRow("WinRAR in mixed case")
        << QStringLiteral("C:\\Program Files\\WinRAR\\WinRAR.exe") << true;
    QTest::newRow("winzip") << QStringLiteral("C:\\Program Files\\WinZip\\WINZIP.EXE") << true;
    QTest::newRow("padded") << QStringLiteral("  C:\\Tools\\winrar.exe  ") << true;
    QTest::newRow("file-roller") << QStringLiteral("/usr/bin/file-roller") << true;
    QTest::newRow("ark") << QStringLiteral("/usr/bin/ark") << true;
    QTest::newRow("xarchiver") << QStringLiteral("/usr/bin/xarchiver") << true;
    QTest::newRow("engrampa") << QStringLiteral("/usr/bin/engrampa") << true;
    QTest::newRow("explorer") << QStringLiteral("C:\\Windows\\explorer.exe") << false;
    QTest::newRow("shell") << QStringLiteral("/usr/bin/bash") << false;
    QTest::newRow("folder named winrar.exe") << QStringLiteral("C:\\winrar.exe\\run.exe") << false;
    QTest::newRow("similar name") << QStringLiteral("/usr/bin/sparkle") << false;
    QTest::newRow("unreadable parent") << QString() << false;
    QTest::newRow("blank") << QStringLiteral("   ") << false;
}

void TestOsPure::archiveViewer()
{
    QFETCH(QString, parent);
    QFETCH(bool, refused);
    QCOMPARE(IsArchiveViewer(parent), refused);
}

// Filters use description(patterns)|patterns pairs; the expected Qt name filters put a space
// before the bracket and turn ; into a space, and the default suffix is the first pattern's
// extension. Kind is matched without case, XLS only in save mode, and unknown or empty kinds give
// empty fields.
void TestOsPure::dialogSetup_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("nameFilters");
    QTest::addColumn<QString>("suffix");
    const QString report = QStringLiteral("报表文件(*.fr3)|*.fr3|所有文件(*.*)|*.*");
    const QStringList reportQt{QStringLiteral("报表文件 (*.fr3)"),
                               QStringLiteral("所有文件 (*.*)")};
    const QString excel = QStringLiteral("EXCEL(*.xls;*.xlsx)|*.xls;*.xlsx");
    const QStringList excelQt{QStringLiteral("EXCEL (*.xls *.xlsx)")};
    const QString fr3 = QStringLiteral("fr3");
    QTest::newRow("REPORT open") << QStringLiteral("REPORT") << false << report << reportQt << fr3;
    QTest::newRow("Report open") << QStringLiteral("Report") << false << report << reportQt << fr3;
    QTest::newRow("report save") << QStringLiteral("report") << true << report << reportQt << fr3;
    QTest::newRow("XLS save") << QStringLiteral("XLS") << true << excel << excelQt
                              << QStringLiteral("xls");
    QTest::newRow("xls save") << QStringLiteral("xls") << true << excel << excelQt
                              << QStringLiteral("xls");
    QTest::newRow("PDF save") << QStringLiteral("PDF") << true
                              << QStringLiteral("PDF文件(*.pdf)|*.pdf")
                              << QStringList{QStringLiteral("PDF文件 (*.pdf)")}
                              << QStringLiteral("pdf");
    QTest::newRow("RTF save") << QStringLiteral("RTF") << true
                              << QStringLiteral("RTF格式(*.rtf)|*.rtf")
                              << QStringList{QStringLiteral("RTF格式 (*.rtf)")}
                              << QStringLiteral("rtf");
    QTest::newRow("Picture save") << QStringLiteral("Picture") << true
                                  << QStringLiteral(
                                         "PNG图片(*.png)|*.png|JPEG图片(*.jpg;*.jpeg)|*.jpg;*.jpeg")
                                  << QStringList{QStringLiteral("PNG图片 (*.png)"),
                                                 QStringLiteral("JPEG图片 (*.jpg *.jpeg)")}
                                  << QStringLiteral("png");
    QTest::newRow("Chart save") << QStringLiteral("CHART") << true
                                << QStringLiteral("PNG图片(*.png)|*.png|PDF文件(*.pdf)|*.pdf")
                                << QStringList{QStringLiteral("PNG图片 (*.png)"),
                                               QStringLiteral("PDF文件 (*.pdf)")}
                                << QStringLiteral("png");
    QTest::newRow("XLS open is any other")
        << QStringLiteral("XLS") << false << QString() << QStringList() << QString();
    QTest::newRow("other") << QStringLiteral("TXT") << true << QString() << QStringList()
                           << QString();
    QTest::newRow("empty") << QString() << false << QString() << QStringList() << QString();
}

void TestOsPure::dialogSetup()
{
    QFETCH(QString, kind);
    QFETCH(bool, save);
    QFETCH(QString, filter);
    QFETCH(QStringList, nameFilters);
    QFETCH(QString, suffix);
    // Each row is checked with both values of windows7: it only sets oldStyle, and
    // confirmOverwrite follows the save mode.
    for (const bool windows7 : {false, true}) {
        const TFileDialogSetup setup =
            FileDialogSetupFor(kind, save ? TDialogMode::Save : TDialogMode::Open, windows7);
        QCOMPARE(setup.filter, filter);
        QCOMPARE(setup.nameFilters, nameFilters);
        QCOMPARE(setup.defaultSuffix, suffix);
        QCOMPARE(setup.confirmOverwrite, save);
        QCOMPARE(setup.oldStyle, windows7);
    }
}

void TestOsPure::windows7Test()
{
    QVERIFY(IsWindows7Version(QOperatingSystemVersion::Windows7));
    QVERIFY(!IsWindows7Version(QOperatingSystemVersion::Windows10));
    // Version 6.1 is Windows 7's number, but on macOS it must not count, so the system type is
    // compared too.
    QVERIFY(!IsWindows7Version(QOperatingSystemVersion(QOperatingSystemVersion::MacOS, 6, 1)));
    QVERIFY(!TLinuxServices().IsWindows7());
}

void TestOsPure::trailingSeparator()
{
    QCOMPARE(WithTrailingSeparator(QString()), QStringLiteral("/"));
    QCOMPARE(WithTrailingSeparator(QStringLiteral("/home/u")), QStringLiteral("/home/u/"));
    QCOMPARE(WithTrailingSeparator(QStringLiteral("/home/u/")), QStringLiteral("/home/u/"));
    QCOMPARE(WithTrailingSeparator(QStringLiteral("C:\\Users\\u\\Desktop\\")),
             QStringLiteral("C:\\Users\\u\\Desktop\\"));
}

void TestOsPure::linuxShellFoldersEndWithSeparator()
{
    const TLinuxServices os;
    // the test runs with its own HOME
    QCOMPARE(os.ShellFolder(QStringLiteral("Desktop")),
             QDir::homePath() + QStringLiteral("/Desktop/"));
    QCOMPARE(os.ShellFolder(QStringLiteral("Personal")),
             QDir::homePath() + QStringLiteral("/Documents/"));
    // Fonts has no Linux mapping here, so the empty folder gets only the separator, as in
    // trailingSeparator.
    QCOMPARE(os.ShellFolder(QStringLiteral("Fonts")), QStringLiteral("/"));
    QCOMPARE(os.InitialFolder(), QDir::homePath() + u'/');
}

void TestOsPure::linuxHasNoDrives()
{
    QVERIFY(TLinuxServices().DriveList().isEmpty());
}

void TestOsPure::linuxParentOfThisTestIsReadable()
{
    const TLinuxServices os;
    // The process that started this test, by absolute path; it is not one of the archive viewers,
    // so ArchiveRunCheck is expected to be false.
    const QString parent = os.ParentExecutable();
    QVERIFY2(parent.startsWith(u'/'), qPrintable(parent));
    QVERIFY(!os.ArchiveRunCheck());
}

void TestOsPure::linuxProcessorWordsAreStableAndAffinityIsKept()
{
    cpu_set_t before;
    // Pid 0 means the calling thread; the mask is saved so that any affinity change made while
    // measuring must be undone by the time it is read again.
    QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
    const TLinuxServices os;
    const TProcessorWords first = os.MeasureProcessorWords();
#if defined(__x86_64__) || defined(__i386__)
    QVERIFY(first[0] != 0); // family, model and stepping are never all zero
#endif
    // A second measurement must give identical words, and the volume serial must likewise repeat.
    QCOMPARE(os.MeasureProcessorWords(), first);
    cpu_set_t after;
    QCOMPARE(sched_getaffinity(0, sizeof after, &after), 0);
    QVERIFY(CPU_EQUAL(&before, &after));
    QCOMPARE(os.VolumeSerial(), os.VolumeSerial());
}

QTEST_GUILESS_MAIN(TestOsPure)
#include "tst_ospure.moc"
