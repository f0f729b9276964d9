/*
 * Reads the service's configuration file into numbered name/value entries and turns them into
 * command-line options. read skips blank and comment lines, matches each other line against a name
 * = value pattern and strips one pair of surrounding quotes. WithConfigFile picks the file from
 * the parser's config option or the default path. It checks each entry by parsing it alone, then
 * puts all the entries between the program name and the user's own arguments.
 */
#include "server/configfile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString TConfigFile::defaultPath()
{
    // The path comes from a compile-time macro, so it is fixed when the server is built.
    return QStringLiteral(QUELMOR_DEFAULT_CONFIG);
}

std::optional<QList<TConfigEntry>> TConfigFile::read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = u"%1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    // A name starts with a letter followed by letters, digits or hyphens, and blanks around '='
    // are dropped: "port = 8080" gives name "port" and value "8080".
    static const QRegularExpression entry(u"^([A-Za-z][A-Za-z0-9-]*)\\s*=\\s*(.*)$"_s);
    QList<TConfigEntry> entries;
    int number = 0;
    while (!file.atEnd()) {
        // Counted before blank and comment lines are skipped, so entry and error line numbers
        // match the file's own lines.
        ++number;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u';'))
            continue;
        const QRegularExpressionMatch match = entry.match(text);
        if (!match.hasMatch()) {
            *error = u"%1:%2: expected \"name = value\""_s.arg(path).arg(number);
            return std::nullopt;
        }
        QString value = match.captured(2);
        // Quotes go only when the value both starts and ends with one, so a lone '"' of size 1
        // stays as it is.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        entries.append({number, match.captured(1), value});
    }
    // A read failure inside the loop shows up only here, so it returns nullopt instead of a
    // partial list.
    if (file.error() != QFileDevice::NoError) {
        *error = u"%1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    return entries;
}

std::optional<QStringList> WithConfigFile(QCommandLineParser &parser, const QStringList &arguments,
                                          QString *error)
{
    QString path = parser.value(u"config"_s);
    if (!parser.isSet(u"config"_s)) {
        path = TConfigFile::defaultPath();
        // Without --config, a missing default file is no error, and the arguments pass through
        // unchanged.
        if (!QFileInfo::exists(path))
            return arguments;
    }
    const std::optional<QList<TConfigEntry>> entries = TConfigFile::read(path, error);
    if (!entries)
        return std::nullopt;
    const QString program = arguments.value(0);
    QStringList fromFile;
    for (const TConfigEntry &e : *entries) {
        const QString option = u"--"_s + e.name + u'=' + e.value;
        // Parsing each option alone with the program name blames a bad entry on its own line; a
        // config entry is refused because only one file is read.
        if (e.name == u"config"_s || !parser.parse({program, option})) {
            *error = u"%1:%2: %3"_s.arg(path).arg(e.line).arg(
                e.name == u"config"_s ? u"\"config\" names no other file"_s : parser.errorText());
            return std::nullopt;
        }
        fromFile.append(option);
    }
    // With --port=1 in the file and --port=2 typed, this gives [prog, --port=1, --port=2], and the
    // typed value comes last.
    return QStringList{program} + fromFile + arguments.mid(1);
}
