#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The service's configuration file: one "name = value" a line, where name is an option of
// the command line without its "--"; blank lines and lines starting with '#' or ';' are
// skipped, and a value may be wrapped in double quotes to keep leading or trailing blanks.
struct TConfigEntry
{
    int line = 0;
    QString name;
    QString value;
};

class TConfigFile
{
public:
    // The file read at start when the command line names none (the packaged one in /etc).
    static QString defaultPath();
    // The file's entries in order; nullopt with *error ("PATH:LINE: what") when the file
    // cannot be read or a line is not "name = value".
    static std::optional<QList<TConfigEntry>> read(const QString &path, QString *error);
};

class QCommandLineParser;

// The command line with the configuration file's options put before the user's, so that an
// option given on the command line wins (a parser returns an option's last value). The file
// is the one named by the parser's "config" option, else the default file when it exists.
// Each entry is checked on its own with parser, so a mistake names its line. nullopt with
// *error when the file cannot be used; parser is left in an unspecified state.
std::optional<QStringList> WithConfigFile(QCommandLineParser &parser, const QStringList &arguments,
                                          QString *error);
