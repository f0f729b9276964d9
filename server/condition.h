#pragma once

#include "server/sources.h"

#include <QJsonArray>
#include <QString>
#include <QVariantList>
#include <optional>

class TSqlDialect;

// SQL text made only by the service, with the client's values bound.
struct TSqlFragment
{
    QString sql;
    QVariantList binds;
    // The columns the condition holds to one value (expression, bound value), for the checks
    // of what a user may ask.
    QList<QPair<QString, QVariant>> pinned;
};

// Reads the conditions and orders a client sends. Accepted forms:
//   condition: term { "and" term }
//   term:      [alias "."] column "=" value | [alias "."] column "between" text "and" text
//   value:     number | 'text' (a quote inside is written twice)
//   order:     [alias "."] column [asc|desc] { "," ... }
// Columns must belong to the source; values are bound, never pasted. A date without a
// time in "=", or as the upper end of a range on a business date, covers that whole day;
// on other date-times a range's upper date is that day's start (the query pages send the
// day after their to-date there).
class TConditionParser
{
public:
    static constexpr int MaxLength = 2000;

    static std::optional<TSqlFragment> where(const TQuerySource &source, const QString &text,
                                             QString *error);
    static std::optional<QList<TOrderTerm>> orderTerms(const TQuerySource &source,
                                                       const QString &text, QString *error);
    // The terms as SQL: ascending terms put NULL first on both stores.
    static QString orderSql(const QList<TOrderTerm> &terms);
    static std::optional<QString> order(const TQuerySource &source, const QString &text,
                                        QString *error);
    // Equality on one column, for the extra members of a where object.
    static std::optional<TSqlFragment> equals(const TQuerySource &source, const QString &column,
                                              const QVariant &value, QString *error);
    // A list filter sent as data: up to MaxFilterRows rows {"column", "op", "value", "value2",
    // "join"}, "join" ("and"/"or") joining a row to the rows before it, AND binding before OR
    // as in SQL. Operators: "contains", "startswith" (texts), "equals", "notequals", "lt",
    // "le", "gt", "ge", "between" (value..value2), "empty", "notempty". "notequals" keeps the
    // rows without a value, as a person reading "不等于" expects.
    static constexpr int MaxFilterRows = 10;
    static std::optional<TSqlFragment> filter(const TQuerySource &source, const QJsonArray &rows,
                                              const TSqlDialect &dialect, QString *error);
    // LIKE over the source's search columns with the wildcards of the text escaped.
    static TSqlFragment findText(const TQuerySource &source, const QString &text,
                                 const TSqlDialect &dialect);
    static QString escapeLike(const QString &text);
};
