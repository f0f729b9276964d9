/*
 * Event filter that moves m_window when the left button is pressed on a watched widget. It first
 * asks the window system to move the window. If that is refused, it follows mouse moves from the
 * press until release. Maximized windows are left alone.
 */
#include "shell/windowdragger.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

TWindowDragger::TWindowDragger(QWidget *window) : QObject(window), m_window(window) {}

void TWindowDragger::watch(QWidget *widget)
{
    widget->installEventFilter(this);
}

bool TWindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || m_window->isMaximized())
            break;
        QWindow *handle = m_window->windowHandle();
        // Once the system move has started, the window system tracks the mouse, so m_following
        // stays false.
        if (handle && handle->startSystemMove())
            return true;
        m_following = true;
        // Keeps the cursor at the same spot on the window during moves.
        m_offset = mouse->globalPosition().toPoint() - m_window->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (m_following) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_window->move(mouse->globalPosition().toPoint() - m_offset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_following) {
            m_following = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
