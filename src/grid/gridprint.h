#pragma once

#include "grid/exportdata.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QString>

class QPagedPaintDevice;
class QPainter;
class QWidget;
class TDataGrid;

// A grid printed as a list: on every page the title centred in the page header, in the
// page's font at size 15, then the column titles and as many rows as fit; the footer row
// after the last row; "第n页 共m页" at the foot of each page. Columns keep their screen
// widths; a table wider than the page is drawn smaller as a whole (text and all), so that
// no value is cut short. The preview turns the page to landscape for such a table.
//
//   ShowGridPrintPreview(*DBGridEh1, u"商品列表"_s);          // the list's print action
//   RenderGridPdf(grid, title, file);                         // the same pages, for tests
class TGridPages
{
public:
    TGridPages(TGridExportData data, const QFont &pageFont);

    // Lays the rows out on pages of the device's size and paints them all; false when the
    // device cannot be painted on (a PDF file that cannot be created, a printer error).
    bool print(QPagedPaintDevice &device) const;
    // The same pages as pictures at the given resolution.
    QList<QImage> images(int dpi) const;

    const TGridExportData &data() const { return m_data; }
    // The width of the table at its screen size, in millimetres.
    double naturalWidthMm() const;

private:
    struct TLayout;
    TLayout layout(const QPainter &painter, const QRectF &page) const;
    void paintPage(QPainter &painter, const TLayout &layout, int page) const;

    TGridExportData m_data;
    QFont m_font;
};

// The toolkit's print preview of the grid's rows (all rows, or the chosen ones as for an
// export), run through RunModal. The page's font is the grid's.
void ShowGridPrintPreview(const TDataGrid &grid, const QString &title);

// Writes the pages the preview shows to a PDF file; false with the reason on failure.
bool RenderGridPdf(const TDataGrid &grid, const QString &title, const QString &fileName,
                   QString *error = nullptr);
