// Message boxes, toasts and the wait dialog.
#include "common/delayproc.h"
#include "shell/commform.h"
#include "shell/delaymsgform.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "shell/waitdlgform.h"
#include "support/modalanswers.h"
#include "support/testpictures.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// Each test builds its own TPubFunc, main window and ModalAnswers on the stack, so no registration
// or recorded box carries over to the next test. toastWithoutMessageObjectDoesNothing checks this
// by asserting that TPubFunc::instance() is null once those objects are gone.
class TstMessages : public QObject
{
    Q_OBJECT

private slots:
    void boxesWithoutMainWindowOpenDirectly_data();
    void boxesWithoutMainWindowOpenDirectly();
    void boxesGoThroughTheMainWindowQueue();
    void boxesAfterTheMainWindowIsGoneOpenDirectly();
    void otherKindsShowNothing();
    void askQuestion_data();
    void askQuestion();
    void toastWithoutMessageObjectDoesNothing();
    void toastFadesInShowsAndFadesOut();
    void secondToastRestartsWithItsTextAndTime();
    void clickHidesToast();
    void toastLooksAsDesignedAndTakesNoFocus();
    void waitDialogShowsTextCentred();

private:
    // Writes the toast and wait-dialog screenshots; a false result from save fails the test that
    // called it.
    TTestPictures m_pictures;
};

// Each row names the call to make, ShowWarning when warning is true and ShowInfo otherwise, with
// the caption and QMessageBox icon that its box must carry.
void TstMessages::boxesWithoutMainWindowOpenDirectly_data()
{
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    QTest::newRow("info") << false << QStringLiteral("提示") << int(QMessageBox::Information);
    QTest::newRow("warning") << true << QStringLiteral("警告") << int(QMessageBox::Warning);
}

void TstMessages::boxesWithoutMainWindowOpenDirectly()
{
    QFETCH(bool, warning);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    // ModalAnswers records each box opened while it lives, with the caption, text, icon, buttons,
    // modality and owner read below.
    ModalAnswers answers;
    warning ? ShowWarning(QStringLiteral("库存不足")) : ShowInfo(QStringLiteral("库存不足"));
    // no main window: the box opened before the call returned
    QCOMPARE(answers.boxes().size(), 1);
    const ShownBox box = answers.boxes().first();
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, QStringLiteral("库存不足"));
    QCOMPARE(int(box.icon), icon);
    // An information or warning box offers only OK and blocks the whole application rather than
    // one window.
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box.modality, Qt::ApplicationModal);
}

void TstMessages::boxesGoThroughTheMainWindowQueue()
{
    // Registering a main window changes ShowInfo and ShowWarning from opening a box at once to
    // posting it to that window.
    TPubFunc pubFunc;
    TCommForm mainWindow;
    pubFunc.setMainWindow(&mainWindow);
    ModalAnswers answers;

    ShowInfo(QStringLiteral("保存成功"));
    ShowWarning(QStringLiteral("无法连接服务器！"));
    QVERIFY(answers.boxes().isEmpty()); // queued to the main window
    // QTRY_COMPARE runs the event loop until both posted boxes have opened. They open in call
    // order, info first, and the main window owns each one.
    QTRY_COMPARE(answers.boxes().size(), 2);
    QCOMPARE(answers.boxes()[0].caption, QStringLiteral("提示"));
    QCOMPARE(answers.boxes()[0].owner, &mainWindow);
    QCOMPARE(answers.boxes()[1].caption, QStringLiteral("警告"));
    QCOMPARE(answers.boxes()[1].text, QStringLiteral("无法连接服务器！"));
}

void TstMessages::boxesAfterTheMainWindowIsGoneOpenDirectly()
{
    TPubFunc pubFunc;
    // The window is allocated on the heap so it can be deleted while the first box is still posted
    // to it.
    auto *mainWindow = new TCommForm;
    pubFunc.setMainWindow(mainWindow);
    ModalAnswers answers;
    ShowWarning(QStringLiteral("一")); // queued, then the window goes before it runs
    // Deleting the window drops the box posted to it. From then on ShowWarning opens boxes
    // directly again, which the next comparison shows without any event processing.
    delete mainWindow;
    ShowWarning(QStringLiteral("二"));
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("二")});
    // Running pending events shows that the first box was dropped rather than delayed, because the
    // recorded texts stay the same.
    QCoreApplication::processEvents();
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("二")});
}

void TstMessages::otherKindsShowNothing()
{
    ModalAnswers answers;
    // ShowMessageBox with kinds 0 and 3, and copyDataMessage with kind 7, must open no box. Only
    // kind 1 of copyDataMessage turns its text into a box.
    TPubFunc::ShowMessageBox(QStringLiteral("x"), 0);
    TPubFunc::ShowMessageBox(QStringLiteral("x"), 3);
    TCommForm form;
    form.copyDataMessage(7, QStringLiteral("x"));
    QVERIFY(answers.boxes().isEmpty());
    form.copyDataMessage(1, QStringLiteral("外部消息"));
    QCOMPARE(answers.texts(), QStringList{QStringLiteral("外部消息")});
}

