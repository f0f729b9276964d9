#pragma once

#include <QWidget>

class TDataGrid;

// The footer row of a TDataGrid: one cell under every shown column, aligned with the
// column titles and following the horizontal scroll. The grid places it between its rows
// and its horizontal scroll bar; the texts come from TDataGrid::footerDisplay().
class TGridFooter : public QWidget
{
    Q_OBJECT

public:
    explicit TGridFooter(TDataGrid *grid);

    int preferredHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TDataGrid *m_grid;
};
