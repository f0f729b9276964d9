#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

// The toast: a borderless, always-on-top, rounded window that fades in, shows a text for a
// number of seconds and fades out, without ever taking the focus. A click hides it at once.
class TDelayMsgForm : public QWidget
{
    Q_OBJECT

public:
    enum State
    {
        Hidden,
        FadingIn,
        Shown,
        FadingOut
    };

    static constexpr int StartAlpha = 160;
    static constexpr int FullAlpha = 240;
    static constexpr int AlphaStep = 15;
    static constexpr int FadeTickMs = 30;

    explicit TDelayMsgForm(QWidget *parent = nullptr);

    // Centres the toast on the window (the screen when null), shows the text and starts the
    // fade-in; a toast already shown starts again with the new text and time.
    void ShowMessage(const QString &text, double seconds, QWidget *centreOn = nullptr);

    QString text() const;
    State state() const { return m_state; }
    int alpha() const { return m_alpha; }
    int hideIntervalMs() const { return m_hideTimer.interval(); }
    bool hideTimerActive() const { return m_hideTimer.isActive(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void startFadeOut();
    void fadeTick();
    void setAlpha(int alpha);

    QWidget *m_panel;
    QLabel *m_label;
    QTimer m_hideTimer;
    QTimer m_fadeTimer;
    State m_state = Hidden;
    int m_alpha = StartAlpha;
};
