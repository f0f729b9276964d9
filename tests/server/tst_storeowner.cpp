// Root may not work on a SQLite store whose folder belongs to the service's own user.
#include "server/storeowner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TstStoreOwner : public QObject
{
    Q_OBJECT

private slots:
    void rootStaysOutOfOthersStores();
};

void TstStoreOwner::rootStaysOutOfOthersStores()
{
    // a folder of another user: this user's own (when not root), or nobody's (when root)
    QTemporaryDir others;
    if (getuid() == 0)
        QVERIFY(::chown(QFile::encodeName(others.path()).constData(), 65534, 65534) == 0);
    const QString othersStore = u"sqlite:"_s + others.filePath(u"service.db"_s);

    const QString refusal = RootOnOthersStore(othersStore, 0);
    QVERIFY2(refusal.contains(others.path()) && refusal.contains(u"sudo -u"_s),
             qPrintable(refusal));
    QCOMPARE(RootOnOthersStore(othersStore, 1000), QString());          // not root
    QCOMPARE(RootOnOthersStore(u"sqlite:/service.db"_s, 0), QString()); // root's own folder
    QCOMPARE(RootOnOthersStore(u"sqlite:/no/such/folder/service.db"_s, 0), QString());
    QCOMPARE(RootOnOthersStore(u"postgresql://q:p@localhost/q"_s, 0), QString());
}

QTEST_GUILESS_MAIN(TstStoreOwner)
#include "tst_storeowner.moc"
