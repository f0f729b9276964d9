// The kept list pages: a page is found only at the stamp it was read at, and the pages kept
// stay within their memory.
#include "server/pagecache.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstPageCache : public QObject
{
    Q_OBJECT

private slots:
    void foundOnlyAtItsStamp();
    void keptWithinTheBudget();
};

void TstPageCache::foundOnlyAtItsStamp()
{
    TPageCache cache(1 << 20);
    const QByteArray key = TPageCache::key(u"1001"_s, "{\"table\":\"goodsinfo\"}");
    cache.insert(key, 7, "page at 7");
    QCOMPARE(cache.find(key, 7).value_or(QByteArray()), QByteArray("page at 7"));
    // another unit's same request is another page
    QVERIFY(!cache.find(TPageCache::key(u"1002"_s, "{\"table\":\"goodsinfo\"}"), 7));
    // the unit wrote: the page is gone, also for a later look at the old stamp
    QVERIFY(!cache.find(key, 8));
    QVERIFY(!cache.find(key, 7));
    QCOMPARE(cache.bytes(), 0);
}

void TstPageCache::keptWithinTheBudget()
{
    const QByteArray page(400, 'x');
    TPageCache cache(1000);
    for (int i = 0; i < 5; ++i)
        cache.insert(TPageCache::key(u"1001"_s, QByteArray::number(i)), 1, page);
    QVERIFY(cache.bytes() <= 1000);
    QVERIFY(cache.find(TPageCache::key(u"1001"_s, "4"), 1));  // the newest stay
    QVERIFY(!cache.find(TPageCache::key(u"1001"_s, "0"), 1)); // the oldest went first
    cache.insert(TPageCache::key(u"1001"_s, "big"), 1, QByteArray(2000, 'y'));
    QVERIFY(!cache.find(TPageCache::key(u"1001"_s, "big"), 1));

    TPageCache none(0);
    QVERIFY(!none.enabled());
    none.insert("k", 1, page);
    QVERIFY(!none.find("k", 1));
}

QTEST_GUILESS_MAIN(TstPageCache)
#include "tst_pagecache.moc"
