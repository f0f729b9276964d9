// The login limits over their time windows, on a real store file with the clock moved by
// moving the stored times back.
#include "server/loginguard.h"
#include "server/store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TstLoginGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addressWindowStartsAfresh();
    void userBlockDoubles();

private:
    // Moves every stored time of the keys starting with prefix back by seconds.
    void travel(const QString &prefix, qint64 seconds);
    TLoginGuard guard(const QString &user, const QString &address = u"203.0.113.5"_s)
    {
        return TLoginGuard(*m_store, u"1001"_s, user, address);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TStore> m_store;
};

void TstLoginGuard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_store = std::make_unique<TStore>(u"sqlite:"_s + m_dir->filePath(u"s.db"_s));
    m_store->migrate();
}

void TstLoginGuard::cleanup()
{
    m_store.reset();
    m_dir.reset();
}

void TstLoginGuard::travel(const QString &prefix, qint64 seconds)
{
    TSql(m_store->connection(), u"UPDATE loginfail SET lastfail = lastfail - ? WHERE key LIKE ?"_s)
        .bind(seconds)
        .bind(prefix + u'%')
        .exec();
}

void TstLoginGuard::addressWindowStartsAfresh()
{
    guard(u"boss"_s).succeeded(); // boss has logged in from there before
    for (int i = 0; i < TLoginGuard::AddressThreshold - 1; ++i)
        guard(u"user%1"_s.arg(i)).failed();
    QVERIFY(!guard(u"clerk"_s).blocked());
    guard(u"user-last"_s).failed();
    QVERIFY(guard(u"clerk"_s).blocked());
    QVERIFY(!guard(u"boss"_s).blocked());
    QVERIFY(!guard(u"clerk"_s, u"203.0.113.9"_s).blocked());

    // Past the window the address is open again, and one more failure does not close it.
    travel(u"addr:"_s, TLoginGuard::AddressWindowSeconds + 1);
    QVERIFY(!guard(u"clerk"_s).blocked());
    guard(u"user-after"_s).failed();
    QVERIFY(!guard(u"clerk"_s).blocked());
}

void TstLoginGuard::userBlockDoubles()
{
    for (int i = 0; i < TLoginGuard::UserThreshold; ++i)
        guard(u"clerk"_s, u"198.51.100.%1"_s.arg(i)).failed();
    QVERIFY(guard(u"clerk"_s, u"198.51.100.77"_s).blocked()); // from any address
    travel(u"user:"_s, 31);
    QVERIFY(!guard(u"clerk"_s).blocked());
    guard(u"clerk"_s).failed(); // a further failure closes it for twice as long
    travel(u"user:"_s, 31);
    QVERIFY(guard(u"clerk"_s).blocked());
    guard(u"clerk"_s).succeeded();
    QVERIFY(!guard(u"clerk"_s).blocked());
}

QTEST_GUILESS_MAIN(TstLoginGuard)
#include "tst_loginguard.moc"
