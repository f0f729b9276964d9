// Self-update against the real service: an update published there is downloaded, checked
// and put in place of a copy of a program file in a temporary folder.
#include "serviceprocess.h"
#include "shell/delaymsgform.h"
#include "shell/pubfunc.h"
#include "shell/selfupdate.h"
#include "shell/webfunc.h"
#include "shellfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of stopping the test.
QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens and every byte is written. WriteOnly truncates any earlier
// content.
bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The service and its first published update live for the whole run. init gives each test an
// emptied folder, a fresh old program, a new fixture and a new TWebFunc.
class TstUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileNames();
    void publishedUpdateIsInstalled();
    void confirmedUpdateAsksFirst_data();
    void confirmedUpdateAsksFirst();
    void wrongSha256IsRefused();
    void unreachableAddressChangesNothing();
    void previousProgramIsDeleted();

private:
    // Sends "checkupdate" and hands the reply to the web object as the main window does.
    void checkUpdate();
    // Lists only files, sorted by name, so comparisons with fixed lists do not depend on directory
    // order.
    QStringList folderFiles() const
    {
        return QDir(m_folder.path()).entryList(QDir::Files, QDir::Name);
    }

    TServiceProcess m_service;
    // The exact published bytes, compared with the installed program after an update.
    QByteArray m_newProgram;
    std::unique_ptr<TShellFixture> m_fixture;
    QTemporaryDir m_folder;
    QString m_program;
    std::unique_ptr<TWebFunc> m_web;
};

void TstUpdate::initTestCase()
{
    QVERIFY(m_service.start());
    QTemporaryDir upload;
    // This update is published without the confirm flag, so a later check installs it without
    // asking.
    m_newProgram = QByteArrayLiteral("#!/bin/sh\necho new program 1.0.4\n");
    QVERIFY(writeFile(upload.filePath(QStringLiteral("quelmor")), m_newProgram));
    QCOMPARE(m_service.command({QStringLiteral("publish-update"),
                                upload.filePath(QStringLiteral("quelmor")), QStringLiteral("1.0.4"),
                                QStringLiteral("修复了打印问题")}),
             0);
}

