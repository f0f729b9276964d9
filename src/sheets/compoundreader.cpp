/*
 * Reads a compound file image. The constructor reads the header (sector size, cut-off, chain
 * starts), builds the FAT from the header's list and any DIFAT sectors, then reads the directory
 * chain and records the entries of type 2. stream() then follows the FAT chain, or the mini FAT
 * for short streams. Every chain passes through m_used, which is shared by all reads, so any
 * sector met twice clears m_valid. The byte array is held by reference and must outlive the
 * reader.
 */
#include "sheets/compoundreader.h"

#include <QList>
#include <QtEndian>

namespace {

// Values above this are markers, such as end of chain or free, not sector numbers.
constexpr quint32 LastRegularSector = 0xFFFFFFFA;

} // namespace

TCompoundFileReader::TCompoundFileReader(const QByteArray &file) : m_file(file)
{
    // The order matters: the header sets the sector size that readFat uses, and the directory
    // chain needs the FAT.
    m_valid = readHeader() && readFat();
    if (m_valid)
        m_directory = chain(m_firstDirectory);
    if (m_valid)
        readDirectory();
}

void TCompoundFileReader::readDirectory()
{
    // Entries are 128 bytes each; a partial entry at the end is ignored.
    for (qsizetype at = 0; at + 128 <= m_directory.size(); at += 128) {
        const char *entry = m_directory.constData() + at;
        const quint16 nameBytes = qFromLittleEndian<quint16>(entry + 0x40);
        const quint8 type = quint8(entry[0x42]);
        // The root's start is kept for miniChain, which reads the mini stream from it.
        if (type == 5) // the root entry: its stream holds the mini sectors
            m_miniStart = qFromLittleEndian<quint32>(entry + 0x74);
        // The length counts the terminator, so 2 to 64 bytes allow 1 to 32 characters. Storages
        // and unused entries are skipped.
        if (type != 2 || nameBytes < 2 || nameBytes > 64)
            continue;
        TEntry stream;
        stream.name =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(entry), nameBytes / 2 - 1);
        stream.start = qFromLittleEndian<quint32>(entry + 0x74);
        stream.size = qFromLittleEndian<quint32>(entry + 0x78);
        m_streams << stream;
    }
}

bool TCompoundFileReader::hasStream(QStringView name) const
{
    for (const TEntry &entry : m_streams) {
        // Only the directory is searched; no chain is read, so validity does not change.
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray TCompoundFileReader::stream(QStringView name)
{
    for (const TEntry &entry : std::as_const(m_streams)) {
        if (entry.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Streams under the cut-off are in the mini stream.
        if (entry.size < m_miniCutoff)
            return miniChain(entry.start, entry.size);
        const QByteArray bytes = chain(entry.start);
        // A chain shorter than the entry's size marks the file invalid, but the bytes found are
        // still returned. A second read of the same stream meets its own sectors in m_used, so
        // each stream is to be read once.
        if (quint64(bytes.size()) < entry.size)
            m_valid = false;
        return bytes.left(qsizetype(entry.size));
    }
    return {};
}

bool TCompoundFileReader::readHeader()
{
    // The file must hold at least a whole 512-byte header.
    if (m_file.size() < 512)
        return false;
    const char *h = m_file.constData();
    const quint16 shift = qFromLittleEndian<quint16>(h + 0x1E);
    // Only shifts 9 and 12 are accepted, giving 512-byte or 4096-byte sectors.
    if (shift != 9 && shift != 12)
        return false;
    if (qFromLittleEndian<quint16>(h + 0x20) != 6) // mini sectors of 64 bytes
        return false;
    m_sectorSize = 1u << shift;
    m_firstDirectory = qFromLittleEndian<quint32>(h + 0x30);
    m_miniCutoff = qFromLittleEndian<quint32>(h + 0x38);
    m_firstMiniFat = qFromLittleEndian<quint32>(h + 0x3C);
    // The count is rounded up and includes the header sector; it serves as the bound for the loops
    // below.
    m_sectorCount = quint32((quint64(m_file.size()) + m_sectorSize - 1) / m_sectorSize);
    return true;
}

bool TCompoundFileReader::readFat()
{
    const char *h = m_file.constData();
    QList<quint32> fatSectors;
    // The header lists up to 109 FAT sectors; marker values are skipped.
    for (int i = 0; i < 109; ++i) {
        const quint32 id = qFromLittleEndian<quint32>(h + 0x4C + 4 * i);
        if (id <= LastRegularSector)
            fatSectors << id;
    }
    quint32 difat = qFromLittleEndian<quint32>(h + 0x44);
    // The guard ends a DIFAT chain that loops after at most as many steps as the file has sectors.
    for (quint32 guard = 0; difat <= LastRegularSector && guard < m_sectorCount; ++guard) {
        const char *sector = sectorData(difat);
        if (!sector)
            return false;
        // The last slot of a DIFAT sector links to the next one, e.g. 127 ids per 512-byte sector.
        const quint32 perSector = m_sectorSize / 4 - 1;
        for (quint32 i = 0; i < perSector; ++i) {
            const quint32 id = qFromLittleEndian<quint32>(sector + 4 * i);
            if (id <= LastRegularSector)
                fatSectors << id;
        }
        difat = qFromLittleEndian<quint32>(sector + 4 * perSector);
    }
    // Claiming more FAT sectors than the file has marks it broken.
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

const char *TCompoundFileReader::sectorData(quint32 id) const
{
    // Sector 0 starts right after the header. The whole sector must lie inside the file, or the
    // result is null.
    const quint64 offset = (quint64(id) + 1) * m_sectorSize;
    if (offset + m_sectorSize > quint64(m_file.size()))
        return nullptr;
    return m_file.constData() + offset;
}

// The sectors of a chain; a chain that meets a sector twice (in itself or in another
// chain read before) marks the file broken, as no sound compound file has one.
QByteArray TCompoundFileReader::chain(quint32 start)
{
    QByteArray bytes;
    quint32 id = start;
    while (id <= LastRegularSector) {
        const char *sector = sectorData(id);
        // The id must also have a FAT entry, since it is used to index the FAT next.
        if (!sector || id >= quint32(m_fat.size()) || m_used.contains(id)) {
            m_valid = false;
            break;
        }
        m_used.insert(id);
        bytes.append(sector, m_sectorSize);
        id = m_fat[id];
    }
    return bytes;
}

QByteArray TCompoundFileReader::miniChain(quint32 start, quint64 size)
{
    // The mini FAT and mini stream are read on the first short stream and then kept.
    if (m_miniFat.isEmpty()) {
        m_miniFat = chain(m_firstMiniFat);
        m_miniStream = chain(m_miniStart);
    }
    const QByteArray &miniFatBytes = m_miniFat;
    const QByteArray &miniStream = m_miniStream;
    QByteArray bytes;
    quint32 id = start;
    const quint32 entries = quint32(miniFatBytes.size() / 4);
    // a loop ends at the size (or at the number of mini sectors there are)
    for (quint32 guard = 0;
         id <= LastRegularSector && guard <= entries && quint64(bytes.size()) < size; ++guard) {
        // A mini sector's offset is id * 64, e.g. id 3 starts at byte 192.
        const quint64 offset = quint64(id) * m_miniSectorSize;
        if (offset + m_miniSectorSize > quint64(miniStream.size()) || id >= entries)
            break;
        bytes.append(miniStream.constData() + offset, m_miniSectorSize);
        id = qFromLittleEndian<quint32>(miniFatBytes.constData() + 4 * id);
    }
    // The last mini sector is cut to the stream's size.
    return bytes.left(qsizetype(size));
}
