/*
 * Builds an Excel 97-2003 workbook in memory and wraps it in a compound file under the stream name
 * "Workbook". Each sheet is first turned into its own substream: BOF, column widths, DIMENSIONS,
 * one record per non-null cell, WINDOW2 and EOF. While this happens, the sheet's texts are
 * gathered into one TStringTable shared by all sheets. The global records are then written:
 * codepage, window, fonts, cell formats, the Normal style, one BOUNDSHEET per sheet, the SST and
 * EOF. Each BOUNDSHEET holds the absolute offset of its sheet's BOF, so the size of everything
 * before the first sheet is measured before those offsets are filled in.
 */
#include "sheets/xlswriter.h"

#include "sheets/compoundfile.h"
#include "sheets/savefile.h"
#include "sheets/sheetname.h"

#include <QHash>
#include <QtEndian>
#include <cmath>

namespace {

// BIFF8 record types
enum : quint16
{
    RecBof = 0x0809,
    RecEof = 0x000A,
    RecCodepage = 0x0042,
    RecWindow1 = 0x003D,
    RecFont = 0x0031,
    RecXf = 0x00E0,
    RecStyle = 0x0293,
    RecBoundSheet = 0x0085,
    RecSst = 0x00FC,
    RecContinue = 0x003C,
    RecDimensions = 0x0200,
    RecColInfo = 0x007D,
    RecLabelSst = 0x00FD,
    RecNumber = 0x0203,
    RecBoolErr = 0x0205,
    RecWindow2 = 0x023E,
};

// The largest record body this writer produces; the shared string table is split into CONTINUE
// records at this size.
constexpr int MaxRecordData = 8224;
constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
// cellText cuts every label to this many UTF-16 units.
constexpr int MaxTextLength = 32767;
constexpr quint16 NormalXf = 15; // the first cell format after the 15 style formats
// The cell format that uses the bold font 5; header rows take it.
constexpr quint16 BoldXf = 16;

// Little-endian record data.
class TRecordData
{
public:
    // Each writer appends to m_bytes and returns the object, so a whole record body is built as
    // one chain of calls that ends in bytes().
    TRecordData &u8(quint8 value)
    {
        m_bytes.append(char(value));
        return *this;
    }
    TRecordData &u16(quint16 value)
    {
        char raw[2];
        qToLittleEndian(value, raw);
        m_bytes.append(raw, 2);
        return *this;
    }
    TRecordData &u32(quint32 value)
    {
        char raw[4];
        qToLittleEndian(value, raw);
        m_bytes.append(raw, 4);
        return *this;
    }
    TRecordData &f64(double value)
    {
        char raw[8];
        qToLittleEndian(value, raw);
        m_bytes.append(raw, 8);
        return *this;
    }
    TRecordData &raw(const QByteArray &bytes)
    {
        m_bytes.append(bytes);
        return *this;
    }
    // Characters as UTF-16 with the "high byte" flag set, after a length of 8 or 16 bits.
    TRecordData &unicode(const QString &text, bool shortLength)
    {
        // The length counts UTF-16 code units, as QString::size does, so a character outside the
        // Basic Multilingual Plane counts as two.
        if (shortLength)
            u8(quint8(text.size()));
        else
            u16(quint16(text.size()));
        u8(0x01);
        return utf16(text);
    }
    TRecordData &utf16(QStringView text)
    {
        for (const QChar character : text)
            u16(character.unicode());
        return *this;
    }
    const QByteArray &bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// The 4-byte header is the type followed by the body length, both little-endian 16-bit values, so
// callers keep bodies within MaxRecordData; the SST writer does this by splitting.
void appendRecord(QByteArray &stream, quint16 type, const QByteArray &data)
{
    char head[4];
    qToLittleEndian(type, head);
    qToLittleEndian(quint16(data.size()), head + 2);
    stream.append(head, 4);
    stream.append(data);
}

// kind is 0x0005 for the workbook globals and 0x0010 for a worksheet substream; every other field
// is the same for both.
QByteArray bof(quint16 kind)
{
    return TRecordData().u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(6).bytes();
}

// Both fonts share face, size and character set; only the old bold flag and the weight (400 or
// 700) tell them apart.
QByteArray font(bool bold)
{
    return TRecordData()
        .u16(220)             // 11 points, in twentieths
        .u16(bold ? 0x01 : 0) // the old bold flag, which some readers still take
        .u16(0x7FFF)          // automatic colour
        .u16(bold ? 700 : 400)
        .u16(0)
        .u8(0)
        .u8(0)
        .u8(134) // GB 2312 character set
        .u8(0)
        .unicode(QStringLiteral("宋体"), true)
        .bytes();
}

// Style formats (style true) and cell formats differ only in the parent word and in the attribute
// byte; the attribute byte is set for a cell format whose font is not font 0.
QByteArray xf(quint16 fontIndex, bool style)
{
    return TRecordData()
        .u16(fontIndex)
        .u16(0)                       // General number format
        .u16(style ? 0xFFF5 : 0x0001) // locked; style formats have no parent
        .u8(0x20)                     // bottom-aligned
        .u8(0)
        .u8(0)
        .u8(style || fontIndex == 0 ? 0x00 : 0x08) // the cell's font differs from its style
        .u32(0)
        .u32(0)
        .u16(0x20C0) // pattern colours: automatic
        .bytes();
}

// Shared strings, in order of first use.
class TStringTable
{
public:
    // Every call counts as a use, repeats included, and m_uses becomes the SST's total count. For
    // example, "a", "b", "a" return 0, 1 and 0, leaving m_uses at 3 and two distinct strings.
    quint32 indexOf(const QString &text)
    {
        ++m_uses;
        const auto found = m_index.constFind(text);
        if (found != m_index.cend())
            return *found;
        const quint32 index = quint32(m_strings.size());
        m_index.insert(text, index);
        m_strings.append(text);
        return index;
    }

