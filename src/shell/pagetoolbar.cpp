#include "shell/pagetoolbar.h"

#include <QActionEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolButton>
#include <algorithm>

namespace {

// The platform style with a narrow padding around text-only tool buttons and a thin bar frame.
class TPageToolBarStyle : public QProxyStyle
{
public:
    TPageToolBarStyle() : QProxyStyle(nullptr) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_ToolBarFrameWidth || metric == PM_ToolBarItemMargin)
            return 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override
    {
        const QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
        if (type != CT_ToolButton || !button || button->toolButtonStyle != Qt::ToolButtonTextOnly ||
            !button->icon.isNull() || (button->features & QStyleOptionToolButton::HasMenu))
            return size;
        // the contents a tool button asks for are its caption and a space on either side
        const int caption = contents.width() - 2 * option->fontMetrics.horizontalAdvance(u' ');
        return {std::min(size.width(), caption + 2 * TPageToolBar::ButtonPadding), size.height()};
    }
};

} // namespace

TPageToolBar::TPageToolBar(QWidget *parent)
    : QToolBar(parent), m_style(std::make_unique<TPageToolBarStyle>())
{
    setStyle(m_style.get());
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setMovable(false);
    setFloatable(false);
}

TPageToolBar::~TPageToolBar()
{
    // the buttons outlive this body; they go back to the program's style before it goes
    for (QWidget *child : findChildren<QWidget *>())
        if (child->style() == m_style.get())
            child->setStyle(nullptr);
    setStyle(nullptr);
}

void TPageToolBar::actionEvent(QActionEvent *event)
{
    QToolBar::actionEvent(event);
    // the bar makes a button for each action; the style of the bar is not passed on to it
    if (event->type() == QEvent::ActionAdded)
        if (auto *button = qobject_cast<QToolButton *>(widgetForAction(event->action())))
            button->setStyle(m_style.get());
}
