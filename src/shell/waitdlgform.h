#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>

class QLabel;
class QPushButton;

// The wait dialog: a small modeless window with one text line, shown while a page's request
// to the service is outstanding. It belongs to the page that waits: it stands over that page
// and only while the page is in view (another tab shown hides it; several pages may wait at
// once). After a few seconds it offers 取消 (Escape does the same), which ends that page's
// wait through the page's own cancel.
class TWaitDlgForm : public QFrame
{
    Q_OBJECT

public:
    static constexpr int CancelAfterMs = 3000;

    explicit TWaitDlgForm(QWidget *parent = nullptr);

    // Sets the page's wait text and shows the dialog over the page (the screen when null).
    // onCancel runs when the person cancels this wait; a page already waiting keeps the
    // time its wait began.
    void ShowWait(const QString &text, QWidget *page = nullptr,
                  std::function<void()> onCancel = {});
    // Ends the page's wait (null: every wait).
    void HideWait(QWidget *page = nullptr);

    QString text() const;
    QPushButton *cancelButton() const { return m_cancel; }
    // The page whose wait is shown, or null.
    QWidget *shownPage() const;
    void setCancelDelay(int milliseconds) { m_cancelDelay = milliseconds; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct TWait
    {
        QPointer<QWidget> page;
        bool hasPage = false;
        QString text;
        std::function<void()> onCancel;
        QElapsedTimer since;
    };

    // Shows the wait of the page in view, or hides the dialog when none is.
    void present();
    void cancelShown();
    qsizetype shownWait() const;

    QLabel *m_label;
    QPushButton *m_cancel;
    QList<TWait> m_waits;
    QTimer m_cancelTimer;
    int m_cancelDelay = CancelAfterMs;
};
