/*
 * Turns delimited text into sheet rows. DecodeCsvText chooses the encoding from a byte-order mark,
 * falling back from UTF-8 to GBK. DetectSeparator counts candidates on the first line outside
 * quotes. ParseDelimitedText is a per-character state machine that builds fields and rows and
 * stops at the row limit. ReadCsvWorkbook joins these and names the single sheet.
 */
#include "sheets/csvreader.h"

#include "sheets/sheetcells.h"

#include <QStringDecoder>

namespace {

QChar DetectSeparator(QStringView text)
{
    int commas = 0;
    int tabs = 0;
    int semicolons = 0;
    bool quoted = false;
    // A quote toggles quoting, so separators and line breaks inside quotes do not count and do not
    // end the first line.
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'\n' || c == u'\r')
            break;
        else if (c == u',')
            ++commas;
        else if (c == u'\t')
            ++tabs;
        else if (c == u';')
            ++semicolons;
    }
    // Tabs win only over more commas and at least as many semicolons; semicolons need more than
    // commas. For example, "a;b\tc" gives a tab, and a line with none of the three gives a comma.
    if (tabs > commas && tabs >= semicolons)
        return u'\t';
    if (semicolons > commas)
        return u';';
    return u',';
}

} // namespace

QString DecodeCsvText(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        // The two-byte mark is dropped; its order picks little- or big-endian.
        return utf16.decode(QByteArrayView(bytes).sliced(2));
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // Only text that is valid UTF-8 is kept as UTF-8.
    if (!utf8.hasError())
        return text;
    QStringDecoder gbk("GBK");
    // When this Qt build has no GBK codec, the UTF-8 text, with its replacement characters, is
    // returned.
    if (!gbk.isValid())
        return text;
    return gbk.decode(bytes);
}

TSheetReadResult ReadCsvWorkbook(const QByteArray &bytes, const TSheetReadOptions &options)
{
    // Zero bytes mean a binary file, unless a UTF-16 mark explains them; UTF-16 without a mark is
    // rejected.
    if (bytes.contains('\0') && !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF"))
        return SheetFailure(TSheetError::NotAWorkbook);
    const QString text = DecodeCsvText(bytes);
    TSheetReadResult result;
    if (!options.namesOnly)
        result = ParseDelimitedText(text, DetectSeparator(text), options);
    // A successful read has exactly one sheet name.
    if (result.ok())
        result.sheetNames = QStringList{QStringLiteral("Sheet1")};
    return result;
}

TSheetReadResult ParseDelimitedText(QStringView text, QChar separator,
                                    const TSheetReadOptions &options)
{
    TSheetReadResult result;

    QStringList row;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool rowStarted = false; // something of the current row was read
    const auto endRow = [&]() {
        row << field;
        field.clear();
        result.rows << row;
        row.clear();
        rowStarted = false;
        // Fails once the row count passes maxRows.
        return result.rows.size() <= options.maxRows;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes is one literal quote.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    // A closing quote ends quoting, but later characters still join the field,
                    // e.g. "ab"c gives abc.
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; a"b keeps its quote as text.
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            rowStarted = true;
        } else if (c == separator) {
            row << field;
            field.clear();
            rowStarted = true;
        } else if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break, and a lone CR or LF is also a break.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (!endRow())
                return SheetFailure(TSheetError::TooManyRows, QString::number(options.maxRows - 1));
        } else {
            field += c;
            rowStarted = true;
        }
    }
    // A last line without a break is still a row; text that ends in a break adds no empty row.
    if (rowStarted || !field.isEmpty()) {
        if (!endRow())
            return SheetFailure(TSheetError::TooManyRows, QString::number(options.maxRows - 1));
    }
    TrimSheetRows(result.rows);
    return result;
}
