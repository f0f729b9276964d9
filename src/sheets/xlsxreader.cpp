/*
 * Reads the first worksheet of an .xlsx zip package, held in memory, into rows of text, and
 * returns the names of all its sheets. ReadWorkbookInfo follows the package relationships from the
 * root to the workbook part, then to the shared strings, the styles and the first sheet's part,
 * falling back to conventional part names. The shared strings and one date flag per cell style are
 * read next, and TSheetParser walks the sheet XML. It places each row and cell at the number its
 * reference gives and turns every value into text. Problems while reading are gathered in one
 * `broken` flag and end as Encrypted, Corrupt or NotAWorkbook results.
 */
#include "sheets/xlsxreader.h"

#include "sheets/sheetcells.h"

#include <QHash>
#include <QXmlStreamReader>
#include <memory>
#include <optional>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// Parts larger than this are refused rather than inflated (a sheet of a million rows is
// far below it).
constexpr zip_uint64_t MaxPartBytes = 512ULL * 1024 * 1024;
constexpr int MaxColumns = 16384; // column XFD, the last a sheet has

struct TZipCloser
{
    // zip_discard closes the archive without writing anything back to it.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct TZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};
using TZipArchive = std::unique_ptr<zip_t, TZipCloser>;

// A package part's bytes; std::nullopt when the part is missing. A part that cannot be
// inflated sets `broken`.
std::optional<QByteArray> ReadPart(zip_t *archive, const QString &name, bool &broken)
{
    // Part names are looked up case-insensitively.
    const QByteArray utf8 = name.toUtf8();
    const zip_int64_t index = zip_name_locate(archive, utf8.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size must be known and within MaxPartBytes before the buffer is allocated from it.
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE) || stat.size > MaxPartBytes) {
        broken = true;
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, TZipFileCloser> file(
        zip_fopen_index(archive, zip_uint64_t(index), 0));
    if (!file) {
        broken = true;
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    zip_uint64_t done = 0;
    // zip_fread may return fewer bytes than asked, so reading loops until the size is reached, an
    // error occurs or no data is left.
    while (done < stat.size) {
        const zip_int64_t got = zip_fread(file.get(), bytes.data() + done, stat.size - done);
        if (got <= 0)
            break;
        done += zip_uint64_t(got);
    }
    // Getting fewer bytes than stat reported means inflating failed; `broken` is only ever set
    // here, never cleared, so callers can gather it across parts.
    if (done != stat.size) {
        broken = true;
        return std::nullopt;
    }
    return bytes;
}

// The error a zip_fopen or zip_open left: a password-protected member or a broken package.
bool IsEncryptionError(zip_t *archive)
{
    // Reads the archive's last error, so it tells something only right after a failed open of a
    // member or of the archive.
    const int code = zip_error_code_zip(zip_get_error(archive));
    return code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD;
}

// "xl/worksheets/../x.xml" and "/xl/x.xml" as plain part names.
QString ResolvePartName(const QString &baseFolder, const QString &target)
{
    QStringList parts;
    // A leading "/" makes the target absolute from the package root. "xl/worksheets/" with
    // "../sharedStrings.xml" gives "xl/sharedStrings.xml"; a ".." at the root is dropped, so a
    // name never climbs above it.
    const QString joined = target.startsWith(u'/') ? target.mid(1) : baseFolder + target;
    for (const QString &piece : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != u".") {
            parts << piece;
        }
    }
    return parts.join(u'/');
}

struct TRelationship
{
    QString target;
    QString type;
};

// The relationships of a part, by id (targets resolved against the part's folder).
QHash<QString, TRelationship> ReadRelationships(const QByteArray &xml, const QString &baseFolder)
{
    QHash<QString, TRelationship> result;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement() || reader.name() != u"Relationship")
            continue;
        const auto attributes = reader.attributes();
        // External targets are not package parts and are skipped.
        if (attributes.value("TargetMode"_L1) == u"External")
            continue;
        // A repeated Id replaces the earlier entry; on malformed XML the relationships read so far
        // are returned.
        result.insert(attributes.value("Id"_L1).toString(),
                      {ResolvePartName(baseFolder, attributes.value("Target"_L1).toString()),
                       attributes.value("Type"_L1).toString()});
    }
    return result;
}

