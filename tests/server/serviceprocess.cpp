/*
 * Runs the real service as a child process for the tests, each object with its own temporary
 * folder and store: a SQLite file in that folder, or a PostgreSQL database made in the constructor
 * and dropped in the destructor. start() launches the program with the shared base options and a
 * loopback listen on port 0, then polls the appended stderr log until a new "listening on" line
 * gives the port. command() and startCommand() run the same program with the same base options as
 * one-off operator commands. runOnStore() and adminStatement() open short-lived named SQL
 * connections beside the service.
 */
#include "serviceprocess.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>
#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace {

// A service the tests start ends with the test program, also when a test crashes or is
// killed, instead of being left running.
void EndWithThisProgram(QProcess &process)
{
    // The lambda runs in the child between fork and exec, so the death signal is set on the
    // service itself.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Runs one statement on the cluster's maintenance database.
bool adminStatement(const QString &sql)
{
    const QUrl url(qEnvironmentVariable("QUELMOR_TEST_PG_URL"));
    const QString name = u"quelmor-test-admin"_s;
    bool ok = false;
    {
        // The inner scope destroys this handle before removeDatabase below, which Qt requires of a
        // connection it removes. The URL's path names the database, mid(1) drops its leading
        // slash, and the port defaults to 5432.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        db.setHostName(url.host());
        db.setPort(url.port(5432));
        db.setUserName(url.userName());
        db.setPassword(url.password());
        db.setDatabaseName(url.path().mid(1));
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool TServiceProcess::runOnStore(const QStringList &statements) const
{
    const QString name = u"quelmor-test-by-hand"_s;
    bool ok = false;
    {
        QSqlDatabase db;
        // Cutting the seven characters of "sqlite:" leaves the file path; the busy timeout of
        // 10000 ms lets statements wait for a lock the service holds instead of failing at once.
        if (m_storeUrl.startsWith(u"sqlite:"_s)) {
            db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(m_storeUrl.mid(7));
            db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=10000"_s);
        } else {
            const QUrl url(m_storeUrl);
            db = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setPassword(url.password());
            db.setDatabaseName(url.path().mid(1));
        }
        ok = db.open();
        for (const QString &sql : statements) {
            QSqlQuery q(db);
            // Once ok is false, from a failed open or statement, the remaining statements are
            // skipped without a warning, so only the first failing one is logged.
            if (!ok || q.exec(sql))
                continue;
            qWarning().noquote() << sql << q.lastError().text();
            ok = false;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

TServiceProcess::TServiceProcess()
{
    if (usesPostgres()) {
        // Only hex digits follow the prefix, so the name needs no quoting in the statements that
        // use it.
        m_pgDatabase =
            u"quelmor_"_s + QUuid::createUuid().toString(QUuid::Id128).left(16).toLower();
        adminStatement(u"CREATE DATABASE "_s + m_pgDatabase);
        QUrl url(qEnvironmentVariable("QUELMOR_TEST_PG_URL"));
        url.setPath(u"/"_s + m_pgDatabase);
        m_storeUrl = url.toString();
    } else {
        m_storeUrl = u"sqlite:"_s + m_dir.filePath(u"service.db"_s);
    }
}

// The copy shares only the store: it gets its own temporary folder, so its own log and data
// folder, and an empty m_pgDatabase, so only the original drops the database.
TServiceProcess::TServiceProcess(const TServiceProcess &sameStore)
    : m_storeUrl(sameStore.m_storeUrl)
{
}

TServiceProcess::~TServiceProcess()
{
    // The service stops first; WITH (FORCE) ends any sessions still open on the database, such as
    // a command left running.
    stop();
    if (!m_pgDatabase.isEmpty())
        adminStatement(u"DROP DATABASE IF EXISTS "_s + m_pgDatabase + u" WITH (FORCE)"_s);
}

bool TServiceProcess::usesPostgres()
{
    return qEnvironmentVariable("QUELMOR_TEST_STORE") == u"pg"_s;
}

bool TServiceProcess::postgresAvailable()
{
    return !qEnvironmentVariableIsEmpty("QUELMOR_TEST_PG_URL");
}

QStringList TServiceProcess::baseOptions() const
{
    // no configuration file: an installed service's /etc file must not reach the tests
    return {u"--config"_s, QProcess::nullDevice(), u"--store"_s, m_storeUrl,       u"--data-dir"_s,
            m_dir.path(),  u"--part-size"_s,       u"50"_s,      u"--page-size"_s, u"20"_s};
}

QString TServiceProcess::program()
{
    // another build of the service may stand in, for figures taken side by side
    return qEnvironmentVariable("QUELMOR_SERVICE_PROGRAM", QStringLiteral(QUELMOR_SERVICE_PROGRAM));
}

bool TServiceProcess::start(const QStringList &extraOptions)
{
    // A new QProcess replaces any earlier one while the log file is appended to, so log() holds
    // the output of every start.
    m_process = std::make_unique<QProcess>();
    // The request log goes to a file: an unread pipe would stall the service.
    m_process->setStandardErrorFile(m_dir.filePath(u"service.log"_s), QIODevice::Append);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    EndWithThisProgram(*m_process);
    if (!m_environment.isEmpty())
        m_process->setProcessEnvironment(m_environment);
    m_process->start(program(),
                     baseOptions() + QStringList{u"--listen"_s, u"127.0.0.1:0"_s} + extraOptions);
    if (!m_process->waitForStarted(10000))
        return false;
    static const QRegularExpression listening(u"listening on [0-9.]+:(\\d+)"_s);
    QDeadlineTimer deadline(20000);
    // waitForFinished(50) serves as a 50 ms pause that ends early when the service exits, which
    // also ends the loop; a timeout leaves the service running until stop() or the destructor.
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        m_process->waitForFinished(50);
        const QString text = QString::fromUtf8(log());
        QRegularExpressionMatchIterator it = listening.globalMatch(text);
        QRegularExpressionMatch last;
        while (it.hasNext())
            last = it.next();
        // A restart appends another line, so only a count above m_starts is new: on the second
        // start, with m_starts at 1, two lines are needed and the last one's port is taken.
        if (last.hasMatch() && text.count(u"listening on"_s) > m_starts) {
            ++m_starts;
            m_port = last.captured(1).toInt();
            return true;
        }
    }
    return false;
}

void TServiceProcess::stop()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process->processId()), SIGTERM);
    m_process->waitForFinished(20000);
}

void TServiceProcess::kill()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process->processId()), SIGKILL);
    m_process->waitForFinished(20000);
}

QByteArray TServiceProcess::log() const
{
    QFile file(m_dir.filePath(u"service.log"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TServiceProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

int TServiceProcess::command(const QStringList &arguments, QByteArray *output)
{
    const std::unique_ptr<QProcess> p = startCommand(arguments);
    // -1 stands for a timeout or a crash, the exit code for a normal exit.
    if (!p->waitForFinished(60000))
        return -1;
    if (output)
        *output = p->readAllStandardOutput();
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

std::unique_ptr<QProcess> TServiceProcess::startCommand(const QStringList &arguments) const
{
    auto p = std::make_unique<QProcess>();
    EndWithThisProgram(*p);
    p->start(program(), baseOptions() + arguments);
    return p;
}
