/*
 * Drives TLinuxServices' open and save dialogs through a real QFileDialog. Each test arms
 * WhenDialogShows before the blocking OpenDialog or SaveDialog call; the poll timer fires inside
 * the dialog's own event loop, and the check records the dialog's title, folder, filters,
 * selection or options before accepting or rejecting it. Afterwards the test compares those
 * records with the call's result and fileName. init recreates an empty bill.fr3 in one temporary
 * folder before every test.
 */
#include "platform/linuxservices.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

// Runs check on the file dialog as soon as it is shown; check then closes it. A dialog that
// is still open a while later is cancelled, so that a fault fails the test instead of hanging.
static void WhenDialogShows(std::function<void(QFileDialog *)> check)
{
    // Unparented; it keeps polling every 10 ms and deletes itself once it has found the dialog.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        // The dialog call blocks, so this runs from the dialog's own event loop once it is the
        // active modal widget.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        check(dialog);
        // Parented to the dialog, so the fallback timer is destroyed with it once check has closed
        // it.
        QTimer::singleShot(3000, dialog, [dialog] {
            QWARN("the dialog did not close");
            dialog->reject();
        });
    });
    poll->start(10);
}

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void openReportPreselectsExistingFile();
    void openWithoutFileStartsInInitialFolder();
    void cancelLeavesFileName();
    void saveAsksBeforeOverwriting();
    void saveAddsDefaultExtension();
    void datesShowInChinese();

private:
    // Created once for the object; init runs before each test and recreates the file inside it.
    QTemporaryDir m_dir;
    QString m_existing;
};

void TestFileDialogs::init()
{
    QVERIFY(m_dir.isValid());
    m_existing = m_dir.filePath(QStringLiteral("bill.fr3"));
    QFile file(m_existing);
    // Opening for writing creates the file empty; it is closed when file goes out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestFileDialogs::openReportPreselectsExistingFile()
{
    TLinuxServices os;
    QString title, folder;
    QStringList filters, selected;
    WhenDialogShows([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        selected = dialog->selectedFiles();
        // A failing QCOMPARE returns from the lambda before accept, leaving the dialog to the
        // fallback in WhenDialogShows.
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("fr3"));
        static_cast<QDialog *>(dialog)->accept(); // like the OK button
    });
    QString fileName = m_existing;
    // fileName is both the starting file and the result; with nullptr as parent the dialog is
    // still found as the active modal widget.
    QVERIFY(os.OpenDialog(QStringLiteral("Report"), fileName, nullptr, QStringLiteral("打开报表")));
    QCOMPARE(title, QStringLiteral("打开报表"));
    // An existing file opens the dialog in its own folder with that file selected.
    QCOMPARE(folder, m_dir.path());
    QCOMPARE(filters,
             QStringList({QStringLiteral("报表文件 (*.fr3)"), QStringLiteral("所有文件 (*.*)")}));
    QCOMPARE(selected, QStringList{m_existing});
    QCOMPARE(fileName, m_existing);
}

void TestFileDialogs::openWithoutFileStartsInInitialFolder()
{
    TLinuxServices os;
    QString folder;
    WhenDialogShows([&](QFileDialog *dialog) {
        // A separator is appended because InitialFolder returns a path ending in one.
        folder = dialog->directory().absolutePath() + u'/';
        dialog->reject();
    });
    QString fileName = m_dir.filePath(QStringLiteral("missing.fr3"));
    // The file does not exist, so the dialog starts in InitialFolder; rejecting makes OpenDialog
    // return false.
    QVERIFY(!os.OpenDialog(QStringLiteral("REPORT"), fileName, nullptr, QString()));
    QCOMPARE(folder, os.InitialFolder());
}

void TestFileDialogs::cancelLeavesFileName()
{
    TLinuxServices os;
    WhenDialogShows([](QFileDialog *dialog) { dialog->reject(); });
    QString fileName = m_existing;
    QVERIFY(!os.SaveDialog(QStringLiteral("XLS"), fileName, nullptr, QString()));
    QCOMPARE(fileName, m_existing);
}

void TestFileDialogs::saveAsksBeforeOverwriting()
{
    TLinuxServices os;
    bool confirms = false;
    QStringList selected;
    WhenDialogShows([&](QFileDialog *dialog) {
        confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        selected = dialog->selectedFiles();
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        dialog->reject();
    });
    QString fileName = m_existing;
    // The result is ignored; only the dialog's setup is checked.
    os.SaveDialog(QStringLiteral("report"), fileName, nullptr, QString());
    QVERIFY(confirms);
    QCOMPARE(selected, QStringList{m_existing});
}

void TestFileDialogs::saveAddsDefaultExtension()
{
    TLinuxServices os;
    QStringList filters;
    WhenDialogShows([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        // typed by the user, without an extension
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // An absolute path with no extension; Return accepts it and the xls default suffix turns
        // it into goods.xls.
        edit->setText(m_dir.filePath(QStringLiteral("goods")));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QString fileName;
    QVERIFY(os.SaveDialog(QStringLiteral("xls"), fileName, nullptr, QString()));
    QCOMPARE(filters, QStringList{QStringLiteral("EXCEL (*.xls *.xlsx)")});
    QCOMPARE(fileName, m_dir.filePath(QStringLiteral("goods.xls")));
}

void TestFileDialogs::datesShowInChinese()
{
    TLinuxServices os;
    QString shown;
    WhenDialogShows([&](QFileDialog *dialog) {
        // the dates of the file list, whatever the machine's locale: "2026/12/13 16:30"
        QAbstractProxyModel *proxy = dialog->proxyModel();
        // Column 3 of the file system model is the modification date; if either model is missing,
        // shown stays empty and the comparison fails.
        auto *files = dialog->findChild<QFileSystemModel *>();
        if (proxy && files) {
            const QModelIndex file = proxy->mapFromSource(files->index(m_existing));
            shown = proxy->index(file.row(), 3, file.parent()).data().toString();
        }
        dialog->reject();
    });
    QString fileName = m_existing;
    QVERIFY(!os.OpenDialog(QStringLiteral("Report"), fileName, nullptr, QString()));
    const QString expected =
        QLocale(QLocale::Chinese, QLocale::China)
            .toString(QFileInfo(m_existing).lastModified(), QLocale::ShortFormat);
    QCOMPARE(shown, expected);
    // Guards against a short format that spells out month names in Latin letters.
    QVERIFY(!shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));
}

QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
