#include "sheets/xlsprecheck.h"

#include <QList>
#include <QSet>
#include <algorithm>
#include <QtEndian>

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 LastRegularSector = 0xFFFFFFFA;

// A compound file (the container of .xls workbooks) read from memory. Every read is
// bounds-checked and every chain is cut at the file's sector count, so damaged files end
// in `ok == false`, never in a loop or a read past the end.
class TCompoundFile
{
public:
    explicit TCompoundFile(const QByteArray &file) : m_file(file)
    {
        ok = readHeader() && readFat();
        if (ok)
            m_directory = chain(m_firstDirectory);
    }

    bool ok = false;

    // The stream of the directory entry named `name` (case as stored), or empty.
    QByteArray stream(QStringView name)
    {
        const QByteArray &directory = m_directory;
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            const char *entry = directory.constData() + at;
            const quint16 nameBytes = qFromLittleEndian<quint16>(entry + 0x40);
            const quint8 type = quint8(entry[0x42]);
            const quint32 start = qFromLittleEndian<quint32>(entry + 0x74);
            const quint64 size = qFromLittleEndian<quint32>(entry + 0x78);
            if (type == 5)
                m_miniStart = start;
            if (type != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            const QString entryName = QString::fromUtf16(
                reinterpret_cast<const char16_t *>(entry), nameBytes / 2 - 1);
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            if (size < m_miniCutoff) {
                const QByteArray miniStream = chain(m_miniStart);
                return miniChain(start, size, miniStream);
            }
            // the whole chain: a reader may go on past the declared size
            return chain(start);
        }
        return {};
    }

private:
    bool readHeader()
    {
        if (m_file.size() < 512)
            return false;
        const char *h = m_file.constData();
        const quint16 shift = qFromLittleEndian<quint16>(h + 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        if (qFromLittleEndian<quint16>(h + 0x20) != 6) // mini sectors of 64 bytes
            return false;
        m_sectorSize = 1u << shift;
        m_firstDirectory = qFromLittleEndian<quint32>(h + 0x30);
        m_miniCutoff = qFromLittleEndian<quint32>(h + 0x38);
        m_firstMiniFat = qFromLittleEndian<quint32>(h + 0x3C);
        m_sectorCount = quint32((quint64(m_file.size()) + m_sectorSize - 1) / m_sectorSize);
        return true;
    }

    bool readFat()
    {
        const char *h = m_file.constData();
        QList<quint32> fatSectors;
        for (int i = 0; i < 109; ++i) {
            const quint32 id = qFromLittleEndian<quint32>(h + 0x4C + 4 * i);
            if (id <= LastRegularSector)
                fatSectors << id;
        }
        quint32 difat = qFromLittleEndian<quint32>(h + 0x44);
        for (quint32 guard = 0; difat <= LastRegularSector && guard < m_sectorCount; ++guard) {
            const char *sector = sectorData(difat);
            if (!sector)
                return false;
            const quint32 perSector = m_sectorSize / 4 - 1;
            for (quint32 i = 0; i < perSector; ++i) {
                const quint32 id = qFromLittleEndian<quint32>(sector + 4 * i);
                if (id <= LastRegularSector)
                    fatSectors << id;
            }
            difat = qFromLittleEndian<quint32>(sector + 4 * perSector);
        }
        if (quint64(fatSectors.size()) > m_sectorCount)
            return false;
        m_fat.reserve(fatSectors.size() * (m_sectorSize / 4));
        for (quint32 id : std::as_const(fatSectors)) {
            const char *sector = sectorData(id);
            if (!sector)
                return false;
            for (quint32 i = 0; i < m_sectorSize / 4; ++i)
                m_fat << qFromLittleEndian<quint32>(sector + 4 * i);
        }
        return !m_fat.isEmpty();
    }

    const char *sectorData(quint32 id) const
    {
        const quint64 offset = (quint64(id) + 1) * m_sectorSize;
        if (offset + m_sectorSize > quint64(m_file.size()))
            return nullptr;
        return m_file.constData() + offset;
    }

    // The sectors of a chain; a chain that meets a sector twice (in itself or in another
    // chain read before) marks the file broken, as no sound compound file has one.
    QByteArray chain(quint32 start)
    {
        QByteArray bytes;
        quint32 id = start;
        while (id <= LastRegularSector) {
            const char *sector = sectorData(id);
            if (!sector || id >= quint32(m_fat.size()) || m_used.contains(id)) {
                ok = false;
                break;
            }
            m_used.insert(id);
            bytes.append(sector, m_sectorSize);
            id = m_fat[id];
        }
        return bytes;
    }

    QByteArray miniChain(quint32 start, quint64 size, const QByteArray &miniStream)
    {
        const QByteArray miniFatBytes = chain(m_firstMiniFat);
        QByteArray bytes;
        quint32 id = start;
        const quint32 entries = quint32(miniFatBytes.size() / 4);
        for (quint32 guard = 0; id <= LastRegularSector && guard <= entries &&
                                quint64(bytes.size()) < size;
             ++guard) {
            const quint64 offset = quint64(id) * m_miniSectorSize;
            if (offset + m_miniSectorSize > quint64(miniStream.size()) || id >= entries)
                break;
            bytes.append(miniStream.constData() + offset, m_miniSectorSize);
            id = qFromLittleEndian<quint32>(miniFatBytes.constData() + 4 * id);
        }
        return bytes.left(qsizetype(size));
    }

    const QByteArray &m_file;
    quint32 m_sectorSize = 512;
    quint32 m_miniSectorSize = 64;
    quint32 m_firstDirectory = EndOfChain;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstMiniFat = EndOfChain;
    quint32 m_sectorCount = 0;
    QList<quint32> m_fat;
    QSet<quint32> m_used; // sectors some chain has taken
    QByteArray m_directory;
    quint32 m_miniStart = EndOfChain; // the root entry's stream: the mini sectors
};

// Whether a BIFF8 unicode text (character count of `countBytes` bytes, then a flags byte,
// then optional run and extension sizes) starting at `offset` lies within `length` bytes.
bool UnicodeTextFits(const char *body, qsizetype length, qsizetype offset, int countBytes)
{
    if (offset + countBytes + 1 > length)
        return false;
    const quint32 characters = countBytes == 1 ? quint8(body[offset])
                                               : qFromLittleEndian<quint16>(body + offset);
    const quint8 flags = quint8(body[offset + countBytes]);
    qsizetype at = offset + countBytes + 1;
    if (flags & 0x08)
        at += 2; // rich text run count
    if (flags & 0x04)
        at += 4; // extension size
    return at + qsizetype(characters) * ((flags & 0x01) ? 2 : 1) <= length;
}

} // namespace

