/*
 * Draws prepared pages, whose items are in millimetres, onto any QPainter device and writes them
 * out as PDF or as pictures. TDeviceScale turns millimetres and points into device units from the
 * device's logical DPI plus the stationery offset. PaintReportPage walks a page's items and hands
 * each to the text, line, frame, image or check-box drawing. RenderReportPage and both exporters
 * build on PaintReportPage: pictures draw their bold by hand, while PDF leaves it to the font
 * engine. Files go through QSaveFile, so a failed export leaves any earlier file at the path as it
 * was.
 */
#include "printing/reportpainter.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace {

constexpr double MmPerInch = 25.4;

class TDeviceScale
{
public:
    // Horizontal and vertical scales come from separate DPIs, so lengths in mm stay true on
    // devices with non-square dots; points use the horizontal DPI only. At 1200 dpi one mm is
    // 1200/25.4 ≈ 47.24 units and one point is 1200/72 ≈ 16.67 units.
    TDeviceScale(const QPainter &painter, QPointF offset)
        : m_perMm(painter.device()->logicalDpiX() / MmPerInch),
          m_perMmY(painter.device()->logicalDpiY() / MmPerInch), m_offset(offset),
          m_perPoint(painter.device()->logicalDpiX() / 72.0)
    {
    }
    double unitsPerPoint() const { return m_perPoint; }
    QPointF point(QPointF mm) const
    {
        // The offset is added in mm before scaling, so a 2 mm offset moves items by 2 mm on any
        // device.
        return {(mm.x() + m_offset.x()) * m_perMm, (mm.y() + m_offset.y()) * m_perMmY};
    }
    // Built from two scaled corners, so the size scales with the same factors as the position.
    QRectF rect(const QRectF &mm) const { return {point(mm.topLeft()), point(mm.bottomRight())}; }
    // Never thinner than one device unit: a 0.1 pt line at 96 dpi would be 0.13 units and is drawn
    // as 1.
    double pen(double points) const { return qMax(1.0, points * m_perPoint); }

private:
    double m_perMm;
    double m_perMmY;
    QPointF m_offset;
    double m_perPoint;
};

