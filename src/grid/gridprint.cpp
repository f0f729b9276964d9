/*
 * Lays out and paints a grid's export data as paged tables: the title, column titles, row texts,
 * footer, column widths and numeric flags. layout measures the fonts on the painter's device,
 * converts screen widths into device units and works out a shrink scale and the rows per page.
 * paintPage then draws one page from that layout. print and images each call layout once and
 * paintPage for each page. ShowGridPrintPreview and RenderGridPdf build the pages from a grid for
 * a printer or a PDF writer.
 */
#include "grid/gridprint.h"

#include "grid/datagrid.h"
#include "platform/modal.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double MarginMm = 15;
constexpr int TitlePointSize = 15;
// Screen column widths are read as pixels at 96 per inch.
constexpr double ScreenDpi = 96;

// Where things go on a page, in device units.
QRectF printableArea(const QRectF &page, double dpi)
{
    // Fifteen millimetres in device units, cut from every side: at 300 dpi about 177 units.
    const double margin = MarginMm / 25.4 * dpi;
    return page.adjusted(margin, margin, -margin, -margin);
}

} // namespace

struct TGridPages::TLayout
{
    QRectF area;
    double dpi = 72;
    QFont titleFont;
    QFont bodyFont;
    QFont boldFont;
    double titleHeight = 0;
    double rowHeight = 0;
    double scale = 1;     // of the table: below 1 when it is wider than the page
    QList<double> widths; // per column, at the table's own scale
    int rowsPerPage = 1;
    int pages = 1;
};

TGridPages::TGridPages(TGridExportData data, const QFont &pageFont)
    : m_data(std::move(data)), m_font(pageFont)
{
}

TGridPages::TLayout TGridPages::layout(const QPainter &painter, const QRectF &page) const
{
    TLayout result;
    // The vertical logical resolution stands for both directions.
    result.dpi = painter.device()->logicalDpiY();
    result.area = printableArea(page, result.dpi);
    result.titleFont = m_font;
    result.titleFont.setPointSize(TitlePointSize);
    result.bodyFont = m_font;
    result.boldFont = m_font;
    result.boldFont.setBold(true);
    const QFontMetricsF titleMetrics(result.titleFont, painter.device());
    const QFontMetricsF bodyMetrics(result.bodyFont, painter.device());
    // The title band is twice the title font's line height; a row is 1.5 body lines, rounded up.
    result.titleHeight = titleMetrics.height() * 2;
    result.rowHeight = std::ceil(bodyMetrics.height() * 1.5);

    double total = 0;
    for (const int pixels : m_data.widths) {
        // Each width is at least 16 pixels before conversion: 100 pixels at 300 dpi become 312.5
        // units.
        result.widths.append(std::max(pixels, 16) * result.dpi / ScreenDpi);
        total += result.widths.last();
    }
    // The table is only ever shrunk: a total of 3000 units on a 2000-unit area gives a scale of
    // about 0.667.
    if (total > result.area.width())
        result.scale = result.area.width() / total;

    // titles row on every page, the footer row on the last; the page number below the table
    const double tableHeight =
        (result.area.height() - result.titleHeight - result.rowHeight) / result.scale;
    // Two rows go to the column titles and the footer, but at least one data row fits: 2600 units
    // of room with 100-unit rows gives 26 - 2 = 24.
    result.rowsPerPage = std::max(1, int(tableHeight / result.rowHeight) - 2);
    const qsizetype rows = m_data.texts.size();
    // Ceiling division; a grid with no rows still prints one page.
    result.pages = std::max<qsizetype>(1, (rows + result.rowsPerPage - 1) / result.rowsPerPage);
    return result;
}

