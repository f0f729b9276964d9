/*
 * Turns a template and its datasets into pages of drawing items measured in millimetres.
 * TReportEngine::prepare runs a TLayout twice with one shared text measurer: the first run only
 * counts the pages, and the second run receives that count for TotalPages. TLayout moves a
 * vertical cursor, m_y, down the page and breaks pages at m_bottom. It prints the fixed bands when
 * a page starts, one master data band per row, and the page footer when a page ends. As a
 * TExprContext it also resolves fields against the current row, the page variables and the
 * registered functions, for the object texts it expands.
 */
#include "printing/reportengine.h"

#include "common/memtable.h"
#include "printing/reportexpr.h"
#include "printing/reportfonts.h"
#include "printing/reportformat.h"
#include "printing/reporttext.h"

#include <QFont>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

// Hinting is turned off, so glyph metrics do not snap to a device's pixel grid and text measures
// the same at any resolution.
QFont ReportQFont(const TReportFont &font)
{
    QFont qfont;
    qfont.setFamilies(ReportFontFamilies(font.family));
    qfont.setPointSizeF(font.pointSize);
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

namespace {

// A bar code image has this many pixels per mm, and never more than MaxBarcodePixels a side
// (an object drawn across a poster still gets an image of a sane size; the painter scales it).
constexpr double BarcodePixelsPerMm = 12;
constexpr int MaxBarcodePixels = 4096;

QImage barcodeImage(const QString &content, const QSizeF &sizeMm, QString &error)
{
    // The image size follows the object's size at 12 pixels per mm, so a 50 x 15 mm object asks
    // for 600 x 180 pixels. The bounds 1..4096 keep an empty or huge rectangle a valid request.
    const int width = qBound(1, qRound(sizeMm.width() * BarcodePixelsPerMm), MaxBarcodePixels);
    const int height = qBound(1, qRound(sizeMm.height() * BarcodePixelsPerMm), MaxBarcodePixels);
    try {
        // Content is always encoded as Code 128 with no margin. The image then takes the matrix's
        // own size rather than the requested one.
        const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                                            .setMargin(0)
                                            .encode(content.toStdWString(), width, height);
        QImage image(matrix.width(), matrix.height(), QImage::Format_Mono);
        // In this mono image, index 0 is white and index 1 is black, so set matrix bits draw as
        // bars.
        image.setColor(0, qRgb(255, 255, 255));
        image.setColor(1, qRgb(0, 0, 0));
        for (int y = 0; y < matrix.height(); ++y) {
            for (int x = 0; x < matrix.width(); ++x)
                image.setPixel(x, y, matrix.get(x, y) ? 1 : 0);
        }
        return image;
    } catch (const std::exception &e) {
        error = QStringLiteral("条码内容“%1”无法编码：%2")
                    .arg(content, QString::fromLocal8Bit(e.what()));
    }
    return {};
}

// One pass of the layout.
class TLayout : public TExprContext
{
public:
    TLayout(const TReportTemplate &report, const QList<TReportDataset> &datasets,
            const TReportFunctions *functions, TTextMeasure &measure, int totalPages)
        : m_report(report), m_datasets(datasets), m_functions(functions), m_measure(measure),
          m_totalPages(totalPages)
    {
        // Each object's text is parsed once per layout and stored by [band][object], the same
        // indexing as the template. Every row then reuses the parsed form.
        for (const TReportBand &band : report.bands) {
            QList<TTemplateText> texts;
            for (const TReportObject &object : band.objects)
                texts.append(TTemplateText::Parse(object.text));
            m_texts.append(texts);
        }
    }

    TPreparedReport run()
    {
        const TReportPageSetup &setup = m_report.page;
        // Rows must stop above the page footer. On 297 mm paper with a 10 mm bottom margin and a
        // 15 mm page footer, m_bottom is 272.
        m_bottom = setup.paperSize.height() - setup.marginBottom;
        if (const TReportBand *footer = m_report.band(TBandKind::PageFooter))
            m_bottom -= footer->height;
        // The first page, with the report title, is started before any data prints.
        startPage(true);

        // Every master data band prints in template order, each over its own dataset.
        for (int i = 0; i < m_report.bands.size(); ++i) {
            if (m_report.bands[i].kind == TBandKind::MasterData)
                printDataBand(i);
        }
        // The footer is breakable, so it moves to a new page when it does not fit below the last
        // row.
        if (const int footer = bandIndex(TBandKind::Footer); footer >= 0)
            printBand(footer, true);
        // The last page's footer is placed here, since only endPage places page footers.
        endPage();
        return std::move(m_result);
    }

    // --- TExprContext ---
    std::optional<QVariant> fieldValue(const QString &datasetName,
                                       const QString &field) const override
    {
        for (const TReportDataset &dataset : m_datasets) {
            if (dataset.name != datasetName)
                continue;
            const int index = dataset.fieldFor(field);
            if (index < 0)
                return std::nullopt;
            // Only the dataset that the master band is printing follows the current row; any other
            // dataset is read at its first row.
            const int row = datasetName == m_rowDataset ? m_row : 0;
            // Rows past the table's end come from minRows padding and give an empty QVariant. This
            // differs from nullopt, which means an unknown dataset or field.
            if (row >= dataset.table->rowCount())
                return QVariant(); // blank filler row
            return dataset.table->value(row, index);
        }
        return std::nullopt;
    }

    std::optional<QVariant> variable(const QString &name) const override
    {
        if (name.compare(u"Page", Qt::CaseInsensitive) == 0 ||
            name.compare(u"Page#", Qt::CaseInsensitive) == 0)
            return QVariant(double(m_result.pages.size()));
        if (name.compare(u"TotalPages", Qt::CaseInsensitive) == 0 ||
            name.compare(u"TotalPages#", Qt::CaseInsensitive) == 0)
            return QVariant(double(m_totalPages));
        return std::nullopt;
    }

    std::optional<QVariant> callFunction(const QString &name,
                                         const QVariantList &args) const override
    {
        // Without a function table, or for an unknown name, nullopt is returned so the expression
        // engine treats the function as not found.
        if (!m_functions)
            return std::nullopt;
        const TReportFunctions::Entry *entry = m_functions->find(name);
        if (!entry)
            return std::nullopt;
        return entry->function(args);
    }

private:
    int bandIndex(TBandKind kind) const
    {
        for (int i = 0; i < m_report.bands.size(); ++i) {
            if (m_report.bands[i].kind == kind)
                return i;
        }
        return -1;
    }

    void startPage(bool first)
    {
        // Each page takes the template's paper size, and the cursor restarts at the top margin.
        m_result.pages.append(TReportPage{m_report.page.paperSize, {}});
        m_y = m_report.page.marginTop;
        if (first) {
            // These bands print with breakable false, so printing them never calls startPage again
            // from inside startPage.
            if (const int title = bandIndex(TBandKind::ReportTitle); title >= 0)
                printBand(title, false);
        }
        if (const int header = bandIndex(TBandKind::PageHeader); header >= 0)
            printBand(header, false);
        if (const int columns = bandIndex(TBandKind::ColumnHeader); columns >= 0)
            printBand(columns, false);
    }

    void endPage()
    {
        if (const int footer = bandIndex(TBandKind::PageFooter); footer >= 0) {
            // The page footer goes at m_bottom wherever the cursor stopped, and the cursor is not
            // advanced past it.
            m_y = m_bottom;
            placeBand(footer);
        }
    }

    // A band at the cursor; with `breakable`, a band that does not fit starts a new page.
    void printBand(int index, bool breakable)
    {
        const double height = m_report.bands[index].height;
        const double pageTop = m_report.page.marginTop;
        // A break needs the band to overflow the bottom, with 1e-6 absorbing rounding, and the
        // cursor to be below the page top. The top check makes a band taller than the page print
        // once instead of breaking on every page. Breaks also stop at MaxPages.
        if (breakable && m_y + height > m_bottom + 1e-6 && m_y > pageTop + 1e-6 &&
            m_result.pages.size() < MaxPages) {
            endPage();
            startPage(false);
        }
        placeBand(index);
        m_y += height;
    }

    void printDataBand(int index)
    {
        const TReportBand &band = m_report.bands[index];
        const TReportDataset *dataset = nullptr;
        for (const TReportDataset &candidate : m_datasets) {
            // Without a break, the last dataset that has the band's name and a table wins.
            if (candidate.name == band.dataset && candidate.table)
                dataset = &candidate;
        }
        // A named dataset that is absent is reported, and the band still prints its minRows blank
        // rows. An empty dataset name reports nothing.
        if (!dataset && !band.dataset.isEmpty())
            addError(QStringLiteral("数据集“%1”不存在").arg(band.dataset));
        // Prints the larger of the table's row count and minRows. Three rows with minRows 10 print
        // ten bands, the last seven of them blank.
        const int rows = qMax(dataset ? dataset->table->rowCount() : 0, band.minRows);
        m_rowDataset = band.dataset;
        // m_row is itself the loop counter, so fieldValue reads the row being printed during each
        // printBand.
        for (m_row = 0; m_row < rows; ++m_row)
            printBand(index, true);
        // Once cleared, the footer and page footers printed afterwards read every dataset at its
        // first row.
        m_rowDataset.clear();
        m_row = 0;
    }

    void placeBand(int index)
    {
        const TReportBand &band = m_report.bands[index];
        // Objects are placed relative to the left margin and the cursor. Placing a band does not
        // move the cursor.
        const QPointF origin(m_report.page.marginLeft, m_y);
        for (int i = 0; i < band.objects.size(); ++i)
            placeObject(band.objects[i], m_texts[index][i], origin);
    }

    QString expand(const TReportObject &object, const TTemplateText &text)
    {
        QStringList errors;
        const QString result = text.expand(
            *this,
            [&object](const QVariant &value) {
                // Each value inserted into the text is formatted with the object's format and its
                // hide-zeros setting.
                return FormatReportValue(value, object.format, object.hideZeros);
            },
            &errors);
        for (const QString &error : errors)
            addError(error);
        return result;
    }

    void placeObject(const TReportObject &object, const TTemplateText &text, QPointF origin)
    {
        QRectF rect = object.rect.translated(origin);
        // Items always go on the last page, the one being filled.
        TReportPage &page = m_result.pages.last();
        switch (object.kind) {
        case TObjectKind::Line: {
            TDrawItem item{.kind = TDrawItem::Kind::Line, .rect = rect};
            // A line runs from the rectangle's top-left corner to its bottom-right corner, so a
            // rectangle of zero height draws a horizontal line.
            item.line = QLineF(rect.topLeft(), rect.bottomRight());
            item.penWidth = object.frameWidth;
            item.object = object.name;
            page.items.append(item);
            return;
        }
        case TObjectKind::Box:
            // A box draws only a frame on all four sides; its text is never expanded.
            addFrame(page, object, rect, AllFrameSides);
            return;
        case TObjectKind::Barcode: {
            QString error;
            const QString content = expand(object, text);
            QImage image = barcodeImage(content, rect.size(), error);
            if (image.isNull()) {
                addError(error);
                // When encoding fails, the object shows the error text in place of the image, and
                // its own frame is still added.
                addText(page, object, rect, TTemplateText::errorText(error));
            } else {
                page.items.append(TDrawItem{.kind = TDrawItem::Kind::Image,
                                            .rect = rect,
                                            .image = std::move(image),
                                            .object = object.name});
            }
            addFrame(page, object, rect, object.frame);
            return;
        }
        case TObjectKind::CheckBox: {
            const QString value = expand(object, text).trimmed();
            // The expanded text is trimmed first. Empty, "0" and "false" in any letter case are
            // unchecked, while "1" or "Yes" are checked.
            const bool checked = !value.isEmpty() && value != u"0" &&
                                 value.compare(u"False", Qt::CaseInsensitive) != 0;
            page.items.append(TDrawItem{.kind = TDrawItem::Kind::CheckBox,
                                        .rect = rect,
                                        .penWidth = object.frameWidth,
                                        .checked = checked,
                                        .object = object.name});
            return;
        }
        case TObjectKind::Text:
            break;
        }
        const QString value = expand(object, text);
        if (object.autoWidth) {
            // With auto width, the width is the measured text plus character spacing plus a gap on
            // each side. Five characters at 0.2 mm spacing add 0.8 mm before the 1 mm of gaps.
            const double spacing = object.charSpacing * qMax<qsizetype>(0, value.size() - 1);
            rect.setWidth(m_measure.width(object.font, value) + spacing + 2 * TextGapX);
        }
        // Stretching only ever grows the rectangle. If the wrapped text needs 11.5 mm plus 0.5 mm
        // of gaps in a 5 mm object, the object becomes 12 mm tall. The band's height and the
        // cursor stay as they were.
        if (object.stretch && object.wordWrap) {
            const double needed =
                m_measure.wrappedHeight(object.font, rect.width() - 2 * TextGapX, value) +
                2 * TextGapY;
            rect.setHeight(qMax(rect.height(), needed));
        }
        // The frame item is appended before the text item.
        addFrame(page, object, rect, object.frame);
        addText(page, object, rect, value);
    }

    void addFrame(TReportPage &page, const TReportObject &object, const QRectF &rect,
                  TFrameSides sides)
    {
        // Sides set to none add no item.
        if (!sides)
            return;
        page.items.append(TDrawItem{.kind = TDrawItem::Kind::Frame,
                                    .rect = rect,
                                    .penWidth = object.frameWidth,
                                    .sides = sides,
                                    .object = object.name});
    }

    void addText(TReportPage &page, const TReportObject &object, const QRectF &rect,
                 const QString &value)
    {
        page.items.append(LayOutReportText(object, rect, value, m_measure));
    }

    void addError(const QString &error)
    {
        // Each distinct message is kept once, in the order first seen, however many rows repeat
        // it.
        if (!m_result.errors.contains(error))
            m_result.errors.append(error);
    }

    // Once this many pages exist, no more breaks happen, and further bands keep stacking down the
    // last page.
    static constexpr int MaxPages = 10000;

    const TReportTemplate &m_report;
    const QList<TReportDataset> &m_datasets;
    const TReportFunctions *m_functions;
    TTextMeasure &m_measure;
    const int m_totalPages;
    QList<QList<TTemplateText>> m_texts; // per band, per object
    TPreparedReport m_result;
    double m_y = 0;
    double m_bottom = 0;
    QString m_rowDataset; // the master band's dataset while its rows print
    int m_row = 0;
};

} // namespace

TReportEngine::TReportEngine(const TReportTemplate &report, QList<TReportDataset> datasets,
                             const TReportFunctions *functions)
    : m_report(report), m_datasets(std::move(datasets)), m_functions(functions)
{
}

TPreparedReport TReportEngine::prepare() const
{
    // One measurer serves both passes, so both measure text the same way.
    TTextMeasure measure;
    // Only this pass's page count is used; its items and errors are discarded.
    const int pages =
        int(TLayout(m_report, m_datasets, m_functions, measure, 0).run().pages.size());
    // The returned report comes from the second pass, which resolves TotalPages to the first
    // pass's count.
    return TLayout(m_report, m_datasets, m_functions, measure, pages).run();
}
