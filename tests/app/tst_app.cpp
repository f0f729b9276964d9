/*
 * Tests the program's start sequence. Most cases build a TProgram over fake platform services,
 * whose parent executable decides the outcome, and run it with captured output and error streams.
 * Cases using QUELMOR_EXECUTABLE instead start the built program as a separate process and check
 * its exit code and printed streams. The translation case must run first: a start installs Qt's
 * translation for the whole test process, and it is installed only once.
 */
#include "app/program.h"
#include "app/qttranslations.h"
#include "platform/fakeservices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

class TestApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qtTextsInChinese(); // first: before any other start installs the translation
    void startsAndReportsItsDataRoot();
    void archiveViewerParentGetsTheMessageBoxAndNoWindow();
    void archiveViewerParentInConsoleForm();
    void versionOption();
    void checkFromTemporaryFolderUsesDataLocation();
    void startedByArchiveManagerIsRefused();

private:
    std::unique_ptr<TFakeServices> fake(const QString &parent = {}) const;
    QString m_apps;
};

void TestApp::initTestCase()
{
    // The program path is m_apps + "quelmor", so an ordinary start takes m_apps as its data root,
    // as startsAndReportsItsDataRoot checks.
    m_apps = QDir::homePath() + QStringLiteral("/apps/");
    QVERIFY(QDir().mkpath(m_apps));
}

void TestApp::qtTextsInChinese()
{
    // without the translation file Qt's texts stay as they are, quietly
    QTemporaryDir empty;
    // Install returns false when none of the given folders holds Qt's translation file, and Qt's
    // texts then stay in English.
    QVERIFY(!TQtTranslations::Install({empty.path()}));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));

    // the program installs it at start: message box buttons and file dialogs read Chinese
    TProgram program(fake(), m_apps + QStringLiteral("quelmor"), TProgram::TPresentation::Windows);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QCOMPARE(program.Run(outStream, errStream, true), 0);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"),
             QStringLiteral("文件名称(&N)："));
    // A second Install still reports success but adds no translator: the application keeps exactly
    // one.
    QVERIFY(TQtTranslations::Install()); // once only
    QCOMPARE(QCoreApplication::instance()->findChildren<QTranslator *>().size(), 1);
}

// Desktop and documents folders lie under the home folder; parent names the executable that
// started the program and is empty by default.
std::unique_ptr<TFakeServices> TestApp::fake(const QString &parent) const
{
    auto os = std::make_unique<TFakeServices>();
    os->desktop = QDir::homePath() + QStringLiteral("/Desktop");
    os->documents = QDir::homePath() + QStringLiteral("/Documents");
    os->parentExecutable = parent;
    return os;
}

void TestApp::startsAndReportsItsDataRoot()
{
    // With a shell as parent the start goes through: Run returns 0, sets the display name, prints
    // the data root and creates the data folder.
    TProgram program(fake(QStringLiteral("/usr/bin/bash")), m_apps + QStringLiteral("quelmor"),
                     TProgram::TPresentation::Windows);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QCOMPARE(program.Run(outStream, errStream, true), 0);
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("BrenvikQuelmor软件"));
    QVERIFY2(out.contains(QStringLiteral("data root: ") + m_apps), qPrintable(out));
    QVERIFY(err.isEmpty());
    QCOMPARE(program.localConfig().RootDir, m_apps);
    QVERIFY(QFileInfo(m_apps + QStringLiteral("data")).isDir());
}

void TestApp::archiveViewerParentGetsTheMessageBoxAndNoWindow()
{
    TProgram program(fake(QStringLiteral("C:\\Program Files\\WinRAR\\WinRAR.exe")),
                     m_apps + QStringLiteral("quelmor"), TProgram::TPresentation::Windows);
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // The message box is modal and blocks Run, so a 10 ms timer polls for it. It records the box's
    // title, text, icon and buttons, then clicks OK so that Run can return.
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, [&, poll] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    poll->start(10);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // Started from an archive viewer, Run returns 1 once the box is closed.
    QCOMPARE(program.Run(outStream, errStream), 1);
    QCOMPARE(caption, QStringLiteral("不能在压缩包中运行！"));
    QCOMPARE(text, QStringLiteral("请把程序解压到D盘或E盘再打开运行。"));
    QCOMPARE(icon, QMessageBox::Information);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(out.isEmpty()); // the sequence stopped before the main window's place
}

void TestApp::archiveViewerParentInConsoleForm()
{
    // In console form the same refusal goes to the error stream as text, with no box to answer.
    TProgram program(fake(QStringLiteral("/usr/bin/Ark")), m_apps + QStringLiteral("quelmor"),
                     TProgram::TPresentation::Console);
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QCOMPARE(program.Run(outStream, errStream), 1);
    QVERIFY(err.contains(QStringLiteral("不能在压缩包中运行！")));
    QVERIFY(out.isEmpty());
}

void TestApp::versionOption()
{
    QProcess process;
    // QUELMOR_EXECUTABLE is the built program's path, given by the build; --version must print the
    // name and version and exit with 0.
    process.start(QStringLiteral(QUELMOR_EXECUTABLE), {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput().trimmed(), QByteArray("quelmor 1.0.3"));
}

void TestApp::checkFromTemporaryFolderUsesDataLocation()
{
    QTemporaryDir dir; // below the temporary folder
    const QString copy = dir.filePath(QStringLiteral("quelmor"));
    QVERIFY(QFile::copy(QStringLiteral(QUELMOR_EXECUTABLE), copy));
    QProcess process;
    process.start(copy, {QStringLiteral("--check")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // Run from below the temporary folder, the program keeps its data in a Quelmor folder under
    // the generic data location, and creates no data folder beside the copy.
    const QString dataRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/Quelmor/");
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("data root: ") + dataRoot), qPrintable(out));
    QVERIFY(QFileInfo(dataRoot + QStringLiteral("data")).isDir());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("data"))));
}

void TestApp::startedByArchiveManagerIsRefused()
{
    // a shell under the archive manager's name starts the program and waits for it
    QTemporaryDir dir;
    const QString viewer = dir.filePath(QStringLiteral("File-Roller"));
    const QString program = dir.filePath(QStringLiteral("quelmor"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), viewer));
    QVERIFY(QFile::copy(QStringLiteral(QUELMOR_EXECUTABLE), program));
    QProcess process;
    // With -c, the argument after the script becomes $0. The script therefore runs the program
    // copy with --check and exits with its code, which must be 1.
    process.start(viewer,
                  {QStringLiteral("-c"), QStringLiteral("\"$0\" --check; exit $?"), program});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError())
                .contains(QStringLiteral("不能在压缩包中运行！")));
    // The refusal is written only to the error stream.
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
