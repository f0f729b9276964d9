#pragma once

#include <QToolBar>
#include <memory>

class QStyle;

// The tool bar of a page: its text buttons sit close together (a few pixels around each
// caption instead of the platform's wide padding) and the bar keeps only a thin margin, so
// that a list's whole row of commands and its search box fit a page of the main window at
// its normal size.
class TPageToolBar : public QToolBar
{
    Q_OBJECT

public:
    // Pixels left and right of a button's caption.
    static constexpr int ButtonPadding = 3;

    explicit TPageToolBar(QWidget *parent = nullptr);
    ~TPageToolBar() override;

protected:
    void actionEvent(QActionEvent *event) override;

private:
    std::unique_ptr<QStyle> m_style;
};
