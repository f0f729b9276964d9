#pragma once

#include <QString>
#include <QStringList>

class TStore;

// Slows down guessing: after a number of failed logins for one unit and user, or from one
// address, further attempts are refused unchecked for a while that doubles with every
// further failure (30 s up to 15 minutes). Kept in the store, so it holds across processes.
class TLoginGuard
{
public:
    static constexpr int UserThreshold = 5;
    static constexpr int AddressThreshold = 20;

    TLoginGuard(TStore &store, const QString &unitid, const QString &username,
                const QString &address);

    bool blocked();
    void failed();
    void succeeded();

private:
    struct Key
    {
        QString key;
        int threshold;
    };
    TStore &m_store;
    QList<Key> m_keys;
};
