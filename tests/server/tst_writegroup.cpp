// Writes queued behind a running one share a transaction on SQLite's writer thread: each
// keeps its own outcome, and none is reported done unless its rows are committed.
#include "server/reply.h"
#include "server/store.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

class TstWriteGroup : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
};

void TstWriteGroup::outcomes_data()
{
    // A write: "ok" stores its key; "refuse" stores it, then is refused; "lose" stores it,
    // then the store ends the transaction (as on a full disk); "orphan" stores a row whose
    // parent is missing, which only the commit finds.
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QList<int>>("failed");
    QTest::newRow("all succeed") << QStringList{u"ok"_s, u"ok"_s, u"ok"_s}
                                 << QStringList{u"w0"_s, u"w1"_s, u"w2"_s} << QList<int>{};
    QTest::newRow("a refused write loses only its own rows")
        << QStringList{u"ok"_s, u"refuse"_s, u"ok"_s} << QStringList{u"w0"_s, u"w2"_s}
        << QList<int>{1};
    QTest::newRow("a lost transaction fails the writes before it, not those after")
        << QStringList{u"ok"_s, u"ok"_s, u"lose"_s, u"ok"_s} << QStringList{u"w3"_s}
        << QList<int>{0, 1, 2};
    QTest::newRow("a failed commit fails the whole group")
        << QStringList{u"ok"_s, u"orphan"_s, u"ok"_s} << QStringList{} << QList<int>{0, 1, 2};
}

void TstWriteGroup::outcomes()
{
    QFETCH(QStringList, writes);
    QFETCH(QStringList, stored);
    QFETCH(QList<int>, failed);
    QTemporaryDir dir;
    TStore store(u"sqlite:"_s + dir.filePath(u"s.db"_s));
    TSql(store.connection(), u"CREATE TABLE parent (k TEXT PRIMARY KEY)"_s).exec();
    TSql(store.connection(),
         u"CREATE TABLE kept (k TEXT PRIMARY KEY, parent TEXT REFERENCES parent (k) "
         "DEFERRABLE INITIALLY DEFERRED)"_s)
        .exec();

    // The first write holds the writer thread until the others are queued behind it.
    std::atomic<bool> running{false}, allQueued{false};
    std::thread first([&] {
        store.write([&] {
            TSql(store.connection(), u"PRAGMA foreign_keys = ON"_s).exec();
            running = true;
            while (!allQueued.load())
                std::this_thread::yield();
        });
    });
    while (!running.load())
        std::this_thread::yield();
    std::vector<std::thread> threads;
    std::vector<int> outcome(size_t(writes.size()), 0); // 1: done, -1: failed
    for (int i = 0; i < writes.size(); ++i) {
        threads.emplace_back([&, i] {
            const QString kind = writes.at(i);
            try {
                store.write([&] {
                    TTransaction tx(store, TTransaction::Mode::Write);
                    TSql(tx.db(), u"INSERT INTO kept (k, parent) VALUES (?, ?)"_s)
                        .bind(u"w%1"_s.arg(i))
                        .bind(kind == u"orphan"_s ? QVariant(u"missing"_s)
                                                  : QVariant(QMetaType(QMetaType::QString)))
                        .exec();
                    if (kind == u"refuse"_s)
                        throw TRefusal(u"refused"_s);
                    if (kind == u"lose"_s) {
                        TSql(tx.db(), u"ROLLBACK"_s).exec();
                        throw TDatabaseError("transaction lost");
                    }
                    tx.commit();
                });
                outcome[size_t(i)] = 1;
            } catch (const std::exception &) {
                outcome[size_t(i)] = -1;
            }
        });
        // queued one after the other, so that the group keeps their order
        while (store.waitingWrites() < size_t(i + 1))
            std::this_thread::yield();
    }
    allQueued = true;
    first.join();
    for (std::thread &t : threads)
        t.join();

    QList<int> failedNow;
    for (int i = 0; i < writes.size(); ++i)
        if (outcome[size_t(i)] != 1)
            failedNow.append(i);
    QCOMPARE(failedNow, failed);
    TSql rows(store.connection(), u"SELECT k FROM kept ORDER BY k"_s);
    rows.exec();
    QStringList storedNow;
    while (rows.next())
        storedNow.append(rows.value(0).toString());
    QCOMPARE(storedNow, stored);
}

QTEST_GUILESS_MAIN(TstWriteGroup)
#include "tst_writegroup.moc"
