#pragma once

#include <QColor>
#include <QFlags>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The report template as plain data: a page with bands, each band with objects. Every
// length is in millimetres (positions of objects count from their band's top-left corner);
// font sizes and line widths are in points. Nothing here draws or evaluates: the engine
// (reportengine.h) turns a template plus data into pages, the designer edits it.

struct TReportFont
{
    QString family = QStringLiteral("宋体");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;

    friend bool operator==(const TReportFont &, const TReportFont &) = default;
};

enum class TFrameSide : unsigned
{
    Left = 0x1,
    Top = 0x2,
    Right = 0x4,
    Bottom = 0x8,
};
Q_DECLARE_FLAGS(TFrameSides, TFrameSide)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFrameSides)
inline constexpr TFrameSides AllFrameSides{TFrameSide::Left, TFrameSide::Top, TFrameSide::Right,
                                           TFrameSide::Bottom};

enum class TObjectKind
{
    Text,     // text with embedded [expressions]
    Line,     // a straight line from the rectangle's top-left to its bottom-right corner
    Box,      // a rectangle
    Barcode,  // the text's value as a Code 128 bar code
    CheckBox, // a box, ticked when the text's value is true or a non-zero number
};

enum class THorzAlign
{
    Left,
    Center,
    Right
};
enum class TVertAlign
{
    Top,
    Center,
    Bottom
};

struct TReportObject
{
    QString name{};
    TObjectKind kind = TObjectKind::Text;
    QRectF rect{}; // mm, from the band's top-left corner
    QString text{};
    TReportFont font{};
    THorzAlign hAlign = THorzAlign::Left;
    TVertAlign vAlign = TVertAlign::Top;
    TFrameSides frame{};
    double frameWidth = 0.5; // pt; also the width of a line object
    // Display format of each [expression]'s value: "%g", "%2.2m", "%2.2f", a date pattern
    // such as "yyyy年m月d日"; empty shows the value's plain text.
    QString format{};
    bool hideZeros = false;
    bool wordWrap = true;
    bool autoWidth = false; // the width grows to the text (left edge stays)
    bool stretch = false;   // the height grows to the wrapped text
    double charSpacing = 0; // mm added between characters

    friend bool operator==(const TReportObject &, const TReportObject &) = default;
};

enum class TBandKind
{
    ReportTitle,  // once, at the top of the first page
    PageHeader,   // at the top of every page
    ColumnHeader, // above the data rows on every page
    MasterData,   // once per row of its dataset
    Footer,       // once, after the last data row
    PageFooter,   // at the bottom of every page
};

struct TReportBand
{
    TBandKind kind = TBandKind::MasterData;
    QString name{};
    double top = 0;    // mm, where the designer shows the band
    double height = 0; // mm
    QString dataset{}; // master data only
    int minRows = 0;   // master data only: blank rows are added up to this count
    QList<TReportObject> objects{};

    friend bool operator==(const TReportBand &, const TReportBand &) = default;
};

struct TReportPageSetup
{
    QSizeF paperSize{210, 297}; // mm, portrait width × height
    double marginLeft = 10;
    double marginTop = 10;
    double marginRight = 10;
    double marginBottom = 10;

    friend bool operator==(const TReportPageSetup &, const TReportPageSetup &) = default;
};

// Printer settings kept with the template, for pre-printed stationery.
struct TPrintSettings
{
    bool fullPage = true; // ignore the printer's margins
    double offsetX = 0;   // mm, added to every position when printing
    double offsetY = 0;

    friend bool operator==(const TPrintSettings &, const TPrintSettings &) = default;
};

struct TReportTemplate
{
    QString name{};
    TReportPageSetup page{};
    TPrintSettings print{};
    QList<TReportBand> bands{};

    friend bool operator==(const TReportTemplate &, const TReportTemplate &) = default;

    // The first band of a kind, or nullptr.
    const TReportBand *band(TBandKind kind) const;
    TReportBand *band(TBandKind kind);
    // Every font family the template names, each once.
    QStringList fontFamilies() const;
};

// Band order on the page, top to bottom, as the designer lists them.
int BandOrder(TBandKind kind);
QString BandKindCaption(TBandKind kind); // "报表标题", ...
QString BandKindName(TBandKind kind);    // "ReportTitle", ..., the start of a band's name