QString FolderOf(const QString &partName)
{
    const qsizetype slash = partName.lastIndexOf(u'/');
    // "xl/workbook.xml" gives "xl/"; a name with no slash gives an empty folder.
    return slash < 0 ? QString() : partName.left(slash + 1);
}

QString RelsPartOf(const QString &partName)
{
    const qsizetype slash = partName.lastIndexOf(u'/');
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; with no slash, left(0) is empty and
    // "a.xml" gives "_rels/a.xml.rels".
    return partName.left(slash + 1) + QStringLiteral("_rels/") + partName.mid(slash + 1) +
           QStringLiteral(".rels");
}

// The text of a string item (<si> or <is>) the reader stands on: every <t> inside it,
// phonetic runs (<rPh>) left out. Leaves the reader at the item's end.
QString ReadStringItem(QXmlStreamReader &reader)
{
    QString text;
    // depth counts open elements, starting at 1 for the item itself; reaching 0 means its end tag
    // was consumed.
    int depth = 1;
    int phoneticDepth = 0; // inside <rPh>, which holds a reading guide, not the text
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // A <t> read here is not counted in depth because readElementText consumes its end
            // tag. A <t> inside <rPh> is counted like any other element and dropped, so
            // <si><r><t>ab</t></r><rPh><t>x</t></rPh></si> gives "ab".
            if (reader.name() == u"t" && phoneticDepth == 0) {
                text += reader.readElementText(QXmlStreamReader::IncludeChildElements);
                continue; // the reader stands on </t> now
            }
            ++depth;
            if (reader.name() == u"rPh")
                ++phoneticDepth;
        } else if (reader.isEndElement()) {
            --depth;
            if (reader.name() == u"rPh")
                --phoneticDepth;
        }
    }
    return text;
}

QStringList ReadSharedStrings(const QByteArray &xml, bool &broken)
{
    QStringList strings;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"si")
            strings << ReadStringItem(reader);
    }
    // On an XML error the strings read so far are kept and `broken` is set.
    if (reader.hasError())
        broken = true;
    return strings;
}

