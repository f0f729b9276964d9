#pragma once

#include <QSqlDatabase>
#include <QString>

// The demonstration unit's goods, customers and accounts: a small fixed set, so that a new
// person can enter a bill at once. Each record is added only while the unit has no record
// of its number (a deleted one included), so seeding again adds nothing twice and brings
// back nothing the person deleted. Runs inside the caller's write transaction; returns how
// many records it added.
int SeedDemoRecords(QSqlDatabase db, const QString &unitid);