    // SST and its CONTINUE records; a text that does not fit is split between characters
    // and its rest begins with the flags byte again.
    void write(QByteArray &stream) const
    {
        // The SST body begins with the total number of uses, then the number of distinct strings.
        TRecordData data;
        data.u32(m_uses).u32(quint32(m_strings.size()));
        bool first = true;
        // The first body written becomes the SST record and every later one a CONTINUE; each call
        // starts a fresh empty body.
        const auto flush = [&] {
            appendRecord(stream, first ? RecSst : RecContinue, data.bytes());
            first = false;
            data = TRecordData();
        };
        for (const QString &text : m_strings) {
            // A string's 3-byte header and its first character (2 bytes) are kept in one record.
            // With a body of 8220 bytes, 8220 + 3 + 2 = 8225 exceeds 8224, so the body is flushed
            // first. An empty string needs only its header.
            if (data.size() + 3 + (text.isEmpty() ? 0 : 2) > MaxRecordData)
                flush();
            data.u16(quint16(text.size())).u8(0x01);
            qsizetype done = 0;
            while (done < text.size()) {
                // Room is counted in whole UTF-16 units. After a fresh 3-byte header, for example,
                // (8224 - 3) / 2 = 4110 units fit and one byte stays unused.
                qsizetype room = (MaxRecordData - data.size()) / 2;
                if (room == 0) {
                    flush();
                    data.u8(0x01);
                    room = (MaxRecordData - 1) / 2;
                }
                const qsizetype count = std::min(room, text.size() - done);
                data.utf16(QStringView(text).mid(done, count));
                done += count;
            }
        }
        // Writes whatever remains, so an SST record exists even with no strings (just its 8-byte
        // header).
        flush();
    }

private:
    // Text to its index, for reusing an index on repeated texts.
    QHash<QString, quint32> m_index;
    // The distinct texts; a text's position here is its SST index.
    QStringList m_strings;
    quint32 m_uses = 0;
};

// A value that QVariant cannot turn into a string becomes an empty label.
QString cellText(const QVariant &value)
{
    return value.toString().left(MaxTextLength);
}

QByteArray sheetStream(const TSheetData &sheet, TStringTable &strings)
{
    // DIMENSIONS takes the larger of the widest row and the number of column-width entries.
    int columns = 0;
    for (const QVariantList &row : sheet.rows)
        columns = std::max(columns, int(row.size()));
    columns = std::max(columns, int(sheet.columnWidths.size()));

    QByteArray stream;
    appendRecord(stream, RecBof, bof(0x0010));
    for (int column = 0; column < sheet.columnWidths.size(); ++column) {
        const double width = sheet.columnWidths[column];
        if (width <= 0)
            continue;
        // Widths are in characters, stored as 1/256 units and clamped to 1..255 characters. A
        // width of 12.5 gives 3200; a width of 0.3 gives 77, which is raised to 256.
        const auto units = quint16(std::clamp(std::lround(width * 256), 256L, 65280L));
        appendRecord(stream, RecColInfo,
                     TRecordData()
                         .u16(quint16(column))
                         .u16(quint16(column))
                         .u16(units)
                         .u16(NormalXf)
                         .u16(0)
                         .u16(0)
                         .bytes());
    }
    // First row, one past the last row, first column, one past the last column, then a reserved
    // word.
    appendRecord(stream, RecDimensions,
                 TRecordData()
                     .u32(0)
                     .u32(quint32(sheet.rows.size()))
                     .u16(0)
                     .u16(quint16(columns))
                     .u16(0)
                     .bytes());
    for (int r = 0; r < sheet.rows.size(); ++r) {
        const QVariantList &row = sheet.rows[r];
        // The first headerRows rows use the bold format.
        const quint16 format = r < sheet.headerRows ? BoldXf : NormalXf;
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &value = row[c];
            // A null value writes no record, so that cell stays empty.
            if (value.isNull())
                continue;
            TRecordData cell;
            // Every cell record begins with row, column and format, followed by its own payload.
            cell.u16(quint16(r)).u16(quint16(c)).u16(format);
            switch (value.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                // A NaN or infinite number is not written as NUMBER; it breaks out to the label
                // below and is stored as its text form.
                if (const double number = value.toDouble(); std::isfinite(number)) {
                    appendRecord(stream, RecNumber, cell.f64(number).bytes());
                    continue;
                }
                break;
            case QMetaType::Bool:
                // The value byte is followed by 0, which marks it as a boolean rather than an
                // error code.
                appendRecord(stream, RecBoolErr, cell.u8(value.toBool() ? 1 : 0).u8(0).bytes());
                continue;
            default:
                break;
            }
            // Strings, dates, non-finite numbers and every other type become LABELSST cells that
            // point into the shared table.
            appendRecord(stream, RecLabelSst, cell.u32(strings.indexOf(cellText(value))).bytes());
        }
    }
    appendRecord(
        stream, RecWindow2,
        TRecordData().u16(0x06B6).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0).bytes());
    appendRecord(stream, RecEof, {});
    return stream;
}

} // namespace

