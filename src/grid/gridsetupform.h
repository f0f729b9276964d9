#pragma once

#include "common/memtable.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QToolButton;
class TDataGrid;

// "列自定义": a small borderless window inside a page that lists the columns of one of its
// grids with a "显示" check box each; ticking or clearing it shows or hides the column at
// once. It lists the columns in the grid's current order. Dragging its title bar or its
// table moves it; closing it ends it (the visibility stays with the grid and reaches
// grid.ini with the page's layout save).
class TGridSetupForm : public QFrame
{
    Q_OBJECT

public:
    TGridSetupForm(TDataGrid &target, QWidget *page);

    TMemTable &columns() { return m_columns; }
    TDataGrid *table() const { return m_table; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    void columnStored();

    QPointer<TDataGrid> m_target;
    TMemTable m_columns;
    TDataGrid *m_table = nullptr;
    QLabel *m_caption = nullptr;
    QToolButton *m_close = nullptr;
    QPoint m_grab; // where the mouse took the window, in window coordinates
    bool m_dragging = false;
    QPoint m_pressed; // global position of the press, to tell a drag from a click
};

// Opens a new column setup window for the grid inside the page, 150 pixels from its left
// and 50 from its top, and returns it (the page owns it).
TGridSetupForm *ShowGridSetup(QWidget *page, TDataGrid &grid);
