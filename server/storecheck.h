#pragma once

#include <QStringList>

class TStore;

// The consistency of a store, for the operator's "check":
//  - SQLite's integrity_check of the file (PostgreSQL checks its own pages);
//  - every unit's change counter is at least the greatest stamp of its rows, or the next
//    write would reuse a stamp and downloads that follow stamps would skip rows;
//  - every goods row (but deleted ones) has the stock that its journaled movements add up
//    to (the opening stock of a new goods row is journaled too);
//  - every stored reference to another row of the unit (a bill line's goods and bill, a
//    bill's counterpart, a finance entry's account, a stock movement's goods, bill and line)
//    finds that row; a deleted row still counts, as its bills keep naming it.
class TStoreCheck
{
public:
    explicit TStoreCheck(TStore &store) : m_store(store) {}

    // One sentence per problem found; empty when the store is consistent.
    QStringList problems();
    // What was looked at, for the report of a clean store.
    QString summary() const { return m_summary; }

private:
    QStringList integrity();
    QStringList counters();
    QStringList stock();
    QStringList references();

    TStore &m_store;
    QString m_summary;
};