void TstMessages::askQuestion_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("answer"); // 0: the box is closed
    QTest::addColumn<QString>("shownCaption");
    QTest::addColumn<bool>("result");
    // An empty caption is replaced by the default question caption, while a caption that is given
    // is shown unchanged.
    QTest::newRow("empty caption, yes")
        << QString() << int(QMessageBox::Yes) << QStringLiteral("询问") << true;
    QTest::newRow("empty caption, no")
        << QString() << int(QMessageBox::No) << QStringLiteral("询问") << false;
    // A box that ends without Yes gives false, the same as answering No.
    QTest::newRow("closed") << QString() << 0 << QStringLiteral("询问") << false;
    QTest::newRow("own caption") << QStringLiteral("升级通知") << int(QMessageBox::Yes)
                                 << QStringLiteral("升级通知") << true;
}

void TstMessages::askQuestion()
{
    QFETCH(QString, caption);
    QFETCH(int, answer);
    QFETCH(QString, shownCaption);
    QFETCH(bool, result);
    TPubFunc pubFunc;
    TCommForm mainWindow;
    pubFunc.setMainWindow(&mainWindow);
    ModalAnswers answers;
    // answerNext queues the button that the next recorded box returns. Without it the box ends
    // with no button pressed.
    if (answer != 0)
        answers.answerNext(QMessageBox::StandardButton(answer));
    QCOMPARE(AskQuestion(QStringLiteral("确定删除吗？"), caption), result);
    // a question opens directly, even with a main window
    QCOMPARE(answers.boxes().size(), 1);
    QCOMPARE(answers.boxes()[0].caption, shownCaption);
    QCOMPARE(answers.boxes()[0].icon, QMessageBox::Question);
    // In every row the box has the Question icon and exactly the Yes and No buttons, whatever the
    // caption.
    QCOMPARE(answers.boxes()[0].buttons, QMessageBox::Yes | QMessageBox::No);
}

void TstMessages::toastWithoutMessageObjectDoesNothing()
{
    // With no TPubFunc alive, both toast calls must return without showing anything or crashing.
    // The test has no other check.
    QVERIFY(!TPubFunc::instance());
    ShowToast(QStringLiteral("无窗口"));
    ShowToastFor(QStringLiteral("无窗口"), 2);
}

void TstMessages::toastFadesInShowsAndFadesOut()
{
    TPubFunc pubFunc;
    TDelayMsgForm *toast = pubFunc.toast();
    // The duration is given in seconds and may be fractional, so 0.5 becomes the 500 ms hide
    // interval. The toast is already visible and fading in from alpha 160 before the call returns.
    ShowToastFor(QStringLiteral("已提交, 谢谢!"), 0.5);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->text(), QStringLiteral("已提交, 谢谢!"));
    QCOMPARE(toast->state(), TDelayMsgForm::FadingIn);
    QCOMPARE(toast->alpha(), 160);
    QCOMPARE(toast->hideIntervalMs(), 500);
    // The states run in this order: FadingIn, Shown, FadingOut, Hidden. Each state is reached
    // while the QTRY macros run the event loop.
    QTRY_COMPARE(toast->state(), TDelayMsgForm::Shown);
    QCOMPARE(toast->alpha(), 250); // 160 + 6 × 15, the first step at or above 240
    // Window opacity follows alpha on a 0 to 255 scale: 250 / 255 is about 0.980, and 0.980 × 255
    // rounds back to 250.
    QCOMPARE(qRound(toast->windowOpacity() * 255), 250);
    QTRY_COMPARE(toast->state(), TDelayMsgForm::FadingOut);
    QTRY_VERIFY(!toast->isVisible());
    QCOMPARE(toast->state(), TDelayMsgForm::Hidden);
    // By the time the toast is hidden, its alpha has dropped below 16.
    QVERIFY(toast->alpha() < 16);
}

void TstMessages::secondToastRestartsWithItsTextAndTime()
{
    TPubFunc pubFunc;
    TDelayMsgForm *toast = pubFunc.toast();
    // ShowToast without a duration uses 1.5 seconds, which gives 1500 ms.
    ShowToast(QStringLiteral("登录成功!"));
    QCOMPARE(toast->hideIntervalMs(), 1500);
    QTRY_COMPARE(toast->state(), TDelayMsgForm::Shown);
    // A new toast shown while one is up is not queued. It replaces the text, takes the new
    // 5-second interval, fades in again from alpha 160 and restarts the hide timer.
    ShowToastFor(QStringLiteral("升级成功，软件将自动重启。"), 5);
    QCOMPARE(toast->text(), QStringLiteral("升级成功，软件将自动重启。"));
    QCOMPARE(toast->hideIntervalMs(), 5000);
    QCOMPARE(toast->state(), TDelayMsgForm::FadingIn);
    QCOMPARE(toast->alpha(), 160);
    QVERIFY(toast->hideTimerActive());
}

