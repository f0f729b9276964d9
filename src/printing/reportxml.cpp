/*
 * Reads and writes report templates as XML. The reader walks the report element's children in
 * order: it takes the page and print attributes and builds bands whose object children become
 * report objects. One TAttributes per element parses each attribute against a fallback and a
 * range, and records only the first fault in an error string shared by the whole read; any fault
 * stops the reading loops. The writer uses the same name tables and leaves out object attributes
 * that equal the model's defaults, which the reader fills back in. Unknown elements are skipped
 * when reading.
 */
#include "printing/reportxml.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace {

// Lengths beyond this are refused: no page is a metre long.
constexpr double MaxLength = 5000;
// Caps the number of object elements across all bands of one template; readBand receives the
// running count by reference.
constexpr int MaxObjects = 20000;

// Pairs a name used in the file with an enum's integer value; the tables below serve both to write
// names and to parse them.
struct TNamed
{
    const char *name;
    int value;
};

constexpr TNamed BandKinds[] = {{"reporttitle", int(TBandKind::ReportTitle)},
                                {"pageheader", int(TBandKind::PageHeader)},
                                {"columnheader", int(TBandKind::ColumnHeader)},
                                {"masterdata", int(TBandKind::MasterData)},
                                {"footer", int(TBandKind::Footer)},
                                {"pagefooter", int(TBandKind::PageFooter)}};
constexpr TNamed ObjectKinds[] = {{"text", int(TObjectKind::Text)},
                                  {"line", int(TObjectKind::Line)},
                                  {"box", int(TObjectKind::Box)},
                                  {"barcode", int(TObjectKind::Barcode)},
                                  {"checkbox", int(TObjectKind::CheckBox)}};
constexpr TNamed HorzAligns[] = {{"left", int(THorzAlign::Left)},
                                 {"center", int(THorzAlign::Center)},
                                 {"right", int(THorzAlign::Right)}};
constexpr TNamed VertAligns[] = {{"top", int(TVertAlign::Top)},
                                 {"center", int(TVertAlign::Center)},
                                 {"bottom", int(TVertAlign::Bottom)}};

