// The first download of 100 000 goods rows from the real service on loopback into an empty
// local database, end to end; and the local write rate of ApplyDownload against a plain
// SQLite bulk insert of the same rows (prepared statement, one transaction).
//
//   bench_sync [rows] [part size...]   (defaults 100000 and the service's default part size;
//                                       further part sizes are compared in the same run)
#include "common/memtable.h"
#include "common/rowid.h"
#include "server/options.h"
#include "service/tablejson.h"
#include "serviceprocess.h"
#include "support/testinstallation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// One request and its reply; a missing reply or a warning ends the run.
QString Exchange(TTestInstallation &client, const std::function<void(TReplyHandler)> &send)
{
    // Besides a negative code, any warning already collected by the sink aborts the whole program,
    // so every figure printed later rests on replies that all arrived without a warning.
    const TExchangeReply reply = client.exchange(send, 60000);
    if (reply.code < 0 || !client.sink.warnings.isEmpty())
        qFatal("no reply, or refused: %s", qPrintable(client.sink.warnings.join(u'\n')));
    return reply.text;
}

// A goods row as the service sends it: every column filled, as a real goods list has them.
QJsonObject goodsRow(int i, const QString &unit)
{
    // The number is built into the name, model and note, so no two rows carry the same text.
    const QString n = QString::number(i);
    // NewRowId is called on every call, so two rows made from the same i still get different ids.
    return {{u"id"_s, NewRowId()},
            {u"unitid"_s, unit},
            {u"changeflag"_s, 0},
            {u"updatetime"_s, 1000 + i},
            {u"createdate"_s, u"2026-12-13 08:00:00"_s},
            {u"goodsno"_s, u"%1"_s.arg(i, 6, 10, QLatin1Char('0'))},
            {u"goodsname"_s, u"康师傅红烧牛肉面"_s + n},
            {u"goodsspeci"_s, u"500ml"_s},
            {u"goodsbarcode"_s, u"69%1"_s.arg(i, 11, 10, QLatin1Char('0'))},
            {u"goodspy"_s, u"KSFHSNRM"_s},
            {u"goodsunit"_s, u"箱"_s},
            {u"goodscolor"_s, u"红"_s},
            {u"goodstype"_s, u"食品"_s},
            {u"goodsmodal"_s, u"BX-"_s + n},
            {u"goodsplace"_s, u"天津"_s},
            {u"goodsmaterial"_s, u"纸"_s},
            {u"goodslevel"_s, u"一级"_s},
            {u"goodsnote"_s,
             QString::fromLatin1(TTableJSon::MimeBase64(u"备注 "_s.append(n).toUtf8()))},
            {u"goodsnum"_s, i % 97},
            {u"goodspricein"_s, 3.5},
            {u"goodspriceout"_s, 4.8},
            {u"goodsnumtime"_s, 0}};
}

double seconds(const QElapsedTimer &timer)
{
    // Converts the timer's nanoseconds to seconds.
    return double(timer.nsecsElapsed()) / 1e9;
}