void TstUpdate::init()
{
    QVERIFY(m_folder.isValid());
    // The folder is reused across tests, so files left by the previous test are removed first.
    for (const QString &file : folderFiles())
        QFile::remove(m_folder.filePath(file));
    m_program = m_folder.filePath(QStringLiteral("quelmor"));
    QVERIFY(writeFile(m_program, QByteArrayLiteral("#!/bin/sh\necho old program\n")));
    // The old program is executable by its owner, so publishedUpdateIsInstalled can check that the
    // replacement is executable too.
    QVERIFY(
        QFile::setPermissions(m_program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_fixture =
        std::make_unique<TShellFixture>(QStringLiteral("127.0.0.1:%1").arg(m_service.port()));
    // TWebFunc gets the path of the program copy, which it replaces on update and next to which it
    // looks for the .old file.
    m_web = std::make_unique<TWebFunc>(m_program);
}

void TstUpdate::cleanup()
{
    // The web object is destroyed before the fixture, the reverse of the order in which init
    // creates them.
    m_web.reset();
    m_fixture.reset();
}

void TstUpdate::checkUpdate()
{
    // The request reports version 1.0.3, older than every update published here. Only the reply's
    // text and status code reach CheckUpdateReplied, together with the fixture's sink.
    m_fixture->regCheck->checkupdate(
        QStringLiteral("1.0.3"),
        TReplyHandler([this](const QString &, const QString &, const QString &text, int code) {
            m_web->CheckUpdateReplied(text, code, m_fixture->sink);
        }));
}

void TstUpdate::fileNames()
{
    const QDateTime at(QDate(2014, 5, 6), QTime(10, 20, 30));
    // UpdateTargetName puts an underscore and the time, with dashes in place of colons, between
    // the base name and the suffix, or at the end when there is no suffix.
    QCOMPARE(UpdateTargetName(QStringLiteral("/opt/q/quelmor.exe"), at),
             QStringLiteral("/opt/q/quelmor_2014-05-06 10-20-30.exe"));
    QCOMPARE(UpdateTargetName(QStringLiteral("/opt/q/quelmor"), at),
             QStringLiteral("/opt/q/quelmor_2014-05-06 10-20-30"));
    // PreviousProgramName inserts .old before the suffix. A dot in a folder name is not taken for
    // a suffix, so quelmor under q.d only gains .old at the end.
    QCOMPARE(PreviousProgramName(QStringLiteral("/opt/q/quelmor.exe")),
             QStringLiteral("/opt/q/quelmor.old.exe"));
    QCOMPARE(PreviousProgramName(QStringLiteral("/opt/q.d/quelmor")),
             QStringLiteral("/opt/q.d/quelmor.old"));
}

void TstUpdate::publishedUpdateIsInstalled()
{
    ModalAnswers answers;
    QSignalSpy finished(m_web.get(), &TWebFunc::updateFinished);
    checkUpdate();
    QVERIFY(finished.wait(15000));
    // The signal's first argument is the outcome, true for a completed install.
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(answers.boxes().isEmpty()); // not asked: the service did not want it confirmed
    // The new bytes replace the program, the old bytes survive as quelmor.old, and no other file
    // is left in the folder.
    QCOMPARE(readAll(m_program), m_newProgram);
    QCOMPARE(readAll(m_folder.filePath(QStringLiteral("quelmor.old"))),
             QByteArrayLiteral("#!/bin/sh\necho old program\n"));
    QVERIFY(QFileInfo(m_program).isExecutable());
    QCOMPARE(folderFiles(),
             (QStringList{QStringLiteral("quelmor"), QStringLiteral("quelmor.old")}));
    // updateFinished is emitted once for this update.
    QCOMPARE(finished.size(), 1);
}

void TstUpdate::confirmedUpdateAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TstUpdate::confirmedUpdateAsksFirst()
{
    QFETCH(bool, yes);
    QTemporaryDir upload;
    QVERIFY(writeFile(upload.filePath(QStringLiteral("quelmor")), m_newProgram));
    // Each row publishes a newer version with --confirm, so the check must now ask before
    // installing.
    QCOMPARE(m_service.command({QStringLiteral("publish-update"),
                                upload.filePath(QStringLiteral("quelmor")), QStringLiteral("1.0.5"),
                                QStringLiteral("新的报表"), QStringLiteral("--confirm")}),
             0);
    ModalAnswers answers;
    // The answer is queued before the check, so the confirmation box returns it as soon as it
    // opens.
    answers.answerNext(yes ? QMessageBox::Yes : QMessageBox::No);
    QSignalSpy finished(m_web.get(), &TWebFunc::updateFinished);
    checkUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(answers.boxes().size(), 1, 15000);
    QCOMPARE(answers.boxes().first().caption, QStringLiteral("升级通知"));
    QCOMPARE(answers.boxes().first().text,
             QStringLiteral("升级新的版本：\r\n版本号：1.0.5\r\n更新内容：\r\n新的报表"));
    if (yes) {
        // After Yes, the progress toast is already showing before the update finishes.
        QCOMPARE(m_fixture->shell->pubFunc().toast()->text(),
                 QStringLiteral("正在升级中，请稍候....."));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(readAll(m_program), m_newProgram);
    } else {
        // After No, nothing is installed: no signal arrives within half a second and the folder
        // holds only the original program.
        QVERIFY(!finished.wait(500));
        QCOMPARE(folderFiles(), QStringList{QStringLiteral("quelmor")});
    }
}

void TstUpdate::wrongSha256IsRefused()
{
    QSignalSpy finished(m_web.get(), &TWebFunc::updateFinished);
    const QString address =
        QStringLiteral("http://127.0.0.1:%1/goods/update/").arg(m_service.port());
    // the right file under a digest it does not have
    m_fixture->regCheck->checkupdate(
        QStringLiteral("1.0.3"),
        TReplyHandler([&](const QString &, const QString &, const QString &text, int) {
            // The handler takes the download URL from the reply's data object and starts the
            // update itself, so CheckUpdateReplied and any confirmation are skipped.
            const QJsonObject data = QJsonDocument::fromJson(text.toUtf8())
                                         .object()
                                         .value(QStringLiteral("data"))
                                         .toObject();
            m_web->StartUpdate(data.value(QStringLiteral("url")).toString(),
                               QString(64, QLatin1Char('0')));
        }));
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.first().first().toBool(), false);
    // and a reply without a digest is never followed
    m_web->StartUpdate(address, QString());
    QCOMPARE(finished.size(), 2);
    // Neither refusal touched the folder or the program.
    QCOMPARE(folderFiles(), QStringList{QStringLiteral("quelmor")});
    QCOMPARE(readAll(m_program), QByteArrayLiteral("#!/bin/sh\necho old program\n"));
}

void TstUpdate::unreachableAddressChangesNothing()
{
    QSignalSpy finished(m_web.get(), &TWebFunc::updateFinished);
    // The digest matches the published bytes, so only the unreachable address can make this update
    // fail.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(m_newProgram, QCryptographicHash::Sha256).toHex());
    m_web->StartUpdate(QStringLiteral("http://127.0.0.1:9/goods/update/quelmor"), digest);
    QVERIFY(finished.wait(15000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(folderFiles(), QStringList{QStringLiteral("quelmor")});
}

void TstUpdate::previousProgramIsDeleted()
{
    QVERIFY(writeFile(m_folder.filePath(QStringLiteral("quelmor.old")), "old"));
    // DeletePreviousProgram removes the .old file next to the program path given to TWebFunc and
    // keeps the program itself.
    m_web->DeletePreviousProgram();
    QCOMPARE(folderFiles(), QStringList{QStringLiteral("quelmor")});
}

QTEST_MAIN(TstUpdate)
#include "tst_update.moc"
