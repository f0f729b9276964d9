/*
 * Cuts SQL text into statements by asking SQLite's sqlite3_complete, at each semicolon, whether
 * the text since the last cut is a whole statement. IsBlankSql then drops pieces that hold only
 * whitespace, semicolons and comments.
 */
#include "store/sqlsplit.h"

#include <sqlite3.h>

bool IsBlankSql(QStringView sql)
{
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace() || c == u';') {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment ends at the newline, and the whitespace branch then consumes the
            // newline itself.
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            if (end < 0)
                return true; // an unclosed comment runs to the end
            i = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

QStringList SplitSqlStatements(const QString &sql)
{
    QStringList statements;
    const QByteArray utf8 = sql.toUtf8();
    qsizetype start = 0;
    // The scan runs over UTF-8 bytes. ';' is ASCII, so it is never a byte inside a multi-byte
    // character, and the candidate always ends on a whole character.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != ';')
            continue;
        const QByteArray candidate = utf8.mid(start, i + 1 - start);
        // A ';' inside quotes, a comment or a trigger body gives 0, so the scan goes on with the
        // same start.
        if (sqlite3_complete(candidate.constData()) == 0)
            continue;
        const QString statement = QString::fromUtf8(candidate);
        if (!IsBlankSql(statement))
            statements.append(statement);
        start = i + 1;
    }
    const QString rest = QString::fromUtf8(utf8.mid(start));
    if (!IsBlankSql(rest))
        statements.append(rest);
    return statements;
}