void TstMessages::clickHidesToast()
{
    TPubFunc pubFunc;
    TDelayMsgForm *toast = pubFunc.toast();
    // Sixty seconds keeps the hide timer far from firing, so the fade-out seen after the click can
    // come only from the click.
    ShowToastFor(QStringLiteral("正在升级中，请稍候....."), 60);
    QTRY_COMPARE(toast->state(), TDelayMsgForm::Shown);
    // A click on the message label starts the fade-out at once and stops the hide timer.
    QTest::mouseClick(toast->findChild<QLabel *>(QStringLiteral("lbMsg")), Qt::LeftButton);
    QCOMPARE(toast->state(), TDelayMsgForm::FadingOut);
    QVERIFY(!toast->hideTimerActive());
    QTRY_VERIFY(!toast->isVisible());
}

void TstMessages::toastLooksAsDesignedAndTakesNoFocus()
{
    TPubFunc pubFunc;
    // A plain QWidget with a focused line edit is made active first, so the test can check that
    // the toast leaves both focus and activation where they were.
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 900, 600);
    auto *edit = new QLineEdit(&mainWindow);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    edit->setFocus();
    QCOMPARE(QApplication::focusWidget(), edit);
    pubFunc.setMainWindow(&mainWindow);

    TDelayMsgForm *toast = pubFunc.toast();
    ShowToastFor(QStringLiteral("升级成功，软件将自动重启。"), 60);
    QTRY_COMPARE(toast->state(), TDelayMsgForm::Shown);
    QCOMPARE(toast->size(), QSize(400, 100));
    // The toast is centred on the frame geometry of the registered main window, which includes the
    // window decorations.
    QCOMPARE(toast->geometry().center(), mainWindow.frameGeometry().center());
    QVERIFY(toast->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(toast->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(toast->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(QApplication::focusWidget(), edit);
    QCOMPARE(QApplication::activeWindow(), &mainWindow);
    // rounded: the corners are cut away, the middle of each edge is not
    QVERIFY(!toast->mask().contains(QPoint(0, 0)));
    QVERIFY(!toast->mask().contains(QPoint(399, 99)));
    QVERIFY(toast->mask().contains(QPoint(200, 0)));
    QVERIFY(toast->mask().contains(QPoint(0, 50)));

    auto *panel = toast->findChild<QWidget *>(QStringLiteral("panelMsg"));
    // The colours are read from the palettes of the children named panelMsg and lbMsg. Renaming
    // either child makes findChild return null here.
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(171, 215, 203));
    auto *label = toast->findChild<QLabel *>(QStringLiteral("lbMsg"));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(24, 81, 51));
    QVERIFY(label->font().bold());
    QCOMPARE(label->font().pointSize(), 12);
    // QFontInfo reports the family actually resolved on this system. It must cover Simplified
    // Chinese for the message to render, and the family name is printed if it does not.
    const QString family = QFontInfo(label->font()).family();
    QVERIFY2(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese),
             qPrintable(family));
    QVERIFY(m_pictures.save(toast, QStringLiteral("toast.png")));
}

void TstMessages::waitDialogShowsTextCentred()
{
    // TShellObjects takes the delay-procedure manager and hands out the wait dialog by reference.
    // Before ShowWait is ever called, the dialog already holds a default text.
    TDelayProcManager delayProcs;
    TShellObjects shell(delayProcs);
    TWaitDlgForm &wait = shell.waitDlg();
    QCOMPARE(wait.text(), QStringLiteral("正在操作，请稍候..."));
    QWidget mainWindow;
    mainWindow.setGeometry(50, 60, 900, 600);
    mainWindow.show();
    wait.ShowWait(QStringLiteral("正在登录中..."), &mainWindow);
    QVERIFY(wait.isVisible());
    QCOMPARE(wait.text(), QStringLiteral("正在登录中..."));
    // Either axis may be one pixel off, which allows for rounding when the dialog and the window
    // frame differ in size by an odd number of pixels.
    QVERIFY(qAbs(wait.geometry().center().x() - mainWindow.frameGeometry().center().x()) <= 1);
    QVERIFY(qAbs(wait.geometry().center().y() - mainWindow.frameGeometry().center().y()) <= 1);
    QVERIFY(m_pictures.save(&wait, QStringLiteral("wait.png")));
    // HideWait hides the dialog before it returns.
    wait.HideWait();
    QVERIFY(!wait.isVisible());
}

// QTEST_MAIN builds the QApplication that these widget tests need. The moc include supplies the
// meta-object code for the Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TstMessages)
#include "tst_messages.moc"
