/*
 * Reads the first worksheet of a BIFF8 workbook stream taken out of a compound file.
 * ReadXlsWorkbook picks the Workbook stream and hands it to TXlsReader. TXlsReader first walks the
 * global records up to their EOF, collecting date mode, sheet names and offsets, shared strings,
 * cell styles and custom formats. It then seeks to the first worksheet and turns each cell record
 * into text through store. TRecordReader joins CONTINUE records onto the record before them and
 * notes where each one began, and TFieldReader uses those marks to read texts split across
 * records. The globals must be read before the sheet, because cells point into the shared strings
 * and styles.
 */
#include "sheets/xlsreader.h"

#include "sheets/compoundreader.h"
#include "sheets/sheetcells.h"

#include <QHash>
#include <QtEndian>
#include <cstring>
#include <optional>

namespace {

// BIFF8 record types read here.
enum : quint16
{
    Formula = 0x0006,
    Eof = 0x000A,
    FilePass = 0x002F,
    DateMode = 0x0022,
    Continue = 0x003C,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    LabelSst = 0x00FD,
    Sst = 0x00FC,
    RString = 0x00D6,
    Xf = 0x00E0,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Rk = 0x027E,
    Format = 0x041E,
    // Only this BOF type is accepted, both at the start of the stream and at a worksheet's offset.
    Bof = 0x0809,
};

// store treats any column index from 256 up as a corrupt file.
constexpr int MaxColumns = 256; // an .xls sheet has columns A to IV

// One record: its type and its data with the data of the CONTINUE records after it.
struct TRecord
{
    quint16 type = 0;
    QByteArray data;
    // The offsets are ascending because each one is the data size at the moment it was appended; a
    // 100-byte record followed by a 20-byte CONTINUE gives data of 120 bytes and segments {100}.
    QList<qsizetype> segments; // where each CONTINUE's data starts inside `data`
};

// Reads records one after the other from a workbook stream.
class TRecordReader
{
public:
    explicit TRecordReader(const QByteArray &stream) : m_stream(stream) {}

    // The offset is measured from the start of the stream; readSheet uses it to jump to a
    // BOUNDSHEET's position.
    void seek(qsizetype offset) { m_at = offset; }
    bool atEnd() const { return m_at + 4 > m_stream.size(); }

    // The next record, or std::nullopt at the end or when a length runs past the stream.
    std::optional<TRecord> next()
    {
        // Reads one record, then absorbs every CONTINUE record that follows it.
        TRecord record;
        if (!readOne(record.type, record.data))
            return std::nullopt;
        // The type is only peeked here; readOne consumes the record only when it is a CONTINUE.
        while (m_at + 4 <= m_stream.size() &&
               qFromLittleEndian<quint16>(m_stream.constData() + m_at) == Continue) {
            quint16 type = 0;
            QByteArray more;
            // A truncated CONTINUE fails the whole record, which ends the caller's loop and is
            // reported as a missing EOF.
            if (!readOne(type, more))
                return std::nullopt;
            record.segments << record.data.size();
            record.data += more;
        }
        return record;
    }

private:
    bool readOne(quint16 &type, QByteArray &data)
    {
        if (m_at + 4 > m_stream.size())
            return false;
        type = qFromLittleEndian<quint16>(m_stream.constData() + m_at);
        const quint16 length = qFromLittleEndian<quint16>(m_stream.constData() + m_at + 2);
        // A length that runs past the stream leaves m_at unmoved and yields no record.
        if (m_at + 4 + length > m_stream.size())
            return false;
        data = m_stream.mid(m_at + 4, length);
        m_at += 4 + length;
        return true;
    }

    const QByteArray &m_stream;
    qsizetype m_at = 0;
};

// Reads the fields of one record's data; any read past the end sets `failed`.
class TFieldReader
{
public:
    // Holds references to the record's data and segments, so the record must outlive the reader;
    // in the loops it lives for one iteration.
    explicit TFieldReader(const TRecord &record, qsizetype at = 0)
        : m_data(record.data), m_segments(record.segments), m_at(at)
    {
    }

    bool failed = false;

