#pragma once

#include "printing/reportengine.h"

#include <QImage>
#include <QPointF>
#include <QString>

class QPainter;

// The one painter of prepared pages, used by the preview, the printer, PDF and pictures.
// Items are in mm; the device's resolution gives the scale. `offset` (mm) moves everything,
// for printing onto pre-printed stationery. `strokeBold` draws bold text twice, a hair
// apart, for devices that lose the bold a face without a bold style gets from the font
// engine (the print preview, which draws text as outlines).
void PaintReportPage(QPainter &painter, const TReportPage &page, QPointF offset = {},
                     bool strokeBold = false);

// A page as a picture at `dpi`, on white.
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
