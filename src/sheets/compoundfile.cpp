/*
 * Builds a whole compound file in memory holding one stream, with its sectors in a fixed order:
 * the header, the stream sectors, one directory sector, the FAT sectors and then any DIFAT
 * sectors. Sector numbers count from the sector after the header, which is why sectorOffset adds
 * one. The FAT and DIFAT sizes depend on each other and on the total sector count, so a loop
 * settles them before anything is laid out. The FAT is built as a vector first, then copied into
 * place along with the header lists and the DIFAT links.
 */
#include "sheets/compoundfile.h"

#include <QtEndian>
#include <algorithm>
#include <vector>

namespace {

constexpr int SectorSize = 512;
// Each FAT sector holds 128 four-byte sector numbers.
constexpr int IdsPerSector = SectorSize / 4;
constexpr int HeaderFatIds = 109; // FAT sector numbers the header itself holds
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 NoEntry = 0xFFFFFFFF;
// A stream shorter than this would belong in a mini stream; padding the stream avoids needing one.
constexpr int MiniStreamCutoff = 4096;

void put16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// One 128-byte directory entry.
QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start,
                          quint32 size)
{
    QByteArray entry(128, '\0');
    if (type != 0) {
        // At most 31 characters, so the name and its terminator fit the 64-byte name field.
        const QString shortName = name.left(31);
        for (int i = 0; i < shortName.size(); ++i)
            put16(entry, i * 2, shortName.at(i).unicode());
        // The length is in bytes and includes the terminator, e.g. "Book" gives (4 + 1) * 2 = 10.
        put16(entry, 64, quint16((shortName.size() + 1) * 2));
    }
    entry[66] = char(type);
    entry[67] = type != 0 ? 1 : 0; // black: a tree of one node
    put32(entry, 68, NoEntry);
    put32(entry, 72, NoEntry);
    put32(entry, 76, child);
    put32(entry, 116, start);
    put32(entry, 120, size);
    return entry;
}

} // namespace

QByteArray CompoundFileWithStream(const QString &streamName, QByteArray stream)
{
    // A 1000-byte stream is padded to 4096 bytes, which is 8 sectors.
    if (stream.size() < MiniStreamCutoff)
        stream.append(MiniStreamCutoff - stream.size(), '\0');
    const quint32 streamSectors = quint32((stream.size() + SectorSize - 1) / SectorSize);

    // FAT sectors cover every sector, themselves and the DIFAT sectors included.
    quint32 fatSectors = 1;
    quint32 difatSectors = 0;
    // Repeats until the counts stop changing, since adding FAT sectors can itself need more FAT.
    // For example, with 127 stream sectors the total is 129, which needs 2 FAT sectors; the total
    // of 130 still needs 2, so the loop stops.
    for (;;) {
        const quint32 total = streamSectors + 1 + fatSectors + difatSectors;
        const quint32 neededFat = (total + IdsPerSector - 1) / IdsPerSector;
        const quint32 neededDifat =
            neededFat > HeaderFatIds ? (neededFat - HeaderFatIds + 126) / 127 : 0;
        if (neededFat == fatSectors && neededDifat == difatSectors)
            break;
        fatSectors = neededFat;
        difatSectors = neededDifat;
    }
    const quint32 directorySector = streamSectors;
    const quint32 firstFat = directorySector + 1;
    const quint32 firstDifat = firstFat + fatSectors;
    const quint32 totalSectors = firstDifat + difatSectors;

    // The FAT covers whole sectors; entries past the last used sector stay free.
    std::vector<quint32> fat(size_t(fatSectors) * IdsPerSector, FreeSector);
    for (quint32 sector = 0; sector < streamSectors; ++sector)
        fat[sector] = sector + 1 == streamSectors ? EndOfChain : sector + 1;
    fat[directorySector] = EndOfChain;
    for (quint32 i = 0; i < fatSectors; ++i)
        fat[firstFat + i] = FatSector;
    for (quint32 i = 0; i < difatSectors; ++i)
        fat[firstDifat + i] = DifatSector;

    // One sector more than totalSectors, for the header.
    QByteArray file(qsizetype(SectorSize) * (totalSectors + 1), '\0');
    // header
    static constexpr unsigned char signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(std::begin(signature), std::end(signature), file.begin());
    put16(file, 24, 0x003E); // minor version
    put16(file, 26, 0x0003); // major version 3
    put16(file, 28, 0xFFFE); // little-endian
    put16(file, 30, 9);      // 512-byte sectors
    put16(file, 32, 6);      // 64-byte mini sectors
    put32(file, 44, fatSectors);
    put32(file, 48, directorySector);
    put32(file, 56, MiniStreamCutoff);
    put32(file, 60, EndOfChain); // no mini FAT
    put32(file, 68, difatSectors > 0 ? firstDifat : EndOfChain);
    put32(file, 72, difatSectors);
    for (int i = 0; i < HeaderFatIds; ++i)
        put32(file, 76 + i * 4, quint32(i) < fatSectors ? firstFat + quint32(i) : FreeSector);

    // Sector n starts at byte 512 * (n + 1).
    const auto sectorOffset = [](quint32 sector) { return qsizetype(SectorSize) * (sector + 1); };
    std::copy(stream.cbegin(), stream.cend(), file.begin() + sectorOffset(0));

    // The root's child is entry 1, the stream. Its start is end-of-chain and its size 0, so there
    // is no mini stream.
    QByteArray directory = directoryEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    directory += directoryEntry(streamName, 2, NoEntry, 0, quint32(stream.size()));
    // Two unused entries fill the directory sector: 4 * 128 = 512 bytes.
    directory += directoryEntry({}, 0, NoEntry, 0, 0);
    directory += directoryEntry({}, 0, NoEntry, 0, 0);
    std::copy(directory.cbegin(), directory.cend(), file.begin() + sectorOffset(directorySector));

    // The FAT sectors are consecutive, so the vector is written in one run across all of them.
    for (size_t i = 0; i < fat.size(); ++i)
        put32(file, sectorOffset(firstFat) + qsizetype(i) * 4, fat[i]);

    // FAT sectors beyond the header's 109 are listed in DIFAT sectors, 127 each plus a link.
    quint32 listed = HeaderFatIds;
    for (quint32 d = 0; d < difatSectors; ++d) {
        const qsizetype at = sectorOffset(firstDifat + d);
        for (int i = 0; i < 127; ++i, ++listed)
            put32(file, at + i * 4, listed < fatSectors ? firstFat + listed : FreeSector);
        // Each DIFAT sector links to the next, and the last one ends the list.
        put32(file, at + 127 * 4, d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
    }
    return file;
}