    qsizetype position() const { return m_at; }
    qsizetype remaining() const { return m_data.size() - m_at; }
    // Negative counts are refused, so skip can never move backwards.
    bool has(qsizetype bytes) const { return bytes >= 0 && m_at + bytes <= m_data.size(); }
    // On failure the position stays where it is, unlike read, which jumps to the end.
    void skip(qsizetype bytes)
    {
        if (!has(bytes))
            failed = true;
        else
            m_at += bytes;
    }
    quint8 u8() { return read<quint8>(); }
    quint16 u16() { return read<quint16>(); }
    quint32 u32() { return read<quint32>(); }
    double f64()
    {
        const quint64 bits = read<quint64>();
        double value = 0;
        // The eight little-endian bytes are reinterpreted as an IEEE double, not converted.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A unicode text of BIFF8: its character count (of `countBytes` bytes), a flags byte,
    // rich text and extension sizes, then the characters, one byte each (Latin-1) or two
    // (UTF-16). Characters that run on into a CONTINUE record begin there with a new flags
    // byte; the formatting after them is skipped.
    QString text(int countBytes)
    {
        const quint32 characters = countBytes == 1 ? u8() : u16();
        quint8 flags = u8();
        const quint16 runs = (flags & 0x08) ? u16() : 0;
        const quint32 extension = (flags & 0x04) ? u32() : 0;
        QString result;
        quint32 left = characters;
        while (left > 0 && !failed) {
            // At a CONTINUE boundary a fresh flags byte comes before the characters; only its
            // width bit is used from here on.
            if (isSegmentStart(m_at))
                flags = u8(); // characters continued in the next record state their width
            const bool wide = flags & 0x01;
            const qsizetype segmentEnd = nextSegmentStart(m_at);
            // This counts only whole characters before the boundary; five bytes of wide text give
            // 2.
            const qsizetype fit = (segmentEnd - m_at) / (wide ? 2 : 1);
            const quint32 take = quint32(std::min<qsizetype>(left, fit));
            // No whole character fits: at the end of the data the text is broken; otherwise the
            // odd byte before the boundary is skipped and reading resumes in the next segment.
            if (take == 0) {
                if (segmentEnd >= m_data.size()) {
                    failed = true;
                    break;
                }
                m_at = segmentEnd; // the rest begins in the next segment
                continue;
            }
            const char *bytes = m_data.constData() + m_at;
            if (wide)
                result += QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes), take);
            else
                result += QString::fromLatin1(bytes, take);
            m_at += qsizetype(take) * (wide ? 2 : 1);
            left -= take;
        }
        // Formatting runs take four bytes each and the extension bytes follow them; a skip past
        // the end also fails the text.
        skip(qsizetype(runs) * 4);
        skip(qsizetype(extension));
        // An empty text is valid, so callers test failed rather than the returned string.
        return failed ? QString() : result;
    }

private:
    // A failed read moves to the end of the data, so every read after it also fails and returns
    // zero.
    template <typename T> T read()
    {
        if (!has(sizeof(T))) {
            failed = true;
            m_at = m_data.size();
            return T{};
        }
        const T value = qFromLittleEndian<T>(m_data.constData() + m_at);
        m_at += sizeof(T);
        return value;
    }
    bool isSegmentStart(qsizetype at) const { return m_segments.contains(at); }
    // Relies on the ascending order of the segments; with no later segment, the end of the data is
    // the limit.
    qsizetype nextSegmentStart(qsizetype at) const
    {
        for (qsizetype start : m_segments) {
            if (start > at)
                return start;
        }
        return m_data.size();
    }

    const QByteArray &m_data;
    const QList<qsizetype> &m_segments;
    qsizetype m_at;
};

// What the workbook's global records say.
struct TGlobals
{
    bool date1904 = false;
    // Names include every sheet kind, while sheetOffsets holds worksheets only, so the two lists
    // can differ in length and index.
    QStringList sheetNames;      // every sheet, charts and macro sheets too
    QList<quint32> sheetOffsets; // of the worksheets, in order
    QStringList strings;
    // Indexed by the order of the XF records, which is the style index that cell records carry.
    QList<quint16> xfFormats; // number format of each cell style
    // Maps a FORMAT id to whether its code shows a date; a later FORMAT with the same id replaces
    // the earlier entry.
    QHash<int, bool> customDate;

