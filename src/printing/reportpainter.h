#pragma once

#include "printing/reportengine.h"

#include <QImage>
#include <QPointF>
#include <QString>

class QPainter;

// How the bold of a face without a bold style is made. The font engine emboldens only the
// glyphs it draws from its cache: it loses the bold wherever glyphs are drawn as outlines
// (large text on screen or in pictures, the print preview). Devices that keep the text as
// text (PDF, printers) keep the engine's bold, and the text is there once.
enum class TFakeBold
{
    FontEngine, // PDF and printers
    Drawn,      // screens, pictures, the print preview: the regular face twice, a hair apart
};

// Draws one text of a report in `rect`, in the painter's coordinates, in which one point of
// the font measures `unitsPerPoint`. The pages and the designer both draw their text here.
void DrawReportText(QPainter &painter, const QRectF &rect, int flags, const QString &text,
                    const TReportFont &font, double unitsPerPoint, TFakeBold fakeBold);

// The one painter of prepared pages, used by the preview, the printer, PDF and pictures.
// Items are in mm; the device's resolution gives the scale. `offset` (mm) moves everything,
// for printing onto pre-printed stationery.
void PaintReportPage(QPainter &painter, const TReportPage &page, QPointF offset = {},
                     TFakeBold fakeBold = TFakeBold::FontEngine);

// A page as a picture at `dpi`, on white, its bold drawn.
QImage RenderReportPage(const TReportPage &page, int dpi);

struct TExportResult
{
    bool ok = false;
    QString error; // why not, in the user's words
};

// Every page into a PDF file of the pages' size, fonts embedded as subsets. The file is
// written whole or not at all.
TExportResult ExportReportPdf(const TPreparedReport &report, const QString &path,
                              const QString &title = {});

// Every page as a picture, JPEG when the path ends in ".jpg" or ".jpeg", PNG otherwise: `path`
// for one page; "name-2.png" and so on for the next ones.
TExportResult ExportReportImages(const TPreparedReport &report, const QString &path, int dpi);
