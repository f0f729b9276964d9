#pragma once

#include <QString>
#include <QStringList>

// The service's settings, from the configuration file and the command line.
struct TServiceOptions
{
    QString listenHost = QStringLiteral("127.0.0.1");
    int listenPort = 8610;
    QString storeUrl; // sqlite:PATH (default: the data folder's service.db) or postgresql://…
    QString dataDir;  // the service's own folder
    QString cipherKey = QStringLiteral("kqt40217");
    int pageSize = 100;          // rows per page of a list
    int partSize = 5000;         // rows per download part (measured: docs/benchmarks/sync.md)
    int pageCacheMegabytes = 64; // list pages kept for repeated requests; 0: none
    QString updateDir;           // published program files
    QString tlsCert;
    QString tlsKey;
    int threads = 0; // worker threads; 0: twice the core count, at least 4

    // Reverse proxies whose X-Forwarded-For names the client (addresses or ranges).
    QStringList trustedProxies;

    QString updatePath() const;
};

// The command line: options first, then an optional operator command with its arguments.
struct TCommandLine
{
    TServiceOptions options;
    QString command; // empty: serve
    QStringList arguments;
    QString error; // set when the line cannot be used
    QString help;  // the --help text
    bool helpRequested = false;

    static TCommandLine parse(const QStringList &arguments);
};