void TGridPages::paintPage(QPainter &painter, const TLayout &layout, int page) const
{
    const QRectF &area = layout.area;
    painter.setPen(Qt::black);
    painter.setFont(layout.titleFont);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), layout.titleHeight),
                     Qt::AlignHCenter | Qt::AlignVCenter, m_data.title);

    // the table, drawn smaller as a whole when it is wider than the page
    painter.save();
    // Translating before scaling keeps the area offsets in device units while the cells use table
    // units.
    painter.translate(area.left(), area.top() + layout.titleHeight);
    painter.scale(layout.scale, layout.scale);
    double y = 0;
    // Cell text keeps 1/30 inch clear of each side.
    const double padding = layout.dpi / 30;
    const auto drawRow = [&](const QStringList &cells, bool bold) {
        painter.setFont(bold ? layout.boldFont : layout.bodyFont);
        const QFontMetricsF metrics(painter.font(), painter.device());
        double x = 0;
        for (qsizetype c = 0; c < layout.widths.size(); ++c) {
            const QRectF cell(x, y, layout.widths[c], layout.rowHeight);
            painter.drawRect(cell);
            const QRectF inner = cell.adjusted(padding, 0, -padding, 0);
            // Number columns align right except in the bold rows, the column titles and the
            // footer.
            const Qt::Alignment align =
                (m_data.numeric.value(c) && !bold ? Qt::AlignRight : Qt::AlignLeft) |
                Qt::AlignVCenter;
            // Text wider than its cell is cut with a trailing ellipsis.
            painter.drawText(inner, int(align),
                             metrics.elidedText(cells.value(c), Qt::ElideRight, inner.width()));
            x += layout.widths[c];
        }
        y += layout.rowHeight;
    };
    // A pen of one screen pixel at the device's resolution, then scaled with the table.
    painter.setPen(QPen(Qt::black, layout.dpi / 96.0));
    drawRow(m_data.titles, true);
    // The page picks its slice of rows: with 24 rows per page, page 1 draws rows 24 to 47.
    const qsizetype first = qsizetype(page) * layout.rowsPerPage;
    const qsizetype last = std::min<qsizetype>(first + layout.rowsPerPage, m_data.texts.size());
    for (qsizetype row = first; row < last; ++row)
        drawRow(m_data.texts[row], false);
    // The footer row shows only on the last page and only when it has texts.
    if (page == layout.pages - 1 && !m_data.footer.isEmpty())
        drawRow(m_data.footer, true);
    painter.restore();

    painter.setFont(layout.bodyFont);
    // The page number is drawn after the restore, at the unscaled bottom of the printable area.
    painter.drawText(
        QRectF(area.left(), area.bottom() - layout.rowHeight, area.width(), layout.rowHeight),
        Qt::AlignHCenter | Qt::AlignBottom, u"第%1页 共%2页"_s.arg(page + 1).arg(layout.pages));
}

double TGridPages::naturalWidthMm() const
{
    double pixels = 0;
    for (const int width : m_data.widths)
        pixels += std::max(width, 16);
    // Uses the same 16-pixel minimum as layout, converted at 96 per inch.
    return pixels / ScreenDpi * 25.4;
}

bool TGridPages::print(QPagedPaintDevice &device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRectF page(QPointF(0, 0), QSizeF(device.width(), device.height()));
    const TLayout pages = layout(painter, page);
    for (int index = 0; index < pages.pages; ++index) {
        // The painter's begin already opened the first page, so only later pages need newPage.
        if (index > 0)
            device.newPage();
        paintPage(painter, pages, index);
    }
    return painter.end();
}

QList<QImage> TGridPages::images(int dpi) const
{
    // A4 at the resolution asked for
    const QSize size(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi));
    const auto blankPage = [&] {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        // The dots per metre make the painter report the requested dpi, which layout reads.
        image.setDotsPerMeterX(int(dpi / 0.0254));
        image.setDotsPerMeterY(int(dpi / 0.0254));
        return image;
    };
    QImage first = blankPage();
    TLayout pages;
    {
        QPainter painter(&first);
        pages = layout(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QList<QImage> result;
    for (int index = 0; index < pages.pages; ++index) {
        QImage image = index == 0 ? first : blankPage();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPage(painter, pages, index);
        painter.end();
        result.append(image);
    }
    return result;
}

void ShowGridPrintPreview(const TDataGrid &grid, const QString &title)
{
    const TGridPages pages(GridExportData(grid, title), grid.font());
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // a table wider than an upright page reads better across a page turned on its side
    const double uprightWidthMm = QPageSize(QPageSize::A4).size(QPageSize::Millimeter).width();
    // Landscape when the table is wider than A4's 210 mm minus both margins, that is 180 mm or
    // about 680 screen pixels.
    if (pages.naturalWidthMm() > uprightWidthMm - 2 * MarginMm)
        printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(title);
    QPrintPreviewDialog dialog(&printer, grid.window());
    dialog.setObjectName(u"gridPrintPreview"_s);
    dialog.setWindowTitle(title);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&pages](QPrinter *target) { pages.print(*target); });
    RunModal(dialog);
}

bool RenderGridPdf(const TDataGrid &grid, const QString &title, const QString &fileName,
                   QString *error)
{
    QPdfWriter writer(fileName);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 300 dpi the layout converts widths and margins with a dpi of 300.
    writer.setResolution(300);
    writer.setTitle(title);
    // print fails when the painter cannot begin on the writer, for example when the file cannot be
    // created.
    if (TGridPages(GridExportData(grid, title), grid.font()).print(writer))
        return true;
    if (error)
        *error = u"the PDF file %1 could not be written"_s.arg(fileName);
    return false;
}
