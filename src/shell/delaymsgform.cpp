/*
 * Runs the toast on two timers. ShowMessage centres it, shows it at alpha 160 and starts both
 * timers. The fade timer raises the alpha every 30 ms up to full. The single-shot hide timer calls
 * startFadeOut, after which the same fade timer lowers the alpha until the toast hides. m_state
 * tells fadeTick which way to go, and a click or closing cuts the sequence short.
 */
#include "shell/delaymsgform.h"

#include "common/delayproc.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

TDelayMsgForm::TDelayMsgForm(QWidget *parent)
    // a tool-tip window: the kind every platform shows without activating it
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_panel(new QWidget(this)), m_label(new QLabel(m_panel))
{
    setObjectName(QStringLiteral("DelayMsgForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(400, 100);

    m_panel->setObjectName(QStringLiteral("panelMsg"));
    // Fills the fixed 400 × 100 window; ShowMessage sets it again before each show.
    m_panel->setGeometry(rect());
    m_panel->setAutoFillBackground(true);
    QPalette panelPalette = m_panel->palette();
    panelPalette.setColor(QPalette::Window, QColor(171, 215, 203));
    m_panel->setPalette(panelPalette);

    m_label->setObjectName(QStringLiteral("lbMsg"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QFont font(QStringLiteral("宋体"), 12);
    font.setBold(true);
    m_label->setFont(font);
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(24, 81, 51));
    m_label->setPalette(labelPalette);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(m_label);

    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &TDelayMsgForm::startFadeOut);
    m_fadeTimer.setInterval(FadeTickMs);
    connect(&m_fadeTimer, &QTimer::timeout, this, &TDelayMsgForm::fadeTick);
}

QString TDelayMsgForm::text() const
{
    return m_label->text();
}

void TDelayMsgForm::ShowMessage(const QString &text, double seconds, QWidget *centreOn)
{
    const QRect area = centreOn ? centreOn->window()->frameGeometry()
                                : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    m_label->setText(text);
    m_panel->setGeometry(rect());

    // The hide timer starts together with the fade-in, so the fade-in counts toward the shown
    // time.
    m_hideTimer.start(TDelayProcManager::toMilliseconds(seconds));
    setAlpha(StartAlpha);
    m_state = FadingIn;
    m_fadeTimer.start();
    show();
}

void TDelayMsgForm::startFadeOut()
{
    m_hideTimer.stop();
    if (m_state == Hidden)
        return;
    m_state = FadingOut;
    m_fadeTimer.start();
}

void TDelayMsgForm::fadeTick()
{
    if (m_state == FadingIn) {
        // From 160 in steps of 15 the alpha goes 175, 190, ... 250 and passes 240 on the sixth
        // tick, about 180 ms later; it is capped at 255.
        setAlpha(qMin(m_alpha + AlphaStep, 255));
        if (m_alpha >= FullAlpha) {
            m_fadeTimer.stop();
            m_state = Shown;
        }
    } else if (m_state == FadingOut) {
        // Fading from 250 takes sixteen steps of 15, down to 10, before the toast hides, about
        // half a second.
        if (m_alpha >= 16)
            setAlpha(m_alpha - AlphaStep);
        if (m_alpha < 16) {
            m_fadeTimer.stop();
            m_state = Hidden;
            hide();
        }
    } else {
        // Shown and Hidden need no ticks, so the timer is stopped.
        m_fadeTimer.stop();
    }
}

void TDelayMsgForm::setAlpha(int alpha)
{
    m_alpha = alpha;
    setWindowOpacity(alpha / 255.0);
}

void TDelayMsgForm::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    startFadeOut();
}

void TDelayMsgForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // a rounded rectangle with a corner ellipse of 25 × 25
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12.5, 12.5);
    // The mask cuts the window to the rounded shape, so the corners are neither drawn nor
    // clickable.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TDelayMsgForm::closeEvent(QCloseEvent *event)
{
    // Stopping both timers keeps a pending fade or hide from running on a closed toast.
    m_fadeTimer.stop();
    m_hideTimer.stop();
    m_state = Hidden;
    QWidget::closeEvent(event);
}
