#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Moves a window while the left button is held on one of the widgets it watches: through the
// window system's own move where it has one, by following the mouse otherwise.
class TWindowDragger : public QObject
{
    Q_OBJECT

public:
    explicit TWindowDragger(QWidget *window);
    // Watches the widget: pressing on it (not on a child that takes the click) starts a move.
    void watch(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_following = false;
    QPoint m_offset;
};