// Draws only the chosen sides of the item's rectangle; square caps extend each line by half the
// pen, so separately drawn sides still meet at the corners.
void drawFrame(QPainter &painter, const TDeviceScale &scale, const TDrawItem &item)
{
    const QRectF r = scale.rect(item.rect);
    painter.setPen(QPen(Qt::black, scale.pen(item.penWidth), Qt::SolidLine, Qt::SquareCap));
    // With all four sides, one rectangle is drawn, so the corners are joined.
    if (item.sides == AllFrameSides) {
        painter.drawRect(r);
        return;
    }
    if (item.sides & TFrameSide::Left)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (item.sides & TFrameSide::Top)
        painter.drawLine(r.topLeft(), r.topRight());
    if (item.sides & TFrameSide::Right)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (item.sides & TFrameSide::Bottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

void drawCheckBox(QPainter &painter, const TDeviceScale &scale, const TDrawItem &item)
{
    const QRectF r = scale.rect(item.rect);
    // The box is square, with the shorter edge as its side, and centred in the item's rectangle: a
    // 10 × 4 mm rectangle gives a 4 mm box in its middle.
    const double side = qMin(r.width(), r.height());
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    painter.setPen(QPen(Qt::black, scale.pen(item.penWidth)));
    painter.drawRect(box);
    if (item.checked) {
        // The tick is two strokes placed as fractions of the side, from the left middle down
        // towards the bottom and up to the top right, so it scales with the box.
        painter.drawLine(QPointF(box.left() + side * 0.2, box.top() + side * 0.5),
                         QPointF(box.left() + side * 0.42, box.top() + side * 0.75));
        painter.drawLine(QPointF(box.left() + side * 0.42, box.top() + side * 0.75),
                         QPointF(box.left() + side * 0.8, box.top() + side * 0.25));
    }
}

bool hasBoldStyle(const QFont &font)
{
    // QFontInfo gives the family actually resolved after substitution; the test is whether that
    // family has any style of at least demibold weight.
    const QString family = QFontInfo(font).family();
    const QStringList styles = QFontDatabase::styles(family);
    return std::any_of(styles.begin(), styles.end(), [&family](const QString &style) {
        return QFontDatabase::weight(family, style) >= QFont::DemiBold;
    });
}

} // namespace

void DrawReportText(QPainter &painter, const QRectF &rect, int flags, const QString &text,
                    const TReportFont &font, double unitsPerPoint, TFakeBold fakeBold)
{
    // The point size is recomputed because the painter's units need not be the device's: when
    // unitsPerPoint equals dpi/72 a 10 pt font stays 10 pt, and at twice that it becomes 20 pt.
    QFont qfont = ReportQFont(font);
    // a point size on the device that measures `unitsPerPoint` in the painter's coordinates
    qfont.setPointSizeF(font.pointSize * unitsPerPoint * 72 / painter.device()->logicalDpiY());
    // Only in Drawn mode, for a bold font whose family has no bold style. The font is then set to
    // regular so the engine does not embolden it as well, and the text is drawn a second time,
    // shifted.
    const bool drawBold = fakeBold == TFakeBold::Drawn && font.bold && !hasBoldStyle(qfont);
    if (drawBold)
        qfont.setBold(false);
    painter.setFont(qfont);
    painter.setPen(font.color);
    painter.drawText(rect, flags, text);
    if (drawBold) {
        // a twentieth of the font size further right, at least a pixel of the device
        const double pixel = 1 / std::sqrt(std::abs(painter.deviceTransform().determinant()));
        // A 10 pt font at 16.67 units per point shifts by 0.5 × 16.67 ≈ 8.3 units.
        const double offset = qMax(font.pointSize / 20 * unitsPerPoint, pixel);
        painter.drawText(rect.translated(offset, 0), flags, text);
    }
}

void PaintReportPage(QPainter &painter, const TReportPage &page, QPointF offset, TFakeBold fakeBold)
{
    const TDeviceScale scale(painter, offset);
    // save and restore leave the caller's pen, font and render hints as they were after the page
    // is drawn.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const TDrawItem &item : page.items) {
        switch (item.kind) {
        case TDrawItem::Kind::Text:
            DrawReportText(painter, scale.rect(item.rect), item.flags, item.text, item.font,
                           scale.unitsPerPoint(), fakeBold);
            break;
        case TDrawItem::Kind::Line:
            // Flat caps end a line exactly at its two points, unlike the square caps of frames.
            painter.setPen(QPen(Qt::black, scale.pen(item.penWidth), Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QLineF(scale.point(item.line.p1()), scale.point(item.line.p2())));
            break;
        case TDrawItem::Kind::Frame:
            drawFrame(painter, scale, item);
            break;
        case TDrawItem::Kind::Image:
            // The image is stretched to fill the item's rectangle.
            painter.drawImage(scale.rect(item.rect), item.image);
            break;
        case TDrawItem::Kind::CheckBox:
            drawCheckBox(painter, scale, item);
            break;
        }
    }
    painter.restore();
}

QImage RenderReportPage(const TReportPage &page, int dpi)
{
    // The pixel size comes from the page's size in mm: an A4 page at 200 dpi is 210·200/25.4 ≈
    // 1654 by 297·200/25.4 ≈ 2339 pixels.
    const QSize size(qRound(page.size.width() * dpi / MmPerInch),
                     qRound(page.size.height() * dpi / MmPerInch));
    QImage image(size, QImage::Format_RGB32);
    // Setting dots per metre makes the image's logical DPI equal `dpi` (200 dpi gives 7874), so
    // TDeviceScale maps mm onto the same pixels the size was computed with.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new RGB32 image holds no defined pixels, so the white fill is the page background.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintReportPage(painter, page, {}, TFakeBold::Drawn);
    return image;
}

TExportResult ExportReportPdf(const TPreparedReport &report, const QString &path,
                              const QString &title)
{
    // An empty report returns before any file is opened, so nothing is created.
    if (report.pages.isEmpty())
        return {false, QStringLiteral("报表没有页面")};
    // Writes go to a temporary file until commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {false, QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString())};
    {
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("BrenvikQuelmor"));
        // At this resolution TDeviceScale maps one mm to about 47.24 units.
        writer.setResolution(1200);
        const auto pageSize = [](const TReportPage &page) {
            return QPageSize(page.size, QPageSize::Millimeter);
        };
        // The first page's size is set before the painter begins, since beginning opens the first
        // page; later pages change size just before newPage.
        writer.setPageSize(pageSize(report.pages.first()));
        // Zero margins put the painter's origin at the paper's corner, matching the page's mm
        // positions.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        QPainter painter;
        if (!painter.begin(&writer)) {
            // Drops the temporary file, so an existing file at `path` stays as it was.
            file.cancelWriting();
            return {false, QStringLiteral("无法生成PDF文件“%1”").arg(path)};
        }
        for (int i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                writer.setPageSize(pageSize(report.pages[i]));
                writer.newPage();
            }
            PaintReportPage(painter, report.pages[i]);
        }
        painter.end();
    }
    if (!file.commit())
        return {false, QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString())};
    return {true, {}};
}

TExportResult ExportReportImages(const TPreparedReport &report, const QString &path, int dpi)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    // The suffix is compared in lower case, so "A.JPG" gives JPEG; any other suffix, or none,
    // gives PNG.
    const char *format = suffix == u"jpg" || suffix == u"jpeg" ? "JPEG" : "PNG";
    for (int i = 0; i < report.pages.size(); ++i) {
        // Later pages go beside the first: "out.png" gives "out-2.png", "out-3.png", and "a.b.png"
        // gives "a.b-2.png". A path without a suffix keeps its own name for page one while the
        // later pages get ".png".
        const QString target =
            i == 0 ? path
                   : info.dir().filePath(
                         QStringLiteral("%1-%2.%3")
                             .arg(info.completeBaseName())
                             .arg(i + 1)
                             .arg(info.suffix().isEmpty() ? QStringLiteral("png") : info.suffix()));
        QSaveFile file(target);
        // Stops at the first page that fails; pages already committed stay on disk.
        if (!file.open(QIODevice::WriteOnly) ||
            !RenderReportPage(report.pages[i], dpi).save(&file, format) || !file.commit())
            return {false, QStringLiteral("无法写入文件“%1”：%2").arg(target, file.errorString())};
    }
    return {true, {}};
}
