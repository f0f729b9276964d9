#pragma once

#include "common/rowkinds.h"

#include <QList>
#include <QString>
#include <QStringView>

// The tables of a unit, as both programs name them: every table and column the service stores
// and the client holds, with its kind, size, caption and owner. The service's catalogue, the
// client's local schema (held to it by a test), the bill fields and the master-data families
// all read this one list, so that a new column is one line here plus its migrations.

// How a column's values are stored. The service maps each kind to an SQL type; the client to
// the kind of its in-memory field (wirefields.h) and to the local schema's declared type.
enum class TWireKind
{
    Text,     // text of at most `size` characters (GBK bytes in the client's local copy)
    Memo,     // long text without a limit, stored as bytes by the service
    Integer,  // a whole number within [least, most]
    Double,   // a number below TValueBounds::MaxMagnitude
    DateTime, // "yyyy-MM-dd HH:mm:ss"
    Blob,     // bytes
};

// Bounds of the numbers the service stores. Amounts, prices and quantities stay below what
// a bill prints in capitals (999 999 999 999.99); whole numbers stay where a double still
// holds them exactly, since clients read every number as a double.
namespace TValueBounds {
constexpr double MaxMagnitude = 1e12; // exclusive
constexpr qint64 MaxWhole = 9'000'000'000'000'000;
} // namespace TValueBounds

// Who decides a column's value.
enum class TColumnOwner
{
    Client,       // what a client sends is stored
    ServiceAfter, // the client's value is taken when the row is created, the service's after
    Service,      // the service sets it; what a client sends is ignored
};

struct TWireColumn
{
    QString name;
    TWireKind kind = TWireKind::Text;
    int size = 0;    // text limit (0: none)
    QString label{}; // caption in lists, editors and imports; empty: none of its own
    // A business date: a range ending on a date without a time takes in that whole day.
    // Other date-times are moments: such a range ends at the start of the day named.
    bool wholeDays = false;
    qint64 least = -TValueBounds::MaxWhole; // integers: the values taken
    qint64 most = TValueBounds::MaxWhole;
    bool money = false; // a double shown as money, two decimals
    TColumnOwner owner = TColumnOwner::Client;
};

struct TWireTable
{
    QString name;
    QList<TWireColumn> columns; // the bookkeeping columns first
    bool clientWritable = true; // a client may save or upload its rows
    bool local = false;         // the client keeps a copy in its local database

    const TWireColumn *column(QStringView columnName) const;     // case-insensitive
    const TWireColumn &operator[](QStringView columnName) const; // must exist
};

// Every row's bookkeeping columns, in table order.
QStringList WireBookkeepingColumns();

// Every table, in the order the client's local schema creates its local ones.
const QList<TWireTable> &WireTables();
// The table of this name (case-insensitive); null when there is none.
const TWireTable *WireTable(QStringView name);
// Same, for a table that must exist.
const TWireTable &WireTableDef(QStringView name);
