#include "shell/linklabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    restyle();
}

void TLinkLabel::setNormalColor(const QColor &color)
{
    m_normal = color;
    restyle();
}

void TLinkLabel::setHovered(bool hovered)
{
    m_hovered = hovered;
    restyle();
}

void TLinkLabel::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    setHovered(true);
}

void TLinkLabel::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    setHovered(false);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

void TLinkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        restyle();
}

void TLinkLabel::restyle()
{
    QFont look = font();
    const bool hot = m_hovered && isEnabled();
    look.setBold(hot);
    look.setUnderline(hot);
    setFont(look);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, hot ? QColor(Purple) : m_normal);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    setPalette(palette);
}
