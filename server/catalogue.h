#pragma once

#include <QList>
#include <QString>

// Kinds of the columns the service stores; they decide the SQL type, how a value is read
// from a request row and how it is written into a reply row.
enum class TColumnKind
{
    Text,
    Memo,
    Integer,
    Double,
    DateTime,
    Blob
};

// Bounds of the numbers the service stores. Amounts, prices and quantities stay below what
// a bill prints in capitals (999 999 999 999.99); whole numbers stay where a double still
// holds them exactly, since clients read every number as a double.
namespace TValueBounds {
constexpr double MaxMagnitude = 1e12; // exclusive
constexpr qint64 MaxWhole = 9'000'000'000'000'000;
} // namespace TValueBounds

struct TColumnDef
{
    QString name;
    TColumnKind kind = TColumnKind::Text;
    int maxChars = 0; // text limit (0: none); a text(N) value never has more than N characters
    // A business date: a range ending on a date without a time takes in that whole day.
    // Other date-times are moments: such a range ends at the start of the day named.
    bool wholeDays = false;
    // The whole numbers an integer column takes: its codes, or any count.
    qint64 least = -TValueBounds::MaxWhole;
    qint64 most = TValueBounds::MaxWhole;
};

struct TTableDef
{
    QString name;
    QList<TColumnDef> columns;  // bookkeeping columns first
    bool clientWritable = true; // the client may save or upload rows of it

    const TColumnDef *column(const QString &columnName) const; // case-insensitive
    bool hasColumn(const QString &columnName) const { return column(columnName) != nullptr; }
};

// The unit's tables as the service holds them. Names are the client's names.
class TCatalogue
{
public:
    static const QList<TTableDef> &tables();
    static const TTableDef *table(const QString &name); // exact, lower-case names
};
