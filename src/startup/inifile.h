#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// A plain UTF-8 ini file a person can read and edit: "[Section]" headers and "key=value"
// lines. Section and key names compare without case; the first occurrence of a key wins.
// Every line this program does not change (comments, unknown keys and sections, even
// garbage) is written back byte for byte, in its place.
class TIniFile
{
public:
    // Starts empty: nothing is read before reload.
    explicit TIniFile(QString fileName);

    const QString &fileName() const { return m_fileName; }

    // Reads the file; a missing or unreadable file reads as empty.
    void reload();
    // What the last reload found wrong with the file, in Chinese: missing, unreadable, empty
    // or not an ini text; empty when the file was read as one.
    const QString &readProblem() const { return m_readProblem; }
    // Reads the file unless there are unsaved changes, which are newer than the file.
    void reloadUnlessDirty();
    // Writes the file in one piece (never half-written). On failure the contents stay in
    // memory, still marked unsaved, and error says why.
    bool save(QString *error = nullptr);
    // True when there are changes that were not written yet.
    bool isDirty() const { return m_dirty; }

    std::optional<QString> value(const QString &section, const QString &key) const;
    // Setting the value a key already has changes nothing (the file stays unwritten).
    void setValue(const QString &section, const QString &key, const QString &value);
    // Removes every section of that name with all its lines.
    void eraseSection(const QString &section);

    QString readString(const QString &section, const QString &key, const QString &fallback) const;
    // A value that is not a 32-bit decimal integer reads as the fallback.
    qint32 readInteger(const QString &section, const QString &key, qint32 fallback) const;
    // Any non-zero integer is true.
    bool readBool(const QString &section, const QString &key, bool fallback) const;
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, qint32 value);
    // Written as 1 or 0.
    void writeBool(const QString &section, const QString &key, bool value);

    QByteArray toBytes() const;
    void setBytes(const QByteArray &bytes);

private:
    struct TKeyPosition
    {
        qsizetype line = -1;       // the key's line, or -1
        qsizetype sectionEnd = -1; // where a new key of the section goes, or -1 without section
    };
    TKeyPosition find(const QString &section, const QString &key) const;
    QString damageOf(const QByteArray &bytes) const;

    QString m_fileName;
    QList<QByteArray> m_lines; // without their line ends
    QByteArray m_lineEnd = "\n";
    bool m_byteOrderMark = false;
    bool m_dirty = false;
    QString m_readProblem;
};