// fail stores the message only when error is non-null and always yields std::nullopt.
// SheetsDoNotFit runs first, so later row and column casts to 16 bits never wrap.
std::optional<QByteArray> XlsWorkbookBytes(const QList<TSheetData> &sheets, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (const QString why = SheetsDoNotFit(sheets, MaxRows, MaxColumns, QStringLiteral(".xls"));
        !why.isEmpty())
        return fail(why);

    // One table serves all sheets, so every sheet stream must be built before the SST is written
    // into the tail.
    TStringTable strings;
    QList<QByteArray> sheetStreams;
    for (const TSheetData &sheet : sheets)
        sheetStreams.append(sheetStream(sheet, strings));

    QByteArray globals;
    appendRecord(globals, RecBof, bof(0x0005));
    appendRecord(globals, RecCodepage, TRecordData().u16(1200).bytes()); // UTF-16
    appendRecord(globals, RecWindow1,
                 TRecordData()
                     .u16(0)
                     .u16(0)
                     .u16(0x4000)
                     .u16(0x2000)
                     .u16(0x0038)
                     .u16(0)
                     .u16(0)
                     .u16(1)
                     .u16(0x0258)
                     .bytes());
    for (int i = 0; i < 4; ++i) // fonts 0-3; number 4 does not exist in this format
        appendRecord(globals, RecFont, font(false));
    appendRecord(globals, RecFont, font(true)); // font 5
    // The 15 style formats, indexes 0-14, all use font 0.
    for (int i = 0; i < 15; ++i)
        appendRecord(globals, RecXf, xf(0, true));
    appendRecord(globals, RecXf, xf(0, false)); // 15: normal cells
    appendRecord(globals, RecXf, xf(5, false)); // 16: bold cells
    appendRecord(globals, RecStyle, TRecordData().u16(0x8000).u8(0).u8(0xFF).bytes()); // Normal

    // BOUNDSHEET records carry the sheets' stream offsets: measure first, then write.
    QList<QByteArray> boundSheets;
    // The leading four zero bytes are a placeholder for the sheet's offset, which is filled in
    // below once sizes are known.
    for (int i = 0; i < sheets.size(); ++i)
        boundSheets.append(TRecordData()
                               .u32(0)
                               .u16(0)
                               .unicode(ValidSheetName(sheets[i].name, i + 1), true)
                               .bytes());
    QByteArray tail;
    strings.write(tail);
    appendRecord(tail, RecEof, {});
    // The first sheet's BOF comes after the globals, every BOUNDSHEET record (4-byte header plus
    // body) and the SST+EOF tail. With globals of 500 bytes, a tail of 100 and two 14-byte bodies,
    // it lies at 500 + 100 + 2 × 18 = 636. The second sheet then starts at 636 plus the first
    // sheet's size.
    qsizetype offset = globals.size() + tail.size();
    for (const QByteArray &bound : boundSheets)
        offset += 4 + bound.size();
    for (int i = 0; i < sheets.size(); ++i) {
        // Overwrites the placeholder in place; the body keeps its length, so the sizes summed
        // above stay valid.
        qToLittleEndian(quint32(offset), boundSheets[i].data());
        appendRecord(globals, RecBoundSheet, boundSheets[i]);
        offset += sheetStreams[i].size();
    }
    // The final order is globals with BOUNDSHEETs, the SST, EOF, then the sheets in the same order
    // as their offsets.
    globals += tail;
    for (const QByteArray &sheet : sheetStreams)
        globals += sheet;
    return CompoundFileWithStream(QStringLiteral("Workbook"), globals);
}

bool WriteXlsFile(const QString &fileName, const QList<TSheetData> &sheets, QString *error)
{
    const std::optional<QByteArray> bytes = XlsWorkbookBytes(sheets, error);
    // Short-circuits when building fails; error is set by whichever step failed.
    return bytes && SaveFileBytes(fileName, *bytes, error);
}
