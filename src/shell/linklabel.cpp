/*
 * Draws a label that acts as a link. Hover makes it bold, underlined and recoloured, and a
 * left-button release inside it emits clicked. When elided, it paints the text cut to its width
 * and shows the full text in a tool tip. restyle rebuilds the font and palette from the hover,
 * enabled and normal-colour state.
 */
#include "shell/linklabel.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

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

void TLinkLabel::setElided(bool elided)
{
    m_elided = elided;
    // Elision changes minimumSizeHint, so the layout is told to ask again.
    updateGeometry();
    update();
}

QString TLinkLabel::shownText() const
{
    if (!m_elided)
        return text();
    // The room is the contents width less the label's margin on both sides; text wider than that
    // ends in an ellipsis.
    const int room = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

QSize TLinkLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (m_elided) {
        // room for a first character and "…"; the layout gives the label what is free
        const QFontMetrics metrics = fontMetrics();
        // The frame and contents margins (the widget's width less its contents width), plus the
        // margin on both sides.
        const int frame = width() - contentsRect().width() + 2 * margin();
        // min keeps the hint from ever growing beyond QLabel's own.
        hint.setWidth(std::min(hint.width(), frame + metrics.horizontalAdvance(text().left(1)) +
                                                 metrics.horizontalAdvance(QChar(0x2026))));
    }
    return hint;
}

void TLinkLabel::paintEvent(QPaintEvent *event)
{
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shownText(), foregroundRole());
}

bool TLinkLabel::event(QEvent *event)
{
    // a cut text shows whole in the tool tip, unless the label has a tip of its own
    if (event->type() == QEvent::ToolTip && m_elided && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // The tip shows only when the text is actually cut.
        if (shownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Handled here, so QLabel's own tip handling does not run.
        return true;
    }
    return QLabel::event(event);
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
    // Counts as a click only when released over the label, so pressing and then dragging off
    // cancels it.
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
    // A disabled label never looks hovered.
    const bool hot = m_hovered && isEnabled();
    look.setBold(hot);
    look.setUnderline(hot);
    setFont(look);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, hot ? QColor(Purple) : m_normal);
    // Disabled text is always grey, whatever the normal colour.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    setPalette(palette);
}