// For each cell style (index of <xf> in <cellXfs>), whether it shows a date.
QList<bool> ReadDateStyles(const QByteArray &xml)
{
    // Custom formats from <numFmt> override built-in ids and must come before <cellXfs>, since
    // each <xf> is looked up as it is met. A missing numFmtId reads as 0, and <xf> elements
    // outside <cellXfs> are ignored.
    QHash<int, bool> customDate;
    QList<bool> styles;
    QXmlStreamReader reader(xml);
    bool inCellXfs = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto attributes = reader.attributes();
            if (reader.name() == u"numFmt") {
                customDate.insert(attributes.value("numFmtId"_L1).toInt(),
                                  IsDateFormatCode(attributes.value("formatCode"_L1)));
            } else if (reader.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (inCellXfs && reader.name() == u"xf") {
                const int id = attributes.value("numFmtId"_L1).toInt();
                styles << customDate.value(id, IsBuiltInDateFormat(id));
                reader.skipCurrentElement();
            }
        } else if (reader.isEndElement() && reader.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return styles;
}

// "BC12" → column 54 (from 0) and row 11 (from 0); false for anything else.
bool ParseCellReference(QStringView reference, int &column, qint64 &row)
{
    qsizetype i = 0;
    int col = 0;
    while (i < reference.size() && reference[i].isLetter() && reference[i].unicode() < 128) {
        // Letters count in base 26 with A = 1: "BC" is 2 × 26 + 3 = 55, so the column is 54. Only
        // ASCII letters count, and stopping past MaxColumns keeps col from overflowing.
        col = col * 26 + (reference[i].toUpper().unicode() - u'A' + 1);
        if (col > MaxColumns)
            return false;
        ++i;
    }
    // A reference needs letters and then digits, so "12" and "AB" are refused; "A0" and "A1B" fail
    // the number check below.
    if (i == 0 || i == reference.size())
        return false;
    bool ok = false;
    const qint64 number = reference.mid(i).toLongLong(&ok);
    if (!ok || number < 1)
        return false;
    column = col - 1;
    row = number - 1;
    return true;
}

struct TWorkbookInfo
{
    bool date1904 = false;
    QStringList sheetNames;
    QString firstSheetPart;
    QString sharedStringsPart;
    QString stylesPart;
};

// Holds references to the strings, styles and options, so these must outlive the parser. Rows
// accumulate in m_rows, which makes each parser good for one parse.
class TSheetParser
{
public:
    TSheetParser(const QStringList &strings, const QList<bool> &dateStyles, bool date1904,
                 const TSheetReadOptions &options)
        : m_strings(strings), m_dateStyles(dateStyles), m_date1904(date1904), m_options(options)
    {
    }

    TSheetReadResult parse(const QByteArray &xml)
    {
        QXmlStreamReader reader(xml);
        qint64 nextRow = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement())
                continue;
            if (reader.name() == u"row") {
                // A row without an "r" attribute takes the number after the previous row.
                qint64 row = nextRow;
                const QXmlStreamAttributes attributes = reader.attributes();
                const auto r = attributes.value("r"_L1);
                if (!r.isEmpty()) {
                    bool ok = false;
                    row = r.toLongLong(&ok) - 1;
                    if (!ok || row < 0)
                        return SheetFailure(TSheetError::Corrupt, QStringLiteral("row"));
                }
                // The failure detail is maxRows - 1.
                if (row >= m_options.maxRows)
                    return SheetFailure(TSheetError::TooManyRows,
                                        QString::number(m_options.maxRows - 1));
                // readRow reports a failure by filling m_failure and returning false.
                if (!readRow(reader, row))
                    return m_failure;
                nextRow = row + 1;
            }
        }
        if (reader.hasError())
            return SheetFailure(TSheetError::Corrupt, reader.errorString());
        TrimSheetRows(m_rows);
        TSheetReadResult result;
        result.rows = std::move(m_rows);
        result.uncomputedCells = std::move(m_uncomputed);
        return result;
    }