    // A custom FORMAT overrides the built-in table for the same id; for example, style 3 pointing
    // at format 14 with no FORMAT record counts as a date. An unknown style is never a date.
    bool isDateStyle(quint16 xf) const
    {
        if (xf >= xfFormats.size())
            return false;
        const int format = xfFormats[xf];
        return customDate.value(format, IsBuiltInDateFormat(format));
    }
};

// Reads one stream once; it keeps references to the stream and options, so both must outlive the
// reader.
class TXlsReader
{
public:
    TXlsReader(const QByteArray &stream, const TSheetReadOptions &options)
        : m_stream(stream), m_records(stream), m_options(options)
    {
    }

    TSheetReadResult read()
    {
        // The globals come first, because cell records index the strings and styles they collect.
        if (const auto failure = readGlobals())
            return *failure;
        TSheetReadResult result;
        result.sheetNames = m_globals.sheetNames;
        // A workbook with no worksheet, only charts, still succeeds, with names and no rows.
        if (m_options.namesOnly || m_globals.sheetOffsets.isEmpty())
            return result;
        // Only the first worksheet in BOUNDSHEET order is read.
        if (const auto failure = readSheet(m_globals.sheetOffsets.first()))
            return *failure;
        TrimSheetRows(m_rows);
        result.rows = std::move(m_rows);
        return result;
    }

private:
    static TSheetReadResult Broken(const QString &detail)
    {
        return SheetFailure(TSheetError::Corrupt, detail);
    }

    std::optional<TSheetReadResult> readGlobals()
    {
        const auto bof = m_records.next();
        if (!bof || bof->type != Bof || bof->data.size() < 4)
            return Broken(QStringLiteral("BOF"));
        // The first field is the version; any value but 0x0600 is refused with a message asking
        // the user to resave the file.
        if (qFromLittleEndian<quint16>(bof->data.constData()) != 0x0600)
            return SheetFailure(TSheetError::Corrupt,
                                QStringLiteral("Excel 5.0/95，请在EXCEL中另存为新格式"));
        // The loop ends successfully at EOF; running out of records, or a truncated one, falls
        // through to Broken.
        while (const auto record = m_records.next()) {
            TFieldReader fields(*record);
            switch (record->type) {
            case Eof:
                return std::nullopt;
            case FilePass:
                // A FILEPASS record means the workbook is encrypted, so no later record could be
                // read as plain data.
                return SheetFailure(TSheetError::Encrypted);
            case DateMode:
                // The value 1 selects the 1904 date system; any other value keeps 1900.
                m_globals.date1904 = fields.u16() == 1;
                break;
            case BoundSheet: {
                // This is the offset of the sheet's BOF within the stream; only kind 0 records
                // one, while every kind contributes its name.
                const quint32 offset = fields.u32();
                fields.skip(1); // visibility
                const quint8 kind = fields.u8();
                const QString name = fields.text(1);
                if (fields.failed)
                    return Broken(QStringLiteral("BOUNDSHEET"));
                if (kind == 0)
                    m_globals.sheetOffsets << offset;
                m_globals.sheetNames << name;
                break;
            }
            case Format: {
                const quint16 id = fields.u16();
                const QString code = fields.text(2);
                if (fields.failed)
                    return Broken(QStringLiteral("FORMAT"));
                m_globals.customDate.insert(id, IsDateFormatCode(code));
                break;
            }
            // The first two bytes are skipped; the next two are this style's format id, stored at
            // the style's own index.
            case Xf:
                fields.skip(2);
                m_globals.xfFormats << fields.u16();
                break;
            case Sst: {
                fields.skip(4);
                const quint32 unique = fields.u32();
                // Each string takes at least three bytes, so a count above the record's byte
                // length cannot be real and is refused before any string is read.
                if (fields.failed || unique > quint32(record->data.size()))
                    return Broken(QStringLiteral("SST"));
                for (quint32 i = 0; i < unique; ++i) {
                    // text continues across the CONTINUE records that split a large string table.
                    m_globals.strings << fields.text(2);
                    if (fields.failed)
                        return Broken(QStringLiteral("SST"));
                }
                break;
            }
            default:
                break;
            }
        }
        return Broken(QStringLiteral("EOF"));
    }

