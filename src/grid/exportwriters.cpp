/*
 * Turns a TGridExportData into the bytes of one export file. ExportBytes picks a writer by format:
 * the two spreadsheet formats go through sheetOf to the sheet writers, which may refuse and report
 * why. Html and rtf build a page or document with a title, a header row, the rows and the footer
 * row. Txt and csv share delimited, which differs only in the separator and in the per-cell
 * function that keeps a cell from breaking its line.
 */
#include "grid/exportwriters.h"

#include "sheets/xlswriter.h"
#include "sheets/xlsxwriter.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

TSheetData sheetOf(const TGridExportData &data)
{
    TSheetData sheet;
    sheet.name = data.title;
    // One header row of titles, then every row's values as they are; widths turn from screen
    // pixels into spreadsheet characters, so 87 px gives about 12.4.
    sheet.headerRows = 1;
    QVariantList titles;
    for (const QString &title : data.titles)
        titles.append(title);
    sheet.rows.reserve(data.values.size() + 1);
    sheet.rows.append(titles);
    sheet.rows.append(data.values);
    for (const int pixels : data.widths)
        sheet.columnWidths.append(pixels / 7.0); // a spreadsheet character is about 7 pixels
    return sheet;
}

QString htmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QByteArray html(const TGridExportData &data)
{
    QString out;
    out.reserve(int(data.texts.size()) * data.titles.size() * 24 + 512);
    out += u"<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>"_s %
           htmlEscaped(data.title) % u"</title>\r\n</head>\r\n<body>\r\n"_s;
    if (!data.title.isEmpty())
        out += u"<h3>"_s % htmlEscaped(data.title) % u"</h3>\r\n"_s;
    out += u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n<thead>\r\n<tr>"_s;
    for (const QString &title : data.titles)
        out += u"<th>"_s % htmlEscaped(title) % u"</th>"_s;
    out += u"</tr>\r\n</thead>\r\n<tbody>\r\n"_s;
    // Writes one table row; number columns are right-aligned, so the footer's sums line up under
    // the number cells above them.
    const auto row = [&](const QStringList &cells) {
        out += u"<tr>"_s;
        for (qsizetype c = 0; c < cells.size(); ++c)
            out += (data.numeric.value(c) ? u"<td align=\"right\">"_s : u"<td>"_s) %
                   htmlEscaped(cells[c]) % u"</td>"_s;
        out += u"</tr>\r\n"_s;
    };
    for (const QStringList &cells : data.texts)
        row(cells);
    out += u"</tbody>\r\n"_s;
    if (!data.footer.isEmpty()) {
        out += u"<tfoot>\r\n"_s;
        row(data.footer);
        out += u"</tfoot>\r\n"_s;
    }
    out += u"</table>\r\n</body>\r\n</html>\r\n"_s;
    return out.toUtf8();
}

// RTF text: control characters escaped, everything beyond ASCII as \uN (signed 16-bit)
// followed by its one-character fallback written as \'3f, which every reader skips right.
QByteArray rtfText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        if (code == u'\\' || code == u'{' || code == u'}') {
            out += '\\';
            out += char(code);
        } else if (code == u'\n') {
            out += "\\line ";
        } else if (code < 0x20) {
            out += ' ';
        } else if (code < 0x80) {
            out += char(code);
        } else {
            out += "\\u" + QByteArray::number(qint16(code)) + "\\'3f";
        }
    }
    return out;
}

QByteArray rtf(const TGridExportData &data)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
                     "{\\fonttbl{\\f0\\fnil\\fcharset134 " +
                     rtfText(QStringLiteral("宋体")) + ";}}\r\n\\paperw11906\\paperh16838\r\n";
    if (!data.title.isEmpty())
        out += "\\pard\\qc\\b\\fs30 " + rtfText(data.title) + "\\b0\\par\r\n";
    // the table's row definition: single borders around and between all cells, then the
    // cells' right edges in twips (15 per pixel at 96 dpi)
    QByteArray rowDefinition = "\\trowd\\trgaph60\\trbrdrt\\brdrs\\trbrdrl\\brdrs\\trbrdrb\\brdrs"
                               "\\trbrdrr\\brdrs\\trbrdrh\\brdrs\\trbrdrv\\brdrs";
    int edge = 0;
    for (qsizetype c = 0; c < data.titles.size(); ++c) {
        // Each column's right edge adds its width times 15 twips, with 20 px as the least: widths
        // 87 and 54 give \cellx1305 and \cellx2115.
        edge += std::max(data.widths.value(c), 20) * 15;
        rowDefinition += "\\cellx" + QByteArray::number(edge);
    }
    rowDefinition += "\r\n";
    // Every row repeats the row definition; cells.value(c) gives an empty cell when a row has
    // fewer cells than there are titles.
    const auto row = [&](const QStringList &cells, bool bold) {
        out += rowDefinition;
        for (qsizetype c = 0; c < data.titles.size(); ++c) {
            out += data.numeric.value(c) ? "\\pard\\intbl\\qr\\fs20" : "\\pard\\intbl\\ql\\fs20";
            out += bold ? "\\b " : " ";
            out += rtfText(cells.value(c));
            out += bold ? "\\b0\\cell" : "\\cell";
        }
        out += "\\row\r\n";
    };
    // Titles and footer are bold; the rows of data are not.
    row(data.titles, true);
    for (const QStringList &cells : data.texts)
        row(cells, false);
    if (!data.footer.isEmpty())
        row(data.footer, true);
    out += "\\pard\\par}\r\n";
    return out;
}

QString csvCell(const QString &text)
{
    // Only cells with a comma, quote or line break are quoted, with inner quotes doubled: He said
    // "hi" becomes "He said ""hi""".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' % quoted % u'"';
}

// Tabs and line breaks inside a cell would start a new cell or line.
QString txtCell(QString text)
{
    return text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
}

// Writes the titles, then the rows, one CR LF line each; no footer line is written in these
// formats. Because cell is a plain function pointer, ExportBytes can only pass it lambdas that
// capture nothing.
QByteArray delimited(const TGridExportData &data, QChar separator, QString (*cell)(QString))
{
    QString out;
    out.reserve(int(data.texts.size()) * data.titles.size() * 12 + 256);
    const auto line = [&](const QStringList &cells) {
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c > 0)
                out += separator;
            out += cell(cells[c]);
        }
        out += u"\r\n"_s;
    };
    line(data.titles);
    for (const QStringList &cells : data.texts)
        line(cells);
    return Utf8Bom + out.toUtf8();
}

} // namespace

std::optional<QByteArray> ExportBytes(const TGridExportData &data, TExportFormat format,
                                      QString *error)
{
    switch (format) {
    case TExportFormat::Xls:
        return XlsWorkbookBytes({sheetOf(data)}, error);
    case TExportFormat::Xlsx:
        return XlsxWorkbookBytes({sheetOf(data)}, error);
    case TExportFormat::Htm:
        return html(data);
    case TExportFormat::Rtf:
        return rtf(data);
    case TExportFormat::Txt:
        return delimited(data, u'\t', [](QString text) { return txtCell(std::move(text)); });
    case TExportFormat::Csv:
        return delimited(data, u',', [](QString text) { return csvCell(text); });
    }
    // Reached only when format holds none of the enumerators' values.
    if (error)
        *error = QStringLiteral("unknown export format");
    return std::nullopt;
}
