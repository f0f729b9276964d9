#include "server/options.h"

#include "server/clientaddress.h"
#include "server/configfile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QString TServiceOptions::updatePath() const
{
    return updateDir.isEmpty() ? QDir(dataDir).filePath(u"updates"_s) : updateDir;
}

TCommandLine TCommandLine::parse(const QStringList &arguments)
{
    TCommandLine line;
    QCommandLineParser p;
    p.setApplicationDescription(
        u"The hosted service of BrenvikQuelmor.\n\n"
        "Commands (after the options; without one the service runs in the foreground):\n"
        "  create-unit UNITNAME USER PASSWORD     create a unit and its administrator\n"
        "  reset-password UNIT USER PASSWORD      set a user's password\n"
        "  seed-demo USER PASSWORD                create the demonstration unit \"100\"\n"
        "  queue-command UNIT KEY VALUE [PARAM]   heartbeat command: tip, msg, close or url\n"
        "  publish-update FILE VERSION CHANGELOG [--confirm]\n"
        "                                         serve FILE as the newer program version\n"
        "  backup PATH                            copy a running SQLite store into PATH\n"
        "  check                                  check the store's integrity, counters and stock"_s);
    p.addHelpOption();
    p.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption config(
        u"config"_s,
        u"Configuration file of \"name = value\" lines with these options' names (default %1, "
        "when it exists); the command line wins."_s.arg(TConfigFile::defaultPath()),
        u"file"_s);
    const QCommandLineOption listen(u"listen"_s,
                                    u"Address and port to listen on (default 127.0.0.1:8610)."_s,
                                    u"host:port"_s, u"127.0.0.1:8610"_s);
    const QCommandLineOption store(
        u"store"_s, u"Store: sqlite:PATH or postgresql://user:password@host:port/db."_s, u"url"_s);
    const QCommandLineOption data(
        u"data-dir"_s, u"The service's data folder (default: the user's data location)."_s,
        u"dir"_s);
    const QCommandLineOption key(u"cipher-key"_s, u"Key of the wire cipher (default kqt40217)."_s,
                                 u"key"_s, u"kqt40217"_s);
    const QCommandLineOption page(u"page-size"_s, u"Rows per list page (default 100)."_s, u"n"_s,
                                  u"100"_s);
    const QString defaultPart = QString::number(TServiceOptions().partSize);
    const QCommandLineOption part(u"part-size"_s,
                                  u"Rows per download part (default %1)."_s.arg(defaultPart),
                                  u"n"_s, defaultPart);
    const QString defaultCache = QString::number(TServiceOptions().pageCacheMegabytes);
    const QCommandLineOption pageCache(
        u"page-cache-mb"_s,
        u"Memory for list pages kept until their unit changes, in MB (default %1; 0: none)."_s.arg(
            defaultCache),
        u"n"_s, defaultCache);
    const QCommandLineOption updates(u"update-dir"_s, u"Folder of published program files."_s,
                                     u"dir"_s);
    const QCommandLineOption cert(
        u"tls-cert"_s, u"TLS certificate (PEM); serves https with --tls-key."_s, u"file"_s);
    const QCommandLineOption tlsKey(u"tls-key"_s, u"TLS private key (PEM)."_s, u"file"_s);
    const QCommandLineOption threads(
        u"threads"_s, u"Worker threads (default: four per core, at least 16)."_s, u"n"_s, u"0"_s);
    const QCommandLineOption confirm(u"confirm"_s,
                                     u"publish-update: ask the user before updating."_s);
    p.addOptions(
        {config, listen, store, data, key, page, part, updates, cert, tlsKey, threads, confirm});
    const QCommandLineOption proxies(
        u"trusted-proxy"_s,
        u"Reverse proxy whose X-Forwarded-For names the client: address or range (10.0.0.0/8), "
        "comma-separated or repeated."_s,
        u"address"_s);
    p.addOption(proxies);
    p.addOption(pageCache);
    line.help = p.helpText();
    if (!p.parse(arguments)) {
        line.error = p.errorText();
        return line;
    }
    const std::optional<QStringList> withFile = WithConfigFile(p, arguments, &line.error);
    if (!withFile)
        return line;
    if (!p.parse(*withFile)) {
        line.error = p.errorText();
        return line;
    }
    line.helpRequested = p.isSet(u"help"_s);
    TServiceOptions &o = line.options;
    const QString address = p.value(listen);
    const qsizetype colon = address.lastIndexOf(u':');
    bool ok = colon > 0;
    if (ok) {
        o.listenHost = address.left(colon);
        o.listenPort = address.mid(colon + 1).toInt(&ok);
        ok = ok && o.listenPort >= 0 && o.listenPort < 65536;
    }
    if (!ok)
        line.error = u"--listen needs host:port"_s;
    o.dataDir = p.isSet(data)
                    ? p.value(data)
                    : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                          u"/quelmor-service"_s;
    o.storeUrl =
        p.isSet(store) ? p.value(store) : u"sqlite:"_s + QDir(o.dataDir).filePath(u"service.db"_s);
    o.cipherKey = p.value(key);
    o.pageSize = p.value(page).toInt();
    o.partSize = p.value(part).toInt();
    o.threads = p.value(threads).toInt();
    o.pageCacheMegabytes = p.value(pageCache).toInt(&ok);
    if (o.pageSize < 1 || o.pageSize > 10000 || o.partSize < 1 || o.partSize > 100000 ||
        o.threads < 0 || !ok || o.pageCacheMegabytes < 0 || o.pageCacheMegabytes > 65536)
        line.error = u"page size, part size, page cache or threads out of range"_s;
    o.updateDir = p.value(updates);
    o.tlsCert = p.value(cert);
    o.tlsKey = p.value(tlsKey);
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty())
        line.error = u"--tls-cert and --tls-key go together"_s;
    for (const QString &value : p.values(proxies))
        o.trustedProxies += value.split(u',', Qt::SkipEmptyParts);
    QString proxyError;
    if (!TClientAddress::parse(o.trustedProxies, &proxyError))
        line.error = u"--trusted-proxy: "_s + proxyError;
    const QStringList positional = p.positionalArguments();
    if (!positional.isEmpty()) {
        line.command = positional.first();
        line.arguments = positional.mid(1);
        if (p.isSet(confirm))
            line.arguments.append(u"--confirm"_s);
    }
    return line;
}