    std::optional<TSheetReadResult> readSheet(quint32 offset)
    {
        // An offset outside the stream is refused before seeking.
        if (offset >= quint32(m_stream.size()))
            return Broken(QStringLiteral("BOUNDSHEET"));
        m_records.seek(offset);
        const auto bof = m_records.next();
        if (!bof || bof->type != Bof)
            return Broken(QStringLiteral("BOF"));
        // Holds a formula cell whose text comes in the STRING record that follows it; -1 means
        // none is pending.
        qint32 pendingRow = -1; // a formula whose text comes in the next STRING record
        qint32 pendingColumn = -1;
        while (const auto record = m_records.next()) {
            TFieldReader fields(*record);
            switch (record->type) {
            case Eof:
                return std::nullopt;
            case LabelSst: {
                const quint16 row = fields.u16(), column = fields.u16();
                fields.skip(2);
                // The index refers to the string table built by readGlobals; an index past its end
                // makes the file corrupt.
                const quint32 index = fields.u32();
                if (fields.failed || index >= quint32(m_globals.strings.size()))
                    return Broken(QStringLiteral("LABELSST"));
                if (auto failure = store(row, column, m_globals.strings[index]))
                    return failure;
                break;
            }
            case Label:
            case RString: {
                const quint16 row = fields.u16(), column = fields.u16();
                fields.skip(2);
                const QString text = fields.text(2);
                if (fields.failed)
                    return Broken(QStringLiteral("LABEL"));
                if (auto failure = store(row, column, text))
                    return failure;
                break;
            }
            case Number: {
                const quint16 row = fields.u16(), column = fields.u16(), xf = fields.u16();
                const double value = fields.f64();
                if (fields.failed)
                    return Broken(QStringLiteral("NUMBER"));
                if (auto failure = store(row, column, numberText(value, xf)))
                    return failure;
                break;
            }
            case Rk: {
                const quint16 row = fields.u16(), column = fields.u16(), xf = fields.u16();
                const quint32 rk = fields.u32();
                if (fields.failed)
                    return Broken(QStringLiteral("RK"));
                if (auto failure = store(row, column, numberText(RkValue(rk), xf)))
                    return failure;
                break;
            }
            case MulRk: {
                const quint16 row = fields.u16(), first = fields.u16();
                // After row and first column, each cell takes six bytes (style and RK), and the
                // last two bytes give the last column; a record of 24 bytes leaves 20, and (20 −
                // 2) / 6 = 3 cells.
                const qsizetype count = (fields.remaining() - 2) / 6;
                for (qsizetype i = 0; i < count && !fields.failed; ++i) {
                    const quint16 xf = fields.u16();
                    const quint32 rk = fields.u32();
                    if (auto failure =
                            store(row, quint32(first) + quint32(i), numberText(RkValue(rk), xf)))
                        return failure;
                }
                if (fields.failed)
                    return Broken(QStringLiteral("MULRK"));
                break;
            }
            case BoolErr: {
                const quint16 row = fields.u16(), column = fields.u16();
                fields.skip(2);
                const quint8 value = fields.u8(), isError = fields.u8();
                if (fields.failed)
                    return Broken(QStringLiteral("BOOLERR"));
                // Error cells are stored as empty text; booleans become TRUE or FALSE.
                if (auto failure = store(row, column, isError ? QString() : BoolText(value)))
                    return failure;
                break;
            }
            case Formula: {
                const quint16 row = fields.u16(), column = fields.u16(), xf = fields.u16();
                if (!fields.has(8))
                    return Broken(QStringLiteral("FORMULA"));
                const QByteArray result = record->data.mid(fields.position(), 8);
                QString text;
                // When bytes 6 and 7 are both 0xFF, the result is not a number and byte 0 gives
                // its kind; otherwise all eight bytes are a double.
                if (quint8(result[6]) == 0xFF && quint8(result[7]) == 0xFF) {
                    switch (quint8(result[0])) {
                    case 0: // the text comes in the STRING record after this one
                        pendingRow = row;
                        pendingColumn = column;
                        break;
                    case 1:
                        text = BoolText(quint8(result[2]));
                        break;
                    default: // an error or an empty text
                        break;
                    }
                } else {
                    // The reader still stands at the result, so f64 reads the same eight bytes
                    // that were copied above.
                    text = numberText(fields.f64(), xf);
                }
                // A string result is stored empty for now and replaced when its STRING record
                // arrives.
                if (auto failure = store(row, column, text))
                    return failure;
                break;
            }
            case String:
                // A STRING record with no pending formula is ignored.
                if (pendingRow >= 0) {
                    const QString text = fields.text(2);
                    if (fields.failed)
                        return Broken(QStringLiteral("STRING"));
                    if (auto failure = store(quint32(pendingRow), quint32(pendingColumn), text))
                        return failure;
                    // Cleared so that a stray STRING record later cannot overwrite this cell.
                    pendingRow = pendingColumn = -1;
                }
                break;
            default:
                break;
            }
        }
        return Broken(QStringLiteral("EOF"));
    }