private:
    bool fail(TSheetError error, const QString &detail)
    {
        m_failure = SheetFailure(error, detail);
        return false;
    }

    // Reads the row's children up to its end tag. Row 5 after row 2 leaves rows 3 and 4 empty, and
    // a repeated row number reuses its list, overwriting only the cells it names.
    bool readRow(QXmlStreamReader &reader, qint64 row)
    {
        // rows may come out of order or repeat; each lands at its own number
        while (m_rows.size() <= row)
            m_rows.append(QStringList());
        QStringList &cells = m_rows[qsizetype(row)];
        int nextColumn = 0;
        while (reader.readNextStartElement()) {
            if (reader.name() != u"c") {
                reader.skipCurrentElement();
                continue;
            }
            // A cell without a reference takes the column after the previous cell. A reference's
            // own row is parsed and then ignored, because the row number comes from <row>.
            int column = nextColumn;
            const auto attributes = reader.attributes();
            const auto reference = attributes.value("r"_L1);
            if (!reference.isEmpty()) {
                qint64 cellRow = 0;
                if (!ParseCellReference(reference, column, cellRow))
                    return fail(TSheetError::Corrupt, reference.toString());
            }
            // Also stops cells without references from running past the last column.
            if (column >= MaxColumns)
                return fail(TSheetError::Corrupt, QStringLiteral("column"));
            const QString type = attributes.value("t"_L1).toString();
            const int style = attributes.value("s"_L1).toInt();
            bool uncomputed = false;
            const QString text = readCell(reader, type, style, uncomputed);
            // readCell signals failure only through m_failure, not through its return value.
            if (m_failure.error != TSheetError::None)
                return false;
            if (uncomputed)
                m_uncomputed << SheetCellName(column, row);
            while (cells.size() <= column)
                cells << QString();
            cells[column] = text;
            nextColumn = column + 1;
        }
        // Returns true when the XML read cleanly; otherwise records Corrupt and returns false.
        return !reader.hasError() || fail(TSheetError::Corrupt, reader.errorString());
    }

    // `uncomputed`: the cell holds a formula without its result.
    QString readCell(QXmlStreamReader &reader, const QString &type, int style, bool &uncomputed)
    {
        // <v> gives the value, <is> the inline text; any other child is skipped, and only <f>
        // marks the cell as a formula.
        QString value;
        QString inlineText;
        bool formula = false;
        while (reader.readNextStartElement()) {
            if (reader.name() == u"v") {
                value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (reader.name() == u"is") {
                inlineText = ReadStringItem(reader);
            } else {
                formula = formula || reader.name() == u"f";
                reader.skipCurrentElement(); // the formula itself; its result is in <v>
            }
        }
        // a program that computes nothing writes the formula with no or an empty result
        uncomputed = formula && value.isEmpty() && type != u"str";
        if (type == u"s") {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            // The index must lie within the table read earlier; with no shared strings part the
            // table is empty, so every "s" cell fails.
            if (!ok || index < 0 || index >= m_strings.size()) {
                fail(TSheetError::Corrupt, QStringLiteral("shared string %1").arg(value));
                return {};
            }
            return m_strings[index];
        }
        if (type == u"inlineStr")
            return inlineText;
        if (type == u"str" || type == u"e")
            return value;
        // "0" gives FALSE and any other non-empty value TRUE.
        if (type == u"b")
            return value.isEmpty() ? QString()
                                   : (value.trimmed() == u"0" ? QStringLiteral("FALSE")
                                                              : QStringLiteral("TRUE"));
        if (type == u"d") // ISO 8601 date written by some programs
            return value.endsWith(u"T00:00:00") ? value.left(10) : value.replace(u'T', u' ');
        // Plain numbers ("n" or no type) come here; an empty value gives an empty cell.
        if (value.isEmpty())
            return {};
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return value;
        // A missing "s" reads as style 0. If SheetDateText yields nothing, the number is shown as
        // a plain number.
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles[style]) {
            const QString date = SheetDateText(number, m_date1904);
            if (!date.isEmpty())
                return date;
        }
        return SheetNumberText(number);
    }

    const QStringList &m_strings;
    const QList<bool> &m_dateStyles;
    bool m_date1904;
    const TSheetReadOptions &m_options;
    QList<QStringList> m_rows;
    QStringList m_uncomputed;
    // Its error stays None until fail is called.
    TSheetReadResult m_failure;
};

