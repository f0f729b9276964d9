#pragma once

#include "server/catalogue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// A column a client may name in a condition or an order, resolved to its SQL expression.
struct TSourceColumn
{
    QString name;
    QString expr;
    TColumnKind kind = TColumnKind::Text;
    bool wholeDays = false;
};

// One term of an order: a resolved column and its direction.
struct TOrderTerm
{
    QString expr;
    TColumnKind kind = TColumnKind::Text;
    bool descending = false;
    // A key column: where NULLs sort is left to the store, so that its plain index (NULLs
    // last on PostgreSQL) serves the order without another sort.
    bool neverNull = false;
};

// What "selecttable" may read: a table of the unit, or one of the joined views. The
// client names it; every column it names is checked against these lists.
class TQuerySource
{
public:
    struct Alias
    {
        QString alias;
        const TTableDef *table = nullptr;
    };

    QString name;
    QString from;         // FROM clause with the aliases
    QString unitFilter;   // condition with one '?' for the unit number; leaves out tombstones
    QList<Alias> aliases; // the tables behind the aliases, in resolution order
    QList<TSourceColumn> output;    // the row members of the reply
    QStringList searchExprs;        // columns a find text looks in
    QList<TOrderTerm> defaultOrder; // order before the key
    QString keyExpr;                // unique key: the last order term, so pages never overlap
    // Columns ("alias.column", lower case) that are neither sent nor resolved, and columns
    // resolved to another expression, for a user who sees no costs.
    QStringList concealed;
    QHash<QString, QString> masked;

    // alias may be empty; names compare without regard to case. Hidden columns
    // (passwords) are never resolved.
    std::optional<TSourceColumn> resolve(const QString &alias, const QString &name) const;

    // The source as a user sees it: one who sees no costs gets neither the cost columns nor
    // the bills of the purchase kinds (a movement of such a bill comes without its price).
    static const TQuerySource *find(const QString &name, bool hideCost = false);
};
