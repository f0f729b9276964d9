#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// The real quelmor-service on a loopback port, with a store of its own: a SQLite file in a
// temporary folder, or a fresh database in the PostgreSQL cluster named by
// QUELMOR_TEST_PG_URL when QUELMOR_TEST_STORE is "pg".
class TServiceProcess
{
public:
    TServiceProcess();
    // A second service process on the store of another.
    explicit TServiceProcess(const TServiceProcess &sameStore);
    ~TServiceProcess();

    static bool usesPostgres();
    // The program started: QUELMOR_SERVICE_PROGRAM when set, else this build's.
    static QString program();
    static bool postgresAvailable();

    bool start(const QStringList &extraOptions = {});
    // The environment of the next starts (empty: this program's own).
    void setEnvironment(const QProcessEnvironment &environment) { m_environment = environment; }
    void stop(); // SIGTERM, waits for the exit
    void kill(); // SIGKILL
    bool isRunning() const;
    int port() const { return m_port; }
    QString storeUrl() const { return m_storeUrl; }
    QString dataDir() const { return m_dir.path(); }
    QByteArray log() const; // what the service wrote to stderr
    QProcess *process() { return m_process.get(); }

    // Statements run on the store from outside (as an older release or a hand left it), in
    // order; false, with the failing statement in the log, when one fails.
    bool runOnStore(const QStringList &statements) const;
    // An operator command on the same store; its exit code, with stdout in *output.
    int command(const QStringList &arguments, QByteArray *output = nullptr);
    // The same, started and left running.
    std::unique_ptr<QProcess> startCommand(const QStringList &arguments) const;

private:
    QStringList baseOptions() const;

    QTemporaryDir m_dir;
    QString m_storeUrl;
    QString m_pgDatabase; // dropped at the end when this process made it
    std::unique_ptr<QProcess> m_process;
    QProcessEnvironment m_environment;
    int m_port = 0;
    int m_starts = 0;
};