// The workbook part, its sheets in order and where the shared strings and styles are.
std::optional<TWorkbookInfo> ReadWorkbookInfo(zip_t *archive, bool &broken)
{
    // The conventional name is used when the root relationships are missing or name no
    // officeDocument part.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (const auto rootRels = ReadPart(archive, QStringLiteral("_rels/.rels"), broken)) {
        for (const TRelationship &rel : ReadRelationships(*rootRels, QString())) {
            if (rel.type.endsWith(u"/officeDocument"))
                workbookPart = rel.target;
        }
    }
    // With no workbook part the result is nullopt; the caller uses `broken` to choose between
    // NotAWorkbook and Corrupt.
    const auto workbook = ReadPart(archive, workbookPart, broken);
    if (!workbook)
        return std::nullopt;

    TWorkbookInfo info;
    const QString folder = FolderOf(workbookPart);
    QHash<QString, TRelationship> rels;
    if (const auto relsXml = ReadPart(archive, RelsPartOf(workbookPart), broken))
        rels = ReadRelationships(*relsXml, folder);
    for (const TRelationship &rel : std::as_const(rels)) {
        if (rel.type.endsWith(u"/sharedStrings"))
            info.sharedStringsPart = rel.target;
        else if (rel.type.endsWith(u"/styles"))
            info.stylesPart = rel.target;
    }
    // When the relationships name no such part, the default name in the workbook's folder is
    // tried; a missing part is tolerated later.
    if (info.sharedStringsPart.isEmpty())
        info.sharedStringsPart = folder + QStringLiteral("sharedStrings.xml");
    if (info.stylesPart.isEmpty())
        info.stylesPart = folder + QStringLiteral("styles.xml");

    QXmlStreamReader reader(*workbook);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const auto attributes = reader.attributes();
        if (reader.name() == u"workbookPr") {
            const auto value = attributes.value("date1904"_L1);
            // The 1904 date system is on for "1" or "true".
            info.date1904 = value == u"1" || value == u"true";
        } else if (reader.name() == u"sheet") {
            // Every sheet's name is collected in document order, but only the first <sheet>
            // selects the part to read.
            info.sheetNames << attributes.value("name"_L1).toString();
            if (info.firstSheetPart.isEmpty()) {
                QString id;
                for (const QXmlStreamAttribute &attribute : attributes) {
                    // Only a namespaced "id" attribute counts, so a plain id attribute is ignored;
                    // its value is looked up in the workbook's relationships.
                    if (attribute.name() == u"id" && !attribute.namespaceUri().isEmpty())
                        id = attribute.value().toString();
                }
                info.firstSheetPart = rels.value(id).target;
                if (info.firstSheetPart.isEmpty())
                    info.firstSheetPart = folder + QStringLiteral("worksheets/sheet1.xml");
            }
        }
    }
    // Malformed workbook XML counts as a broken package.
    if (reader.hasError()) {
        broken = true;
        return std::nullopt;
    }
    return info;
}

} // namespace

TSheetReadResult ReadXlsxWorkbook(const QByteArray &package, const TSheetReadOptions &options)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &error);
    // A failure to create the buffer source is reported as TooLarge.
    if (!source) {
        zip_error_fini(&error);
        return SheetFailure(TSheetError::TooLarge);
    }
    TZipArchive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // When opening fails the source still belongs to the caller and is freed here; once
        // opened, the archive owns it.
        zip_source_free(source);
        const QString detail = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return SheetFailure(TSheetError::Corrupt, detail);
    }
    zip_error_fini(&error);

    bool broken = false;
    const auto info = ReadWorkbookInfo(archive.get(), broken);
    if (!info) {
        // Encryption is checked first, then a broken part gives Corrupt, and a missing workbook
        // part gives NotAWorkbook.
        if (IsEncryptionError(archive.get()))
            return SheetFailure(TSheetError::Encrypted);
        return broken ? SheetFailure(TSheetError::Corrupt)
                      : SheetFailure(TSheetError::NotAWorkbook);
    }
    TSheetReadResult result;
    result.sheetNames = info->sheetNames;
    // With namesOnly, or when there are no sheets, only the names are returned and no rows are
    // read.
    if (options.namesOnly || info->sheetNames.isEmpty())
        return result;

    QStringList strings;
    // A missing shared strings or styles part leaves its list empty. A part that exists but cannot
    // be read sets `broken`, which ends the read below.
    if (const auto xml = ReadPart(archive.get(), info->sharedStringsPart, broken))
        strings = ReadSharedStrings(*xml, broken);
    QList<bool> dateStyles;
    if (const auto xml = ReadPart(archive.get(), info->stylesPart, broken))
        dateStyles = ReadDateStyles(*xml);
    const auto sheet = ReadPart(archive.get(), info->firstSheetPart, broken);
    if (broken || !sheet) {
        if (IsEncryptionError(archive.get()))
            return SheetFailure(TSheetError::Encrypted);
        return SheetFailure(TSheetError::Corrupt, info->firstSheetPart);
    }

    // The parser's result, a failure included, lacks sheet names, so they are copied in.
    TSheetReadResult read =
        TSheetParser(strings, dateStyles, info->date1904, options).parse(*sheet);
    read.sheetNames = result.sheetNames;
    return read;
}