    std::optional<TSheetReadResult> store(quint32 row, quint32 column, const QString &text)
    {
        // Columns are checked before rows, so an impossible column reports corruption rather than
        // too many rows.
        if (column >= MaxColumns)
            return Broken(QStringLiteral("column"));
        // Row indexes count the title row, so the message gives maxRows − 1 data rows; by default
        // row index 100001 fails and the message says 100000.
        if (qsizetype(row) >= m_options.maxRows)
            return SheetFailure(TSheetError::TooManyRows, QString::number(m_options.maxRows - 1));
        // Missing rows and cells are padded with empty entries; a later record for the same cell
        // overwrites the earlier one.
        while (m_rows.size() <= qsizetype(row))
            m_rows.append(QStringList());
        QStringList &cells = m_rows[row];
        while (cells.size() <= qsizetype(column))
            cells << QString();
        cells[column] = text;
        return std::nullopt;
    }

    QString numberText(double value, quint16 xf) const
    {
        if (m_globals.isDateStyle(xf)) {
            // SheetDateText gives an empty result for values outside the date range, so such
            // values fall back to number text.
            const QString date = SheetDateText(value, m_globals.date1904);
            if (!date.isEmpty())
                return date;
        }
        return SheetNumberText(value);
    }

    static QString BoolText(quint8 value)
    {
        return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    }

    // A number in RK form: 30 bits of an integer or of the high bits of a double, perhaps
    // divided by 100.
    static double RkValue(quint32 rk)
    {
        double value = 0;
        // With bit 1 set, the value is a 30-bit integer; shifting it as a signed qint32 keeps its
        // sign.
        if (rk & 0x02) {
            value = double(qint32(rk) >> 2);
        } else {
            // Otherwise the upper 30 bits become the high half of a double whose low 32 bits are
            // zero.
            const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
            std::memcpy(&value, &bits, sizeof value);
        }
        // Bit 0 divides by 100; rk 4939, which is (1234 << 2) | 3, gives 12.34.
        return (rk & 0x01) ? value / 100 : value;
    }

    const QByteArray &m_stream;
    TRecordReader m_records;
    const TSheetReadOptions &m_options;
    TGlobals m_globals;
    QList<QStringList> m_rows;
};

} // namespace

TSheetReadResult ReadXlsWorkbook(const QByteArray &file, const TSheetReadOptions &options)
{
    TCompoundFileReader compound(file);
    if (!compound.isValid())
        return SheetFailure(TSheetError::Corrupt, QStringLiteral("compound file"));
    // A password-protected .xlsx is stored in a compound file under this stream, so it is reported
    // as encrypted rather than unreadable.
    if (compound.hasStream(u"EncryptedPackage"))
        return SheetFailure(TSheetError::Encrypted); // an .xlsx saved with a password
    QByteArray stream = compound.stream(u"Workbook");
    // A Book stream with no Workbook stream is the older format, refused with the same resave
    // message as a non-BIFF8 BOF.
    if (stream.isEmpty() && compound.hasStream(u"Book"))
        return SheetFailure(TSheetError::Corrupt,
                            QStringLiteral("Excel 5.0/95，请在EXCEL中另存为新格式"));
    // No workbook stream means some other kind of compound file; a non-empty stream in a compound
    // file no longer valid is reported as corrupt.
    if (stream.isEmpty() || !compound.isValid())
        return SheetFailure(stream.isEmpty() ? TSheetError::NotAWorkbook : TSheetError::Corrupt);
    // The temporary reader lives until read() returns, so its references to the local stream and
    // the options remain valid.
    return TXlsReader(stream, options).read();
}
