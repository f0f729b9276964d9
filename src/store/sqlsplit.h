#pragma once

#include <QStringList>

// Cuts an SQL text into its statements the way the engine reads them: a ";" inside a
// quoted text, a comment or a trigger body does not end a statement. Pieces holding
// only blanks and comments are left out; an unfinished last statement is kept, so that
// running it reports the engine's error instead of silently dropping it.
QStringList SplitSqlStatements(const QString &sql);

// True when the text holds nothing but blanks, comments and semicolons.
bool IsBlankSql(QStringView sql);
