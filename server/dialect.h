#pragma once

#include "server/catalogue.h"

#include <QString>

// The few places where SQLite and PostgreSQL differ; everything else is shared SQL.
class TSqlDialect
{
public:
    enum class Kind
    {
        Sqlite,
        Postgres
    };

    explicit TSqlDialect(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString driver() const;
    QString columnType(TColumnKind kind) const;
    // Starts a transaction that writes; on SQLite it takes the write lock at once, so the
    // unit's counters read inside it cannot change until the commit.
    QString beginWrite() const;
    QString beginRead() const { return QStringLiteral("BEGIN"); }
    // Held until the transaction ends; serialises schema migrations between processes.
    QString migrationLock() const;
    // Index column suffix so that an index serves ascending orders with NULL first.
    QString indexNullsFirst() const
    {
        return m_kind == Kind::Postgres ? QStringLiteral(" NULLS FIRST") : QString();
    }
    // Case-insensitive LIKE with '\' escaping the wildcards of the pattern.
    QString likeOperator() const;
    // The number of a day written "yyyy-MM-dd" (days count up by one a day), for ages.
    QString dayNumber(const QString &expression) const;

private:
    Kind m_kind;
};
