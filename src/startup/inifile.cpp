/*
 * Holds an INI file as its raw byte lines, so saving writes back comments, order, byte-order mark
 * and line ends as read. reload reads and splits the file, then records a problem text for a file
 * that is missing, unreadable, empty, binary or has no sections. Reads go through find, which
 * matches section and key names case-insensitively. Writes change lines in place and set m_dirty,
 * which a successful save clears. reloadUnlessDirty picks up changes made outside without losing
 * edits not yet saved.
 */
#include "startup/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace {

// The byte-order mark that setBytes strips and toBytes puts back.
const QByteArray Utf8Bom("\xEF\xBB\xBF");

// "[name]" → name; std::nullopt for any other line.
std::optional<QString> SectionOf(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    if (!text.startsWith('['))
        return std::nullopt;
    const qsizetype close = text.indexOf(']');
    if (close < 0)
        return std::nullopt;
    // Text after ']' is ignored: "[a] x" gives "a".
    return QString::fromUtf8(text.mid(1, close - 1)).trimmed();
}

bool IsComment(const QByteArray &text)
{
    return text.startsWith(';') || text.startsWith('#');
}

// "key = value" → key; std::nullopt for comments and lines without "=".
std::optional<QString> KeyOf(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    const qsizetype equals = text.indexOf('=');
    // equals of 0 means the line starts with '=' and so has no key.
    if (equals <= 0 || IsComment(text))
        return std::nullopt;
    return QString::fromUtf8(text.left(equals)).trimmed();
}

QString ValueOf(const QByteArray &line)
{
    // The value runs from the first '=': "a=b=c" gives "b=c".
    return QString::fromUtf8(line.mid(line.indexOf('=') + 1)).trimmed();
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray KeyLine(const QString &key, const QString &value)
{
    // a line break in a value would start a new key of its own
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    return key.toUtf8() + '=' + flat.toUtf8();
}

} // namespace

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

void TIniFile::reloadUnlessDirty()
{
    if (!m_dirty)
        reload();
}

void TIniFile::reload()
{
    QFile file(m_fileName);
    QByteArray bytes;
    QString problem;
    if (!file.exists())
        problem = QStringLiteral("不存在");
    else if (!file.open(QIODevice::ReadOnly))
        problem = QStringLiteral("无法读取（%1）").arg(file.errorString());
    else
        bytes = file.readAll();
    // Runs even when reading failed, so a missing file leaves no lines and a clean state.
    setBytes(bytes);
    if (problem.isEmpty())
        problem = damageOf(bytes);
    m_readProblem = problem;
}

QString TIniFile::damageOf(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return QStringLiteral("是空的");
    if (bytes.contains('\0'))
        return QStringLiteral("已损坏（含有二进制数据）");
    const bool anySection =
        std::any_of(m_lines.cbegin(), m_lines.cend(),
                    [](const QByteArray &line) { return SectionOf(line).has_value(); });
    if (!anySection)
        return QStringLiteral("已损坏（没有任何段）");
    return {};
}

void TIniFile::setBytes(const QByteArray &bytes)
{
    QByteArray text = bytes;
    m_byteOrderMark = text.startsWith(Utf8Bom);
    if (m_byteOrderMark)
        text.remove(0, Utf8Bom.size());
    // One CRLF anywhere makes the whole file save with CRLF.
    m_lineEnd = text.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    m_lines = text.split('\n');
    // "a\nb\n" splits into a, b and an empty part; empty input leaves no lines.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast(); // the final line end
    for (QByteArray &line : m_lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    m_dirty = false;
}

QByteArray TIniFile::toBytes() const
{
    QByteArray bytes = m_byteOrderMark ? Utf8Bom : QByteArray();
    for (const QByteArray &line : m_lines)
        bytes += line + m_lineEnd;
    return bytes;
}

bool TIniFile::save(QString *error)
{
    QSaveFile file(m_fileName);
    // QSaveFile writes a temporary file and replaces the target only on commit, so a failed save
    // leaves the old file.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(toBytes()) >= 0 && file.commit();
    if (!ok && error)
        *error = file.errorString();
    // Stays dirty on failure, so reloadUnlessDirty keeps the unsaved edits.
    m_dirty = !ok;
    return ok;
}

TIniFile::TKeyPosition TIniFile::find(const QString &section, const QString &key) const
{
    TKeyPosition position;
    bool inSection = false;      // inside a section of that name
    bool inFirstSection = false; // inside the first of them, where new keys go
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QByteArray &line = m_lines[i];
        if (const auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
            // Example for "[S] k=1 (blank) [T] [S] j=2": sectionEnd becomes 2, after k=1. Looking
            // up j finds it in the second [S], but a new key goes after k=1.
            inFirstSection = inSection && position.sectionEnd < 0;
            if (inFirstSection)
                position.sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        const auto name = KeyOf(line);
        if (name && SameName(*name, key)) {
            position.line = i;
            return position;
        }
        // Blank lines do not move the end, so a new key goes before the blank lines that separate
        // sections.
        if (inFirstSection && !line.trimmed().isEmpty())
            position.sectionEnd = i + 1;
    }
    return position;
}

std::optional<QString> TIniFile::value(const QString &section, const QString &key) const
{
    const TKeyPosition position = find(section, key);
    if (position.line < 0)
        return std::nullopt;
    return ValueOf(m_lines[position.line]);
}

void TIniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const TKeyPosition position = find(section, key);
    const QByteArray line = KeyLine(key, value);
    // the same value again changes nothing, so that nothing needs writing
    if (position.line >= 0 && ValueOf(m_lines[position.line]) == ValueOf(line))
        return;
    if (position.line >= 0) {
        // keep the key as it was written, only the value changes
        const QByteArray &old = m_lines[position.line];
        // The key keeps its spelling and case, and spaces around '=' are dropped.
        m_lines[position.line] =
            old.left(old.indexOf('=')).trimmed() + '=' + line.mid(line.indexOf('=') + 1);
    } else if (position.sectionEnd >= 0) {
        m_lines.insert(position.sectionEnd, line);
    } else {
        // A blank line separates the new section from the text before it.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines.append(QByteArray());
        m_lines.append('[' + section.toUtf8() + ']');
        m_lines.append(line);
    }
    m_dirty = true;
}

void TIniFile::eraseSection(const QString &section)
{
    bool inSection = false;
    for (qsizetype i = 0; i < m_lines.size();) {
        // A section header turns removal on or off, so every section of that name goes, headers
        // included.
        if (const auto name = SectionOf(m_lines[i]))
            inSection = SameName(*name, section);
        if (inSection) {
            m_lines.removeAt(i);
            m_dirty = true;
        } else {
            ++i;
        }
    }
}

QString TIniFile::readString(const QString &section, const QString &key,
                             const QString &fallback) const
{
    return value(section, key).value_or(fallback);
}

qint32 TIniFile::readInteger(const QString &section, const QString &key, qint32 fallback) const
{
    const auto text = value(section, key);
    if (!text)
        return fallback;
    bool ok = false;
    // Values are already trimmed. Any text that is not a decimal number gives the fallback.
    const qint32 number = text->toInt(&ok, 10);
    return ok ? number : fallback;
}

bool TIniFile::readBool(const QString &section, const QString &key, bool fallback) const
{
    // Any nonzero number is true. Text such as "true" is not a number, so it gives the fallback.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    setValue(section, key, value);
}

void TIniFile::writeInteger(const QString &section, const QString &key, qint32 value)
{
    setValue(section, key, QString::number(value));
}

void TIniFile::writeBool(const QString &section, const QString &key, bool value)
{
    setValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