// Linear search; a value that is not in the table gives an empty string, which choice later
// rejects as an unknown value.
template <size_t N> QString nameOf(const TNamed (&table)[N], int value)
{
    for (const TNamed &entry : table) {
        if (entry.value == value)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

// The shortest text that reads back as the same number, always with ".".
QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Reads one element's attributes, remembering the first fault.
class TAttributes
{
public:
    // The error string is held by reference, so every TAttributes and every reading loop sees the
    // same first fault.
    TAttributes(QXmlStreamAttributes attributes, QString &error)
        : m_attributes(std::move(attributes)), m_error(error)
    {
    }

    bool has(const char *name) const { return m_attributes.hasAttribute(QLatin1String(name)); }
    QString text(const char *name, const QString &fallback = {}) const
    {
        return has(name) ? m_attributes.value(QLatin1String(name)).toString() : fallback;
    }
    // Accepts only finite numbers from min to MaxLength. For example, width="-3" with a minimum of
    // 0 records a fault and returns the fallback, so the element is still built and the fault ends
    // reading afterwards.
    double length(const char *name, double fallback, double min = -MaxLength) const
    {
        if (!has(name))
            return fallback;
        bool ok = false;
        const double value = m_attributes.value(QLatin1String(name)).toDouble(&ok);
        if (!ok || !std::isfinite(value) || value < min || value > MaxLength) {
            fail(QStringLiteral("属性 %1 的值“%2”无效")
                     .arg(QLatin1String(name), m_attributes.value(QLatin1String(name))));
            return fallback;
        }
        return value;
    }
    bool flag(const char *name, bool fallback) const
    {
        if (!has(name))
            return fallback;
        // Only the exact text "1" counts as true; "true" or "yes" read as false and record no
        // fault.
        return m_attributes.value(QLatin1String(name)) == u"1";
    }
    // Matching against the table's names is exact and case-sensitive; an unmatched value records a
    // fault and returns the fallback.
    template <size_t N> int choice(const char *name, const TNamed (&table)[N], int fallback) const
    {
        if (!has(name))
            return fallback;
        const auto value = m_attributes.value(QLatin1String(name));
        for (const TNamed &entry : table) {
            if (value == QLatin1String(entry.name))
                return entry.value;
        }
        fail(QStringLiteral("属性 %1 的值“%2”无效").arg(QLatin1String(name), value));
        return fallback;
    }

    void fail(const QString &message) const
    {
        // Later messages are dropped, so the user sees the earliest fault in document order.
        if (m_error.isEmpty())
            m_error = message;
    }

private:
    QXmlStreamAttributes m_attributes;
    QString &m_error;
};

// Letters may come in any order or repeat, and unknown letters are ignored; for example "btx"
// gives top and bottom.
TFrameSides readFrame(const QString &letters)
{
    TFrameSides sides;
    if (letters.contains(u'l'))
        sides |= TFrameSide::Left;
    if (letters.contains(u't'))
        sides |= TFrameSide::Top;
    if (letters.contains(u'r'))
        sides |= TFrameSide::Right;
    if (letters.contains(u'b'))
        sides |= TFrameSide::Bottom;
    return sides;
}

// Sides are always written in the order l, t, r, b; with no sides the result is empty, and
// writeObject then leaves the attribute out.
QString frameLetters(TFrameSides sides)
{
    QString letters;
    if (sides & TFrameSide::Left)
        letters += u'l';
    if (sides & TFrameSide::Top)
        letters += u't';
    if (sides & TFrameSide::Right)
        letters += u'r';
    if (sides & TFrameSide::Bottom)
        letters += u'b';
    return letters;
}

TReportObject readObject(QXmlStreamReader &xml, QString &error)
{
    const TAttributes a(xml.attributes(), error);
    // A default-constructed object supplies the fallbacks for font, alignment, frame width and
    // word wrap, the same values writeObject compares against before leaving an attribute out.
    const TReportObject defaults;
    TReportObject object;
    object.kind = TObjectKind(a.choice("kind", ObjectKinds, int(TObjectKind::Text)));
    object.name = a.text("name");
    // Left and top may be negative down to -MaxLength; width and height must be at least 0.
    object.rect = QRectF(a.length("left", 0), a.length("top", 0), a.length("width", 0, 0),
                         a.length("height", 0, 0));
    object.font.family = a.text("font", defaults.font.family);
    // The point size must be at least 1; a missing size takes the default object's size.
    object.font.pointSize = a.length("size", defaults.font.pointSize, 1);
    object.font.bold = a.flag("bold", false);
    object.font.italic = a.flag("italic", false);
    object.font.underline = a.flag("underline", false);
    // The colour is parsed only when the attribute is present, so a missing one keeps the object's
    // default colour.
    if (a.has("color")) {
        const QColor color = QColor::fromString(a.text("color"));
        if (!color.isValid())
            a.fail(QStringLiteral("颜色“%1”无效").arg(a.text("color")));
        // 8 bits a channel, as the file writes it ("#fff000fff" would not read back alike)
        object.font.color = QColor::fromRgba(color.rgba());
    }
    object.hAlign = THorzAlign(a.choice("halign", HorzAligns, int(defaults.hAlign)));
    object.vAlign = TVertAlign(a.choice("valign", VertAligns, int(defaults.vAlign)));
    object.frame = readFrame(a.text("frame"));
    object.frameWidth = a.length("framewidth", defaults.frameWidth, 0);
    object.format = a.text("format");
    object.hideZeros = a.flag("hidezeros", false);
    object.wordWrap = a.flag("wordwrap", defaults.wordWrap);
    object.autoWidth = a.flag("autowidth", false);
    object.stretch = a.flag("stretch", false);
    object.charSpacing = a.length("charspacing", 0, 0);
    // ErrorOnUnexpectedElement turns a child element inside an object into a reader error, which
    // ends the loops and is reported after them. Reading the text also leaves the reader on the
    // object's end tag, ready for the next sibling.
    object.text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    return object;
}

bool readBand(QXmlStreamReader &xml, TReportBand &band, QString &error, int &objectCount)
{
    const TAttributes a(xml.attributes(), error);
    // A band without a kind records a fault but still takes MasterData as its fallback; the fault
    // then ends reading.
    if (!a.has("kind"))
        a.fail(QStringLiteral("报表带缺少类型"));
    band.kind = TBandKind(a.choice("kind", BandKinds, int(TBandKind::MasterData)));
    band.name = a.text("name");
    band.top = a.length("top", 0);
    band.height = a.length("height", 0, 0);
    band.dataset = a.text("dataset");
    // minrows is parsed as a length, so it is capped at MaxLength and truncated: "3.7" gives 3.
    band.minRows = int(a.length("minrows", 0, 0));
    // Children other than object are skipped whole; the loop stops at the band's end tag or at the
    // first recorded fault.
    while (error.isEmpty() && xml.readNextStartElement()) {
        if (xml.name() != u"object") {
            xml.skipCurrentElement();
            continue;
        }
        // The count runs across all bands, so the limit is 20000 objects per template, not per
        // band.
        if (++objectCount > MaxObjects) {
            error = QStringLiteral("模板的对象太多");
            return false;
        }
        band.objects.append(readObject(xml, error));
    }
    // False when any fault has been recorded, so the caller drops this band and its own loop
    // stops.
    return error.isEmpty();
}

void writeObject(QXmlStreamWriter &xml, const TReportObject &object)
{
    const TReportObject defaults;
    xml.writeStartElement(QStringLiteral("object"));
    xml.writeAttribute(QStringLiteral("kind"), nameOf(ObjectKinds, int(object.kind)));
    if (!object.name.isEmpty())
        xml.writeAttribute(QStringLiteral("name"), object.name);
    xml.writeAttribute(QStringLiteral("left"), number(object.rect.left()));
    xml.writeAttribute(QStringLiteral("top"), number(object.rect.top()));
    xml.writeAttribute(QStringLiteral("width"), number(object.rect.width()));
    xml.writeAttribute(QStringLiteral("height"), number(object.rect.height()));
    // Each optional attribute is written only when its value differs from the default object, so
    // the reader's fallbacks rebuild what was left out.
    const auto optional = [&xml](const char *name, bool differs, const QString &value) {
        if (differs)
            xml.writeAttribute(QLatin1String(name), value);
    };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    optional("font", object.font.family != defaults.font.family, object.font.family);
    optional("size", object.font.pointSize != defaults.font.pointSize,
             number(object.font.pointSize));
    // These flags are written only when true, and then as "1"; the reader takes a missing flag as
    // false.
    optional("bold", object.font.bold, flag(true));
    optional("italic", object.font.italic, flag(true));
    optional("underline", object.font.underline, flag(true));
    // Opaque colours are written as #rrggbb and the others as #aarrggbb, at 8 bits a channel
    // either way, which QColor::fromString reads back.
    optional("color", object.font.color != defaults.font.color,
             object.font.color.name(object.font.color.alpha() == 255 ? QColor::HexRgb
                                                                     : QColor::HexArgb));
    optional("halign", object.hAlign != defaults.hAlign, nameOf(HorzAligns, int(object.hAlign)));
    optional("valign", object.vAlign != defaults.vAlign, nameOf(VertAligns, int(object.vAlign)));
    optional("frame", bool(object.frame), frameLetters(object.frame));
    optional("framewidth", object.frameWidth != defaults.frameWidth, number(object.frameWidth));
    optional("format", !object.format.isEmpty(), object.format);
    optional("hidezeros", object.hideZeros, flag(true));
    // Word wrap is compared with the model's default rather than with false, so either value can
    // be written, as 0 or 1.
    optional("wordwrap", object.wordWrap != defaults.wordWrap, flag(object.wordWrap));
    optional("autowidth", object.autoWidth, flag(true));
    optional("stretch", object.stretch, flag(true));
    // A spacing of 0 is left out; the reader's fallback for it is also 0.
    optional("charspacing", object.charSpacing != 0, number(object.charSpacing));
    xml.writeCharacters(object.text);
    xml.writeEndElement();
}

} // namespace

TReportReadResult ReadReportTemplate(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    QString error;
    TReportTemplate report;
    // The first element must be report; a document with no element, or with an XML error before
    // the first one, gets the parser's message and line number.
    if (!xml.readNextStartElement() || xml.name() != u"report") {
        if (xml.hasError()) {
            return {std::nullopt, QStringLiteral("模板不是有效的XML文件（第%1行：%2）")
                                      .arg(xml.lineNumber())
                                      .arg(xml.errorString())};
        }
        return {std::nullopt, QStringLiteral("模板不是本程序的报表文件")};
    }
    {
        const TAttributes a(xml.attributes(), error);
        bool ok = false;
        // A missing or non-integer version fails, and so does one above ReportFormatVersion, so a
        // newer file is never read only in part.
        const int version = a.text("version").toInt(&ok);
        if (!ok || version < 1)
            return {std::nullopt, QStringLiteral("报表文件缺少有效的版本号")};
        if (version > ReportFormatVersion) {
            return {std::nullopt, QStringLiteral("报表文件的版本（%1）比本程序支持的版本（%2）新，"
                                                 "请升级程序")
                                      .arg(version)
                                      .arg(ReportFormatVersion)};
        }
        report.name = a.text("name");
    }
    int objectCount = 0;
    // Only direct children of report are read here; each branch leaves the reader on that child's
    // end tag before the next readNextStartElement.
    while (error.isEmpty() && xml.readNextStartElement()) {
        const TAttributes a(xml.attributes(), error);
        if (xml.name() == u"page") {
            // A missing page element keeps the template's defaults; a page element with missing
            // attributes takes 210 by 297 mm paper with 10 mm margins.
            report.page.paperSize = QSizeF(a.length("width", 210, 1), a.length("height", 297, 1));
            report.page.marginLeft = a.length("left", 10, 0);
            report.page.marginTop = a.length("top", 10, 0);
            report.page.marginRight = a.length("right", 10, 0);
            report.page.marginBottom = a.length("bottom", 10, 0);
            xml.skipCurrentElement();
        } else if (xml.name() == u"print") {
            // fullpage is true when the attribute is missing, while both offsets default to 0.
            report.print.fullPage = a.flag("fullpage", true);
            report.print.offsetX = a.length("offsetx", 0);
            report.print.offsetY = a.length("offsety", 0);
            xml.skipCurrentElement();
        } else if (xml.name() == u"band") {
            TReportBand band;
            // A failed band is not appended; its fault is already in error, which ends this loop.
            if (readBand(xml, band, error, objectCount))
                report.bands.append(std::move(band));
        } else {
            xml.skipCurrentElement();
        }
    }
    // Reader errors, such as bad syntax or a child inside an object, end the loops without a
    // message; they are turned into one here, unless an attribute fault came first.
    if (error.isEmpty() && xml.hasError()) {
        error = QStringLiteral("模板不是有效的XML文件（第%1行：%2）")
                    .arg(xml.lineNumber())
                    .arg(xml.errorString());
    }
    if (!error.isEmpty())
        return {std::nullopt, error};
    return {std::move(report), {}};
}

QByteArray WriteReportTemplate(const TReportTemplate &report)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    // Nested elements are indented by one space, so each object starts on its own line under its
    // band.
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("report"));
    // The current version is always written, so ReadReportTemplate accepts the file.
    xml.writeAttribute(QStringLiteral("version"), QString::number(ReportFormatVersion));
    xml.writeAttribute(QStringLiteral("name"), report.name);

    const TReportPageSetup &page = report.page;
    xml.writeStartElement(QStringLiteral("page"));
    xml.writeAttribute(QStringLiteral("width"), number(page.paperSize.width()));
    xml.writeAttribute(QStringLiteral("height"), number(page.paperSize.height()));
    xml.writeAttribute(QStringLiteral("left"), number(page.marginLeft));
    xml.writeAttribute(QStringLiteral("top"), number(page.marginTop));
    xml.writeAttribute(QStringLiteral("right"), number(page.marginRight));
    xml.writeAttribute(QStringLiteral("bottom"), number(page.marginBottom));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("print"));
    xml.writeAttribute(QStringLiteral("fullpage"),
                       report.print.fullPage ? QStringLiteral("1") : QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("offsetx"), number(report.print.offsetX));
    xml.writeAttribute(QStringLiteral("offsety"), number(report.print.offsetY));
    xml.writeEndElement();

    for (const TReportBand &band : report.bands) {
        xml.writeStartElement(QStringLiteral("band"));
        xml.writeAttribute(QStringLiteral("kind"), nameOf(BandKinds, int(band.kind)));
        // The band's name, top and height are always written; dataset and minrows are written only
        // when set, and the reader's fallbacks for them are empty and 0.
        xml.writeAttribute(QStringLiteral("name"), band.name);
        xml.writeAttribute(QStringLiteral("top"), number(band.top));
        xml.writeAttribute(QStringLiteral("height"), number(band.height));
        if (!band.dataset.isEmpty())
            xml.writeAttribute(QStringLiteral("dataset"), band.dataset);
        if (band.minRows > 0)
            xml.writeAttribute(QStringLiteral("minrows"), QString::number(band.minRows));
        for (const TReportObject &object : band.objects)
            writeObject(xml, object);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}
