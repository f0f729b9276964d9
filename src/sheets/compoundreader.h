#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

// Reads the streams of a compound file (the container of .xls workbooks and of password-
// protected .xlsx packages) from memory. Every read is bounds-checked; a sector that two
// chains claim, a chain that loops or a stream shorter than its entry says makes the file
// invalid, so damaged files end in isValid() false, never in a loop or a read past the end.
class TCompoundFileReader
{
public:
    explicit TCompoundFileReader(const QByteArray &file);

    bool isValid() const { return m_valid; }
    bool hasStream(QStringView name) const;
    // The stream of that name (without regard to case); empty when there is none. Check
    // isValid() afterwards: a broken chain is found while reading.
    QByteArray stream(QStringView name);

private:
    struct TEntry
    {
        QString name;
        quint32 start = 0;
        quint64 size = 0;
    };

    bool readHeader();
    bool readFat();
    void readDirectory();
    const char *sectorData(quint32 id) const;
    QByteArray chain(quint32 start);
    QByteArray miniChain(quint32 start, quint64 size);

    const QByteArray &m_file;
    bool m_valid = false;
    quint32 m_sectorSize = 512;
    quint32 m_miniSectorSize = 64;
    quint32 m_firstDirectory = 0xFFFFFFFE;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstMiniFat = 0xFFFFFFFE;
    quint32 m_miniStart = 0xFFFFFFFE;
    quint32 m_sectorCount = 0;
    QList<quint32> m_fat;
    QSet<quint32> m_used; // sectors some chain has taken
    QByteArray m_directory;
    QList<TEntry> m_streams;
    QByteArray m_miniFat;
    QByteArray m_miniStream;
};
