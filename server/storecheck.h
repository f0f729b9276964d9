#pragma once

#include <QStringList>

class TStore;

// The consistency of a store, for the operator's "check":
//  - SQLite's integrity_check of the file (PostgreSQL checks its own pages);
//  - every unit's change counter is at least the greatest stamp of its rows, or the next
//    write would reuse a stamp and downloads that follow stamps would skip rows;
//  - every goods row (but deleted ones) has the stock that its journaled movements add up
//    to (the opening stock of a new goods row is journaled too), and the cost that the
//    walk of its journal gives: from its opening row's cost, each movement in at its unit
//    cost moving the average (setting it from zero or below), each one out leaving it;
//  - every bill's journal says what the bill does: nothing for a deleted or voided bill or
//    for lines without a header, and the lines for an approved bill (an entered bill may
//    hold lines stored after its header, which post when the header is stored again);
//  - no bill lines without a header are older than a day (the service removes them);
//  - every stored reference to another row of the unit (a bill line's goods, a
//    bill's counterpart, a finance entry's account, a stock movement's goods and
//    line)
//    finds that row; a deleted row still counts, as its bills keep naming it;
//  - every partner's balance (custbal) is the sum of its ledger, every account's
//    (finabal) its opening balance plus income less expense of its live entries;
//  - no bill is settled beyond what is unpaid of it, no payment beyond its amount, and
//    only live bills and payments that are not voided hold settlements.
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
    QStringList costs();
    QStringList bills();
    QStringList headerlessLines();
    QStringList references();
    QStringList balances();
    QStringList settlements();

    TStore &m_store;
    QString m_summary;
};
