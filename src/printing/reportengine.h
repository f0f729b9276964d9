#pragma once

#include "printing/reportdata.h"
#include "printing/reportmodel.h"

#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QStringList>

// What a prepared page is made of: drawing items in millimetres from the page's top-left
// corner. The painter (reportpainter.h) draws them on any device.
struct TDrawItem
{
    enum class Kind
    {
        Text,
        Line,
        Frame, // the sides of a rectangle
        Image,
        CheckBox,
    };
    Kind kind = Kind::Text;
    QRectF rect{};  // mm on the page
    QLineF line{};  // Line
    QString text{}; // Text
    TReportFont font{};
    int flags = 0;         // Text: Qt alignment flags, Qt::TextWordWrap
    double penWidth = 0.5; // pt, Line and Frame
    TFrameSides sides{};   // Frame
    QImage image{};        // Image
    bool checked = false;  // CheckBox
    QString object{};      // name of the template object that made it
};

struct TReportPage
{
    QSizeF size{}; // mm
    QList<TDrawItem> items{};
};

struct TPreparedReport
{
    QList<TReportPage> pages;
    QStringList errors; // expression errors, each once; the pages show them in place
};

// Lays out a template over its datasets: the report title on the first page, page and
// column headers on every page, one master data band per row of its dataset (blank rows up
// to the band's minRows), the footer after the last row, page footers at every page's
// bottom. Two passes: the first counts the pages, so that TotalPages is known in the second.
class TReportEngine
{
public:
    TReportEngine(const TReportTemplate &report, QList<TReportDataset> datasets,
                  const TReportFunctions *functions = nullptr);

    TPreparedReport prepare() const;

private:
    const TReportTemplate &m_report;
    QList<TReportDataset> m_datasets;
    const TReportFunctions *m_functions;
};

// Gap between a text object's frame and its text, in mm.
inline constexpr double TextGapX = 0.5;
inline constexpr double TextGapY = 0.25;

// The font a report font stands for (its family substituted by the installed ones).
class QFont;
QFont ReportQFont(const TReportFont &font);