// The same rows written with one prepared insert in one transaction.
double bulkInsertSeconds(const QString &folder, const QJsonArray &rows)
{
    // Uses its own bulk.db in the folder, apart from the goods.db that ApplyDownload fills, so
    // neither write finds the other's rows.
    TDataIntf data;
    data.OpenDatabase(folder + u"/bulk.db"_s);
    data.RunSchemaScript();
    // The column list comes from the schema; a column that a row lacks binds the null variant of
    // an undefined JSON value.
    const QStringList columns = data.TableColumns(u"goodsinfo"_s);
    QElapsedTimer timer;
    // The timer starts after the open and the schema script, so only the inserts and the commit
    // are measured.
    timer.start();
    QSqlDatabase db = data.Connection();
    db.transaction();
    QSqlQuery insert(db);
    QStringList marks;
    // One "?" per column, joined with commas into the values list.
    marks.fill(u"?"_s, columns.size());
    insert.prepare(
        u"insert into goodsinfo (%1) values (%2)"_s.arg(columns.join(u','), marks.join(u',')));
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        for (int i = 0; i < columns.size(); ++i)
            insert.bindValue(i, row.value(columns[i]).toVariant());
        if (!insert.exec())
            qFatal("bulk insert: %s", qPrintable(insert.lastError().text()));
    }
    db.commit();
    return seconds(timer);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi turns text that is not a number into 0, giving a run with no rows.
    const int rowCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    // the part size the service ships with, unless another is named
    QStringList partSizes;
    // Every argument from the second on is a part size, kept as text and passed unchanged to
    // --part-size.
    for (int i = 2; i < argc; ++i)
        partSizes.append(QString::fromLatin1(argv[i]));
    if (partSizes.isEmpty())
        partSizes.append(QString::number(TServiceOptions().partSize));
    const QString partSize = partSizes.first();
    QTemporaryDir dir;

    // --- local write rate: ApplyDownload against a plain bulk insert ---
    {
        QJsonArray rows;
        for (int i = 0; i < rowCount; ++i)
            rows.append(goodsRow(i, u"100"_s));
        // All rows go into one compact reply with status 0 and more false, the shape of a download
        // reply that has no further part.
        const QString reply = QString::fromUtf8(
            QJsonDocument(QJsonObject{{u"status"_s, 0}, {u"more"_s, false}, {u"data"_s, rows}})
                .toJson(QJsonDocument::Compact));
        // The bulk insert is timed first, on its own file, before ApplyDownload writes into
        // goods.db.
        const double bulk = bulkInsertSeconds(dir.path(), rows);

        TTestInstallation local(
            1, dir.filePath(u"goods.db"_s)); // never sends: the reply is handed in directly
        QElapsedTimer timer;
        timer.start();
        // The timed span covers ApplyDownload parsing the JSON text as well as writing the rows.
        local.engine->ApplyDownload(u"download"_s, u"goodsinfo"_s, reply, 200);
        const double apply = seconds(timer);
        // Counting the stored rows shows whether every row of the reply arrived.
        QSqlQuery count = local.data.Select(u"select count(*) from goodsinfo"_s);
        count.next();
        std::printf("local write, %d rows of 22 columns:\n", rowCount);
        std::printf("  plain bulk insert (prepared, one transaction): %.3f s, %.0f rows/s\n", bulk,
                    rowCount / bulk);
        std::printf("  ApplyDownload (JSON text to rows, upsert, cursor): %.3f s, %.0f rows/s, %d "
                    "rows stored\n",
                    apply, rowCount / apply, count.value(0).toInt());
        std::printf("  ratio ApplyDownload / bulk insert: %.2f\n", bulk / apply);
    }

    // --- the first download from the service, end to end ---
    TServiceProcess service;
    // The first part size also serves the end-to-end download further down when no other size is
    // named.
    if (!service.start({u"--part-size"_s, partSize}))
        qFatal("service did not start: %s", service.log().constData());
    QTemporaryDir clientA, clientB;
    TTestInstallation writer(service.port(), clientA.filePath(u"goods.db"_s));
    // An empty unit id from a failed sign-up is caught in login, which ends the program.
    const QString unit = writer.signUp(u"基准测试商店"_s, u"boss"_s, u"bench-pass"_s);
    const auto login = [&](TTestInstallation &client) {
        if (unit.isEmpty() || !client.login(unit, u"boss"_s, u"bench-pass"_s))
            qFatal("sign-up or login failed: %s", qPrintable(client.sink.warnings.join(u'\n')));
    };
    login(writer);
    // 100 000 rows take 50 savetable calls of 2000; std::min trims the last batch when rowCount is
    // not a multiple of 2000.
    constexpr int Batch = 2000;
    for (int first = 0; first < rowCount; first += Batch) {
        QJsonArray rows;
        for (int i = first; i < std::min(rowCount, first + Batch); ++i) {
            QJsonObject row = goodsRow(i, unit);
            // The rows uploaded here carry changeflag 1, where goodsRow sets 0.
            row.insert(u"changeflag"_s, 1);
            rows.append(row);
        }
        const QByteArray body =
            QJsonDocument(QJsonObject{{u"table"_s, u"goodsinfo"_s}, {u"data"_s, rows}})
                .toJson(QJsonDocument::Compact);
        const QString text = Exchange(writer, [&](TReplyHandler h) {
            writer.regCheck->savetable(u"goodsinfo"_s, body, std::move(h));
        });
        // Accepts both the compact and the spaced form of a zero status.
        if (!text.contains(u"\"status\":0"_s) && !text.contains(u"\"status\": 0"_s))
            qFatal("savetable refused: %s", qPrintable(text.left(300)));
    }

    // The reader signs in on its own empty database, apart from the writer's.
    TTestInstallation reader(service.port(), clientB.filePath(u"goods.db"_s));
    login(reader);

    // the service and the transport alone: every part fetched and parsed, nothing written
    {
        QElapsedTimer timer, step;
        timer.start();
        // The cursor starts at stamp "0" with an empty id; after each part, the last row's
        // updatetime and id become the next cursor.
        QString stamp = u"0"_s, id;
        int fetched = 0, parts = 0;
        qint64 exchangeNs = 0, parseNs = 0, bytes = 0;
        for (bool more = true; more;) {
            step.start();
            const QString text = Exchange(reader, [&](TReplyHandler h) {
                reader.regCheck->download(u"goodsinfo"_s, unit, std::move(h), stamp, id);
            });
            exchangeNs += step.nsecsElapsed();
            step.start();
            const QByteArray utf8 = text.toUtf8();
            bytes += utf8.size();
            const QJsonObject reply = QJsonDocument::fromJson(utf8).object();
            const QJsonArray rows = reply.value(u"data"_s).toArray();
            parseNs += step.nsecsElapsed();
            // An empty part ends the loop even when the reply says more, and it is not counted as
            // a part.
            if (rows.isEmpty())
                break;
            ++parts;
            fetched += int(rows.size());
            const QJsonObject last = rows.last().toObject();
            stamp = QString::number(last.value(u"updatetime").toInteger());
            id = last.value(u"id").toString();
            more = reply.value(u"more").toBool();
        }
        std::printf("fetching and parsing every part without writing: %d rows in %d parts, %.2f s "
                    "(%.1f MB of JSON)\n",
                    fetched, parts, seconds(timer), double(bytes) / 1e6);
        std::printf("  request to reply text (service, transport, reply decoding): %.2f s, %.1f ms "
                    "a part\n",
                    double(exchangeNs) / 1e9, double(exchangeNs) / 1e6 / std::max(parts, 1));
        // the service's own time for these parts, from its request log
        const QList<QByteArray> log = service.log().split('\n');
        qint64 serviceMs = 0;
        int logged = 0;
        // Walks the log from its end and sums at most parts + 1 download lines: one per counted
        // part plus the final empty reply that ended the loop.
        for (qsizetype i = log.size() - 1; i >= 0 && logged < parts + 1; --i) {
            if (!log[i].contains(" download ") && !log[i].startsWith("download "))
                continue;
            // Takes the last word of the line, drops its last two characters and reads the rest as
            // whole milliseconds.
            serviceMs += log[i].mid(log[i].lastIndexOf(' ') + 1).chopped(2).toLongLong();
            ++logged;
        }
        std::printf("  of which the service itself (its request log): %.2f s, %.1f ms a part\n",
                    double(serviceMs) / 1e3, double(serviceMs) / std::max(logged, 1));
        std::printf("  JSON parsing: %.2f s, %.1f ms a part\n", double(parseNs) / 1e9,
                    double(parseNs) / 1e6 / std::max(parts, 1));
        {
            // One more fetch of the first part, outside the loop's timings, gives a real reply for
            // timing normaliseReply alone.
            const QString text = Exchange(reader, [&](TReplyHandler h) {
                reader.regCheck->download(u"goodsinfo"_s, unit, std::move(h), u"0"_s, QString());
            });
            const QByteArray utf8 = text.toUtf8();
            step.start();
            // Twenty calls are timed; dividing the nanoseconds by 20e6 gives milliseconds per
            // call.
            for (int i = 0; i < 20; ++i)
                TRequestRunner::normaliseReply(utf8);
            std::printf("  reply decoding of one part (line ends, UTF-8): %.1f ms\n",
                        double(step.nsecsElapsed()) / 20e6);
        }
        // the fixed cost of one exchange: the smallest request there is
        step.start();
        // Twenty heart exchanges in a row; the average in milliseconds is the fixed cost of one
        // round trip.
        for (int i = 0; i < 20; ++i)
            Exchange(reader,
                     [&](TReplyHandler h) { reader.regCheck->heart(THeartInfo{}, std::move(h)); });
        std::printf("  one small exchange (heart): %.1f ms\n", double(step.nsecsElapsed()) / 20e6);
    }
    // the first download end to end, into an empty local database: with this part size, then
    // with each further one named, from a service process of its own on the same store
    int complete = 0;
    // The first part size uses the service already running; each further size starts a service
    // process of its own, which is destroyed at the end of its turn.
    for (qsizetype i = 0; i < partSizes.size(); ++i) {
        std::unique_ptr<TServiceProcess> other;
        int port = service.port();
        if (i > 0) {
            other = std::make_unique<TServiceProcess>(service);
            if (!other->start({u"--part-size"_s, partSizes[i]}))
                qFatal("service did not start: %s", other->log().constData());
            port = other->port();
        }
        QTemporaryDir folder;
        TTestInstallation client(port, folder.filePath(u"goods.db"_s));
        login(client);
        QElapsedTimer timer;
        timer.start();
        // DownloadTable only starts the download; settle then waits for it to finish, and the
        // program ends if it does not.
        client.engine->DownloadTable(u"goodsinfo"_s);
        if (!client.settle(600000))
            qFatal("download did not finish");
        const double download = seconds(timer);
        QSqlQuery count = client.data.Select(u"select count(*) from goodsinfo"_s);
        count.next();
        std::printf("first download from the service on loopback, part size %s%s: %d rows in "
                    "%.2f s (%.0f rows/s)\n",
                    qPrintable(partSizes[i]),
                    partSizes[i].toInt() == TServiceOptions().partSize ? " (as shipped)" : "",
                    count.value(0).toInt(), download, count.value(0).toInt() / download);
        // Counts the part sizes whose download stored exactly rowCount rows; the exit code is 0
        // only when every size did.
        complete += count.value(0).toInt() == rowCount ? 1 : 0;
    }
    return complete == partSizes.size() ? 0 : 1;
}
