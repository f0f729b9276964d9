/*
 * Measures report text in millimetres and turns a text object's string into drawing items.
 * TTextMeasure measures against a one-pixel monochrome image set to 1200 dpi and caches one
 * QFontMetricsF per font description. LayOutReportText calls the measure only when the object
 * spaces its characters, and then places each character in its own item.
 */
#include "printing/reporttext.h"

#include <QFont>
#include <QFontMetricsF>

namespace {

// Text is measured at a fine resolution, then kept in millimetres.
constexpr int MeasureDpi = 1200;
// One measure pixel is 25.4 / 1200, about 0.0212 mm.
constexpr double MmPerMeasurePixel = 25.4 / MeasureDpi;

int alignmentFlags(const TReportObject &object)
{
    int flags = 0;
    switch (object.hAlign) {
    case THorzAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case THorzAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case THorzAlign::Right:
        flags |= Qt::AlignRight;
        break;
    }
    switch (object.vAlign) {
    case TVertAlign::Top:
        flags |= Qt::AlignTop;
        break;
    case TVertAlign::Center:
        flags |= Qt::AlignVCenter;
        break;
    case TVertAlign::Bottom:
        flags |= Qt::AlignBottom;
        break;
    }
    return flags;
}

} // namespace

TTextMeasure::TTextMeasure() : m_device(1, 1, QImage::Format_Mono)
{
    // 1200 dpi is 1200 / 0.0254, about 47244 dots per metre after rounding; the cached font
    // metrics take their resolution from this image.
    const int dotsPerMeter = qRound(MeasureDpi / 0.0254);
    m_device.setDotsPerMeterX(dotsPerMeter);
    m_device.setDotsPerMeterY(dotsPerMeter);
}

TTextMeasure::~TTextMeasure() = default;

const QFontMetricsF &TTextMeasure::metrics(const TReportFont &font)
{
    // Bold, italic and underline fill bits 0 to 2, so bold underlined 10-point text keys as
    // family|10|5; colour is not in the key because it does not change the metrics.
    const QString key =
        font.family + u'|' + QString::number(font.pointSize) + u'|' +
        QString::number(int(font.bold) | int(font.italic) << 1 | int(font.underline) << 2);
    auto found = m_metrics.find(key);
    if (found == m_metrics.end())
        found =
            m_metrics.emplace(key, std::make_shared<QFontMetricsF>(ReportQFont(font), &m_device));
    return *found.value();
}

double TTextMeasure::width(const TReportFont &font, const QString &text)
{
    return metrics(font).horizontalAdvance(text) * MmPerMeasurePixel;
}

double TTextMeasure::wrappedHeight(const TReportFont &font, double widthMm, const QString &text)
{
    // The width is converted to measure pixels, and the height is effectively unlimited, so
    // wrapped text is measured in full instead of being cut off.
    const QRectF box(0, 0, widthMm / MmPerMeasurePixel, 1e7);
    return metrics(font).boundingRect(box, Qt::TextWordWrap, text).height() * MmPerMeasurePixel;
}

QList<TDrawItem> LayOutReportText(const TReportObject &object, const QRectF &rect,
                                  const QString &text, TTextMeasure &measure)
{
    if (text.isEmpty())
        return {};
    const QRectF inner = rect.adjusted(TextGapX, TextGapY, -TextGapX, -TextGapY);
    const int flags = alignmentFlags(object);
    // Without spacing, or with a single character, the whole text stays in one item that keeps
    // word wrap; spaced text is never wrapped.
    if (object.charSpacing <= 0 || text.size() < 2) {
        return {TDrawItem{.kind = TDrawItem::Kind::Text,
                          .rect = inner,
                          .text = text,
                          .font = object.font,
                          .flags = flags | (object.wordWrap ? int(Qt::TextWordWrap) : 0),
                          .object = object.name}};
    }
    QList<double> advances;
    // The total is the sum of the advances plus one gap between each pair: three 2 mm characters
    // with 1 mm spacing take 8 mm, so right-aligned text in a box ending at 50 starts at 42.
    double total = object.charSpacing * double(text.size() - 1);
    for (const QChar c : text) {
        advances.append(measure.width(object.font, QString(c)));
        total += advances.last();
    }
    double x = inner.left();
    if (object.hAlign == THorzAlign::Right)
        x = inner.right() - total;
    else if (object.hAlign == THorzAlign::Center)
        x = inner.center().x() - total / 2;
    // Each character keeps only the object's vertical alignment and is centred in a cell as wide
    // as its own advance.
    const int vertical = flags & Qt::AlignVertical_Mask;
    QList<TDrawItem> items;
    for (qsizetype i = 0; i < text.size(); ++i) {
        items.append(TDrawItem{.kind = TDrawItem::Kind::Text,
                               .rect = QRectF(x, inner.top(), advances[i], inner.height()),
                               .text = QString(text[i]),
                               .font = object.font,
                               .flags = int(Qt::AlignHCenter) | vertical,
                               .object = object.name});
        x += advances[i] + object.charSpacing;
    }
    return items;
}