TXlsClaims ReadXlsClaims(const QByteArray &file)
{
    TXlsClaims claims;
    TCompoundFile compound(file);
    if (!compound.ok)
        return claims;
    QByteArray workbook = compound.stream(u"Workbook");
    if (workbook.isEmpty())
        workbook = compound.stream(u"Book"); // BIFF5 and older
    if (workbook.isEmpty() || !compound.ok)
        return claims;
    claims.readable = true;
    claims.streamBytes = quint64(workbook.size());

    // BIFF records: type, length, data. FreeXL gives each sheet the cells its DIMENSION
    // record declares or, without one, up to the furthest cell any cell record names; both
    // are counted per sheet (between BOF and EOF) and the larger taken.
    const char *data = workbook.constData();
    quint64 sheetDimension = 0;
    quint64 furthestRow = 0;
    quint64 furthestColumn = 0;
    bool inSheet = false;
    const auto closeSheet = [&] {
        if (inSheet)
            claims.declaredCells += std::max(sheetDimension, (furthestRow + 1) * (furthestColumn + 1));
        sheetDimension = furthestRow = furthestColumn = 0;
        inSheet = false;
    };
    for (qsizetype at = 0; at + 4 <= workbook.size();) {
        const quint16 type = qFromLittleEndian<quint16>(data + at);
        const quint16 length = qFromLittleEndian<quint16>(data + at + 2);
        const char *body = data + at + 4;
        if (at + 4 + length > workbook.size())
            break;
        switch (type) {
        case 0x0009: case 0x0209: case 0x0409: case 0x0809: // BOF
            closeSheet();
            inSheet = true;
            break;
        case 0x000A: // EOF
            closeSheet();
            break;
        case 0x0000: // DIMENSION, BIFF2
            if (length >= 8)
                sheetDimension = quint64(qFromLittleEndian<quint16>(body + 2)) *
                                 qFromLittleEndian<quint16>(body + 6);
            break;
        case 0x0200: // DIMENSION, BIFF8 (and BIFF5/7 in ten bytes)
            if (length >= 14)
                sheetDimension = quint64(qFromLittleEndian<quint32>(body + 4)) *
                                 qFromLittleEndian<quint16>(body + 10);
            else if (length >= 10)
                sheetDimension = quint64(qFromLittleEndian<quint16>(body + 2)) *
                                 qFromLittleEndian<quint16>(body + 6);
            break;
        case 0x00FC: // SST: total and unique strings
            if (length >= 8)
                claims.declaredStrings += qFromLittleEndian<quint32>(body + 4);
            break;
        case 0x0085: // BOUNDSHEET: sheet name
            claims.stringsFit = claims.stringsFit && UnicodeTextFits(body, length, 6, 1);
            break;
        case 0x041E: // FORMAT: number format text
            claims.stringsFit = claims.stringsFit && UnicodeTextFits(body, length, 2, 2);
            break;
        case 0x0204: case 0x00D6: // LABEL, RSTRING: row, column, style, text
            claims.stringsFit = claims.stringsFit && UnicodeTextFits(body, length, 6, 2);
            if (length >= 4) {
                furthestRow = std::max<quint64>(furthestRow, qFromLittleEndian<quint16>(body));
                furthestColumn =
                    std::max<quint64>(furthestColumn, qFromLittleEndian<quint16>(body + 2));
            }
            break;
        case 0x00BD: case 0x00BE: // MULRK, MULBLANK: row, first column, ..., last column
            if (length >= 6) {
                furthestRow = std::max<quint64>(furthestRow, qFromLittleEndian<quint16>(body));
                furthestColumn = std::max<quint64>(
                    furthestColumn, qFromLittleEndian<quint16>(body + length - 2));
            }
            break;
        case 0x0001: case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0006:
        case 0x0201: case 0x0203: case 0x0205: case 0x0206: case 0x0406:
        case 0x007E: case 0x027E: case 0x00FD: // cells: row, column first
            if (length >= 4) {
                furthestRow = std::max<quint64>(furthestRow, qFromLittleEndian<quint16>(body));
                furthestColumn =
                    std::max<quint64>(furthestColumn, qFromLittleEndian<quint16>(body + 2));
            }
            break;
        default:
            break;
        }
        at += 4 + length;
    }
    closeSheet();
    return claims;
}
