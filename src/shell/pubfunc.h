#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class TDelayMsgForm;
#include <QWidget>

// The kinds of message box the program shows.
enum TMessageKind
{
    InfoMessage = 1,    // "提示", information icon
    WarningMessage = 2, // "警告", warning icon
};

// The common message object: owns the toast window and knows the main window, to which
// information and warning boxes are handed so that they open from its event queue.
class TPubFunc : public QObject
{
    Q_OBJECT

public:
    explicit TPubFunc(QObject *parent = nullptr);
    ~TPubFunc() override;

    // The one instance, or null before it is created and after it is gone.
    static TPubFunc *instance();

    // The window that shows information and warning boxes; null routes them directly.
    void setMainWindow(QWidget *window);
    QWidget *mainWindow() const { return m_mainWindow; }

    TDelayMsgForm *toast() const { return m_toast.get(); }

    // Opens the box of the kind with the text; any kind but 1 and 2 shows nothing.
    static void ShowMessageBox(const QString &text, int kind);
    // Hands the text to the window's copyDataMessage(kind, text), through its event queue.
    static void SendCopyData(QWidget *window, const QString &text, int kind);

private:
    QPointer<QWidget> m_mainWindow;
    std::unique_ptr<TDelayMsgForm> m_toast;
};

// Information box "提示"; through the main window when it exists.
void ShowInfo(const QString &text);
// Warning box "警告"; through the main window when it exists.
void ShowWarning(const QString &text);
// Yes/no question, opened directly; the caption "询问" when none is given. True only for Yes.
bool AskQuestion(const QString &text, const QString &caption = QString());
// Toast for 1.5 seconds; nothing when the toast window does not exist.
void ShowToast(const QString &text);
// Toast for the given number of seconds.
void ShowToastFor(const QString &text, double seconds);
