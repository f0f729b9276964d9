#pragma once

#include "printing/reportengine.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <memory>

class QFontMetricsF;

// Measures report text in millimetres, at a resolution fine enough that the measure does not
// depend on the screen. Keeps the metrics of every font it meets.
class TTextMeasure
{
public:
    TTextMeasure();
    ~TTextMeasure();

    double width(const TReportFont &font, const QString &text);
    double wrappedHeight(const TReportFont &font, double widthMm, const QString &text);

private:
    const QFontMetricsF &metrics(const TReportFont &font);

    QImage m_device;
    QHash<QString, std::shared_ptr<QFontMetricsF>> m_metrics;
};

// The text of a text object inside the object's rectangle `rect` (mm), as drawing items: the
// whole text in one item, or one item per character where the object spaces its characters,
// so that each lands where it is meant to (the digit cells of a bill). The pages and the
// designer both place their text here.
QList<TDrawItem> LayOutReportText(const TReportObject &object, const QRectF &rect,
                                  const QString &text, TTextMeasure &measure);
