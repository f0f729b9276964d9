/*
 * Paints the grid's footer row: a top border, a divider after the row header when one shows, then
 * a right divider and the footer text for each shown column. Every cell is placed from the
 * horizontal header's viewport positions, so the cells follow moved, resized and horizontally
 * scrolled columns.
 */
#include "grid/gridfooter.h"

#include "grid/datagrid.h"
#include "grid/gridmodel.h"

#include <QHeaderView>
#include <QPainter>

TGridFooter::TGridFooter(TDataGrid *grid) : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("gridFooter"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

int TGridFooter::preferredHeight() const
{
    return m_grid->verticalHeader()->defaultSectionSize() + 2;
}

void TGridFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QHeaderView *columns = m_grid->horizontalHeader();
    const QHeaderView *rows = m_grid->verticalHeader();
    // Without a visible row header the columns start at x 0.
    const int left = rows->isVisible() ? rows->width() : 0;
    const QColor line = palette().color(QPalette::Mid);
    painter.setPen(line);
    painter.drawLine(0, 0, width(), 0);
    if (left > 0)
        painter.drawLine(left - 1, 0, left - 1, height());

    // The clip keeps a cell scrolled partly left of the first column from painting over the
    // row-header strip.
    painter.setClipRect(left, 0, width() - left, height());
    const TGridModel *model = m_grid->gridModel();
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int column = columns->logicalIndex(visual);
        if (columns->isSectionHidden(column))
            continue;
        // The viewport position goes negative when scrolled. With a 30-pixel row header and a
        // column scrolled to -50, x is -20 and the clip hides its left part.
        const int x = left + columns->sectionViewportPosition(column);
        const int w = columns->sectionSize(column);
        if (x + w < left || x > width())
            continue;
        const QRect cell(x, 1, w, height() - 1);
        painter.setPen(line);
        painter.drawLine(cell.right(), 0, cell.right(), height());
        const QString text = m_grid->footerDisplay(column);
        if (text.isEmpty())
            continue;
        painter.setPen(palette().color(QPalette::ButtonText));
        // Footer texts take the model's column alignment, so totals of number columns sit right,
        // under the right-aligned cells.
        painter.drawText(cell.adjusted(3, 0, -4, 0), int(model->alignment(column)), text);
    }
}
