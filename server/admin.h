#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TStore;
struct TServiceOptions;

// The operator's commands: unit set-up, passwords, demo unit, heartbeat commands, updates,
// backup and consistency check of the store.
class TAdminCommands
{
public:
    TAdminCommands(TStore &store, const TServiceOptions &options)
        : m_store(store), m_options(options)
    {
    }

    static bool isCommand(const QString &name);
    // Runs one command; prints its result on stdout; returns the exit code.
    int run(const QString &command, const QStringList &arguments);

private:
    int createUnit(const QString &unitName, const QString &user, const QString &password);
    int seedDemo(const QString &user, const QString &password);
    int resetPassword(const QString &unitid, const QString &user, const QString &password);
    static bool unitExists(QSqlDatabase db, const QString &unitid);
    static void insertUnit(QSqlDatabase db, const QString &unitid, const QString &unitName,
                           bool demo);
    static void insertAdministrator(QSqlDatabase db, const QString &unitid, const QString &user,
                                    const QString &hash, qint64 stamp);
    // False when the unit has no such live user.
    static bool setPassword(QSqlDatabase db, const QString &unitid, const QString &user,
                            const QString &hash, qint64 stamp);
    int queueCommand(const QStringList &arguments);
    int publishUpdate(const QStringList &arguments);
    // 0 written; 1 failed; 3 not a SQLite store (nothing copied).
    int backup(const QString &target);
    // 0 consistent; 3 problems found (printed, one a line).
    int check();

    TStore &m_store;
    const TServiceOptions &m_options;
};
