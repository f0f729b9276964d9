/*
 * Turns each point where SQLite and PostgreSQL differ into the SQL text for the kind fixed at
 * construction; callers splice these strings into their own statements. An empty migration lock
 * means there is nothing to run on SQLite.
 */
#include "server/dialect.h"

using namespace Qt::StringLiterals;

QString TSqlDialect::driver() const
{
    return m_kind == Kind::Sqlite ? u"QSQLITE"_s : u"QPSQL"_s;
}

QString TSqlDialect::columnType(TColumnKind kind) const
{
    switch (kind) {
    case TColumnKind::Text:
    case TColumnKind::DateTime:
        return u"TEXT"_s;
    case TColumnKind::Memo:
    case TColumnKind::Blob:
        return m_kind == Kind::Sqlite ? u"BLOB"_s : u"BYTEA"_s;
    case TColumnKind::Integer:
        return u"BIGINT"_s;
    case TColumnKind::Double:
        return u"DOUBLE PRECISION"_s;
    }
    // Reached only for a value outside the enum, which then falls back to TEXT.
    return u"TEXT"_s;
}

QString TSqlDialect::beginWrite() const
{
    return m_kind == Kind::Sqlite ? u"BEGIN IMMEDIATE"_s : u"BEGIN"_s;
}

QString TSqlDialect::migrationLock() const
{
    return m_kind == Kind::Sqlite ? QString() : u"SELECT pg_advisory_xact_lock(861000)"_s;
}

QString TSqlDialect::likeOperator() const
{
    return m_kind == Kind::Sqlite ? u"LIKE"_s : u"ILIKE"_s;
}

QString TSqlDialect::dayNumber(const QString &expression) const
{
    // Only differences between two results are meaningful: for "2024-03-02" and "2024-03-01" both
    // forms give numbers one apart, though julianday's carry a fraction.
    return m_kind == Kind::Sqlite ? u"julianday(%1)"_s.arg(expression)
                                  : u"(CAST(%1 AS DATE) - DATE '2000-01-01')"_s.arg(expression);
}
