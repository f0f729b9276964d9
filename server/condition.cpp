/*
 * Turns a client's text conditions, orders and JSON filters into SQL over a TQuerySource. A small
 * tokenizer splits the text into words, numbers, quoted texts and punctuation. readColumn resolves
 * each column through the source, and literal checks each value against the column's kind and
 * converts it to the value to bind. SQL text is built only from column expressions and fixed
 * operators, and every client value goes into binds in placeholder order.
 */
#include "server/condition.h"

#include "server/dialect.h"
#include "server/rowjson.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// One lexical unit; text holds the word, the number as written, the unquoted text, or for Bad the
// offending character.
struct TToken
{
    enum Kind
    {
        End,
        Word,
        Number,
        Text,
        Dot,
        Equal,
        Comma,
        Bad
    } kind = End;
    QString text;
};

class TTokenizer
{
public:
    explicit TTokenizer(const QString &text) : m_text(text) {}

    // Skips white space and returns the next token; once the text is used up it keeps returning
    // End.
    TToken next()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        if (m_pos >= m_text.size())
            return {TToken::End, {}};
        const QChar c = m_text.at(m_pos);
        if (c == u'.') {
            ++m_pos;
            return {TToken::Dot, u"."_s};
        }
        if (c == u'=') {
            ++m_pos;
            return {TToken::Equal, u"="_s};
        }
        if (c == u',') {
            ++m_pos;
            return {TToken::Comma, u","_s};
        }
        // Words start with an ASCII letter or underscore and may go on with digits, so "col2" is
        // one word; any other letter is Bad.
        if (isWordStart(c)) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() &&
                   (isWordStart(m_text.at(m_pos)) || isDigit(m_text.at(m_pos))))
                ++m_pos;
            return {TToken::Word, m_text.mid(start, m_pos - start)};
        }
        // A minus starts a number only when a digit follows it, and at most one dot is taken:
        // "1.2.3" gives the number "1.2", then a Dot, then "3".
        if (isDigit(c) ||
            (c == u'-' && m_pos + 1 < m_text.size() && isDigit(m_text.at(m_pos + 1)))) {
            const qsizetype start = m_pos++;
            bool dot = false;
            while (m_pos < m_text.size() &&
                   (isDigit(m_text.at(m_pos)) || (!dot && m_text.at(m_pos) == u'.'))) {
                dot = dot || m_text.at(m_pos) == u'.';
                ++m_pos;
            }
            return {TToken::Number, m_text.mid(start, m_pos - start)};
        }
        // A quoted text ends at a single quote, and a doubled quote stands for one, so 'it''s'
        // reads as it's; a text with no closing quote is Bad.
        if (c == u'\'') {
            QString value;
            ++m_pos;
            while (m_pos < m_text.size()) {
                const QChar ch = m_text.at(m_pos++);
                if (ch != u'\'') {
                    value.append(ch);
                    continue;
                }
                if (m_pos < m_text.size() && m_text.at(m_pos) == u'\'') {
                    value.append(u'\'');
                    ++m_pos;
                    continue;
                }
                return {TToken::Text, value};
            }
            return {TToken::Bad, {}};
        }
        return {TToken::Bad, QString(c)};
    }

private:
    static bool isWordStart(QChar c)
    {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    }
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    QString m_text;
    qsizetype m_pos = 0;
};

// Keywords such as and, between, asc and desc match in any case.
bool isKeyword(const TToken &t, const char16_t *word)
{
    return t.kind == TToken::Word &&
           t.text.compare(QString::fromUtf16(word), Qt::CaseInsensitive) == 0;
}

// Reads "[alias.]column" starting at a word token already taken.
std::optional<TSourceColumn> readColumn(const TQuerySource &source, TTokenizer &tokens,
                                        TToken &current, QString *error)
{
    if (current.kind != TToken::Word) {
        *error = u"条件格式错误"_s;
        return std::nullopt;
    }
    QString alias;
    QString name = current.text;
    // On return, current holds the token after the column, which the caller reads as the operator.
    current = tokens.next();
    // A dot makes the first word the alias and the word after it the column.
    if (current.kind == TToken::Dot) {
        const TToken column = tokens.next();
        if (column.kind != TToken::Word) {
            *error = u"条件格式错误"_s;
            return std::nullopt;
        }
        alias = name;
        name = column.text;
        current = tokens.next();
    }
    std::optional<TSourceColumn> column = source.resolve(alias, name);
    if (!column)
        *error = u"不能按字段[%1]查询"_s.arg(name.left(40));
    return column;
}

// Which end of a comparison a literal is for; only Upper changes the value, and only for a day
// without a time on a column with wholeDays set.
enum class Bound
{
    Exact,
    Lower,
    Upper
};

// The value to bind for a literal compared with a column; dates become stored texts.
std::optional<QVariant> literal(const TSourceColumn &column, const TToken &t, Bound bound,
                                bool *wholeDay, QString *error)
{
    // Both quoted and number tokens reach every kind: a Text column keeps a number as written, and
    // a number column parses a quoted text.
    if (t.kind != TToken::Number && t.kind != TToken::Text) {
        *error = u"条件格式错误"_s;
        return std::nullopt;
    }
    switch (column.kind) {
    case TColumnKind::Text:
        if (t.text.contains(QChar(0))) {
            *error = u"字段[%1]的条件值含有无效字符"_s.arg(column.name);
            return std::nullopt;
        }
        return QVariant(t.text);
    case TColumnKind::Integer:
    case TColumnKind::Double: {
        bool ok = false;
        const double d = t.text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            *error = u"字段[%1]的条件值不是数字"_s.arg(column.name);
            return std::nullopt;
        }
        const bool whole = column.kind == TColumnKind::Integer;
        // Integer columns take only whole values within MaxWhole, so 2.5 is refused; Double
        // columns take magnitudes below MaxMagnitude.
        if ((whole && (std::floor(d) != d || std::abs(d) > double(TValueBounds::MaxWhole))) ||
            (!whole && std::abs(d) >= TValueBounds::MaxMagnitude)) {
            *error = u"字段[%1]的条件值超出范围"_s.arg(column.name);
            return std::nullopt;
        }
        return whole ? QVariant(qlonglong(d)) : QVariant(d);
    }
    case TColumnKind::DateTime: {
        const QDateTime dt = TRowJson::parseDateTime(t.text);
        // Dates must be quoted: a number token is refused even if it would parse as a date.
        if (!dt.isValid() || t.kind != TToken::Text) {
            *error = u"字段[%1]的条件值不是日期"_s.arg(column.name);
            return std::nullopt;
        }
        // A value without a colon has no time; wholeDay tells the caller so it can widen an
        // equality to the whole day.
        const bool dateOnly = !t.text.contains(u':');
        if (wholeDay)
            *wholeDay = dateOnly;
        // As an upper bound on a column with wholeDays set, a bare day becomes that day at
        // 23:59:59, so the range takes in its whole last day.
        if (dateOnly && bound == Bound::Upper && column.wholeDays)
            return TRowJson::formatDateTime(QDateTime(dt.date(), QTime(23, 59, 59)));
        return TRowJson::formatDateTime(dt);
    }
    // Memo and Blob columns cannot be compared and fall through to the refusal.
    case TColumnKind::Memo:
    case TColumnKind::Blob:
        break;
    }
    *error = u"不能按字段[%1]查询"_s.arg(column.name);
    return std::nullopt;
}

} // namespace

std::optional<TSqlFragment> TConditionParser::where(const TQuerySource &source, const QString &text,
                                                    QString *error)
{
    TSqlFragment out;
    if (text.size() > MaxLength) {
        *error = u"条件太长"_s;
        return std::nullopt;
    }
    TTokenizer tokens(text);
    TToken current = tokens.next();
    // Empty or all-blank text yields a fragment with empty sql and no binds.
    if (current.kind == TToken::End)
        return out;
    QStringList terms;
    for (;;) {
        const std::optional<TSourceColumn> column = readColumn(source, tokens, current, error);
        if (!column)
            return std::nullopt;
        if (current.kind == TToken::Equal) {
            bool wholeDay = false;
            const std::optional<QVariant> v =
                literal(*column, tokens.next(), Bound::Exact, &wholeDay, error);
            if (!v)
                return std::nullopt;
            // A bare day with "=" becomes a range from the bound value to 23:59:59 of that day and
            // is not pinned, since it holds the column to no single value.
            if (wholeDay) {
                terms.append(u"%1 >= ? AND %1 <= ?"_s.arg(column->expr));
                out.binds << *v
                          << TRowJson::formatDateTime(QDateTime(
                                 TRowJson::parseDateTime(v->toString()).date(), QTime(23, 59, 59)));
            } else {
                terms.append(column->expr + u" = ?"_s);
                out.binds << *v;
                out.pinned.append({column->expr, *v});
            }
        } else if (isKeyword(current, u"between")) {
            // between reads low, the keyword and, then high, in that order; a missing and is a
            // format error.
            const std::optional<QVariant> low =
                literal(*column, tokens.next(), Bound::Lower, nullptr, error);
            if (!low)
                return std::nullopt;
            if (!isKeyword(tokens.next(), u"and")) {
                *error = u"条件格式错误"_s;
                return std::nullopt;
            }
            const std::optional<QVariant> high =
                literal(*column, tokens.next(), Bound::Upper, nullptr, error);
            if (!high)
                return std::nullopt;
            terms.append(u"%1 >= ? AND %1 <= ?"_s.arg(column->expr));
            out.binds << *low << *high;
        } else {
            *error = u"条件格式错误"_s;
            return std::nullopt;
        }
        // After each term, only the end of the text or another and may follow.
        current = tokens.next();
        if (current.kind == TToken::End)
            break;
        // A further and after the twentieth term is refused, so a condition holds at most 20
        // terms.
        if (!isKeyword(current, u"and") || terms.size() >= 20) {
            *error = u"条件格式错误"_s;
            return std::nullopt;
        }
        current = tokens.next();
    }
    // Each term is wrapped in parentheses, so a range's own AND stays with its column: "(a = ?)
    // AND (b >= ? AND b <= ?)".
    out.sql = u"("_s + terms.join(u") AND ("_s) + u")"_s;
    return out;
}

std::optional<QList<TOrderTerm>> TConditionParser::orderTerms(const TQuerySource &source,
                                                              const QString &text, QString *error)
{
    if (text.size() > MaxLength) {
        *error = u"排序太长"_s;
        return std::nullopt;
    }
    TTokenizer tokens(text);
    TToken current = tokens.next();
    QList<TOrderTerm> terms;
    // Empty text gives an empty list, which orderSql turns into empty text.
    while (current.kind != TToken::End) {
        const std::optional<TSourceColumn> column = readColumn(source, tokens, current, error);
        if (!column)
            return std::nullopt;
        if (column->kind == TColumnKind::Memo || column->kind == TColumnKind::Blob) {
            *error = u"不能按字段[%1]排序"_s.arg(column->name);
            return std::nullopt;
        }
        TOrderTerm term{column->expr, column->kind, false};
        if (isKeyword(current, u"desc") || isKeyword(current, u"asc")) {
            term.descending = isKeyword(current, u"desc");
            current = tokens.next();
        }
        terms.append(term);
        if (current.kind == TToken::Comma) {
            current = tokens.next();
            if (current.kind == TToken::End)
                break; // a trailing comma, as a sort-marked grid may leave
        } else if (current.kind != TToken::End || terms.size() > 5) {
            *error = u"排序格式错误"_s;
            return std::nullopt;
        }
    }
    return terms;
}

QString TConditionParser::orderSql(const QList<TOrderTerm> &terms)
{
    // DESC gets no NULLS clause; an ascending term on a column that may hold NULL asks for NULLS
    // FIRST explicitly.
    QStringList items;
    for (const TOrderTerm &t : terms)
        items.append(t.expr + (t.descending  ? u" DESC"_s
                               : t.neverNull ? u" ASC"_s
                                             : u" ASC NULLS FIRST"_s));
    return items.join(u", "_s);
}

std::optional<QString> TConditionParser::order(const TQuerySource &source, const QString &text,
                                               QString *error)
{
    const std::optional<QList<TOrderTerm>> terms = orderTerms(source, text, error);
    if (!terms)
        return std::nullopt;
    return orderSql(*terms);
}

std::optional<TSqlFragment> TConditionParser::equals(const TQuerySource &source,
                                                     const QString &columnName,
                                                     const QVariant &value, QString *error)
{
    const std::optional<TSourceColumn> column = source.resolve(QString(), columnName);
    if (!column) {
        *error = u"不能按字段[%1]查询"_s.arg(columnName.left(40));
        return std::nullopt;
    }
    // A QString value is read as a quoted text and any other as a number token, so only a string
    // can reach a date column.
    const TToken t{value.typeId() == QMetaType::QString ? TToken::Text : TToken::Number,
                   value.toString()};
    bool wholeDay = false;
    const std::optional<QVariant> v = literal(*column, t, Bound::Exact, &wholeDay, error);
    if (!v)
        return std::nullopt;
    // A bare day covers that whole day, as in where; any other value is a plain equality and is
    // pinned.
    if (wholeDay)
        return TSqlFragment{
            u"%1 >= ? AND %1 <= ?"_s.arg(column->expr),
            {*v, TRowJson::formatDateTime(
                     QDateTime(TRowJson::parseDateTime(v->toString()).date(), QTime(23, 59, 59)))},
            {}};
    return TSqlFragment{column->expr + u" = ?"_s, {*v}, {{column->expr, *v}}};
}

QString TConditionParser::escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    // Backslash, percent and underscore each get a backslash before them, matching the callers'
    // ESCAPE clause, so the text matches literally.
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

TSqlFragment TConditionParser::findText(const TQuerySource &source, const QString &text,
                                        const TSqlDialect &dialect)
{
    TSqlFragment out;
    // The search text is cut to 100 characters and wrapped in % so it may match anywhere.
    const QString pattern = u"%"_s + escapeLike(text.left(100)) + u"%"_s;
    QStringList parts;
    // Every search expression gets its own placeholder bound to the same pattern, and the
    // expressions are ORed.
    for (const QString &expr : source.searchExprs) {
        parts.append(u"%1 %2 ? ESCAPE '\\'"_s.arg(expr, dialect.likeOperator()));
        out.binds << pattern;
    }
    out.sql = u"("_s + parts.join(u" OR "_s) + u")"_s;
    return out;
}

namespace {

// One filter row as SQL over its column, its values bound.
std::optional<TSqlFragment> filterTerm(const TSourceColumn &column, const QJsonObject &row,
                                       const TSqlDialect &dialect, QString *error)
{
    const QString op = row.value(u"op"_s).toString();
    const bool text = column.kind == TColumnKind::Text;
    // A JSON number becomes a number token printed with 17 significant digits so its value
    // survives the round trip; anything else is read as text.
    const auto value = [&](const char16_t *member, Bound bound) {
        const QJsonValue v = row.value(QString::fromUtf16(member));
        const TToken token{v.isDouble() ? TToken::Number : TToken::Text,
                           v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toString()};
        return literal(column, token, bound, nullptr, error);
    };
    const QString expr = column.expr;
    if (op == u"empty"_s || op == u"notempty"_s) {
        // On text columns an empty string counts as empty as well as NULL; notempty negates the
        // same test.
        const QString empty = text ? u"(%1 IS NULL OR %1 = '')"_s.arg(expr) : expr + u" IS NULL"_s;
        return TSqlFragment{op == u"empty"_s ? empty : u"NOT "_s + empty, {}, {}};
    }
    if (op == u"contains"_s || op == u"startswith"_s) {
        if (!text) {
            *error = u"字段[%1]不能用“包含”或“开头是”过滤"_s.arg(column.name);
            return std::nullopt;
        }
        // The value is escaped so its % and _ match themselves; contains puts % on both sides,
        // startswith only after.
        const QString pattern = TConditionParser::escapeLike(row.value(u"value"_s).toString());
        return TSqlFragment{u"%1 %2 ? ESCAPE '\\'"_s.arg(expr, dialect.likeOperator()),
                            {(op == u"contains"_s ? u"%"_s : QString()) + pattern + u"%"_s},
                            {}};
    }
    if (op == u"between"_s) {
        const std::optional<QVariant> low = value(u"value", Bound::Lower);
        // value2 is read only when value was valid, so the first error is the one reported.
        const std::optional<QVariant> high = low ? value(u"value2", Bound::Upper) : std::nullopt;
        if (!high)
            return std::nullopt;
        return TSqlFragment{u"%1 >= ? AND %1 <= ?"_s.arg(expr), {*low, *high}, {}};
    }
    // On a column with wholeDays set, le and gt compare a bare day with 23:59:59 of that day, so
    // le takes in the whole day and gt starts after it; lt and ge use the value as parsed.
    static const QHash<QString, std::pair<QString, Bound>> comparisons{
        {u"equals"_s, {u"="_s, Bound::Exact}}, {u"notequals"_s, {u"<>"_s, Bound::Exact}},
        {u"lt"_s, {u"<"_s, Bound::Lower}},     {u"le"_s, {u"<="_s, Bound::Upper}},
        {u"gt"_s, {u">"_s, Bound::Upper}},     {u"ge"_s, {u">="_s, Bound::Lower}}};
    const auto comparison = comparisons.constFind(op);
    if (comparison == comparisons.cend()) {
        *error = u"过滤条件的运算[%1]无效"_s.arg(op.left(20));
        return std::nullopt;
    }
    const std::optional<QVariant> v = value(u"value", comparison->second);
    if (!v)
        return std::nullopt;
    // a day on a business date means the whole day, for equality as for the bounds above
    const bool wholeDay = column.kind == TColumnKind::DateTime &&
                          !row.value(u"value"_s).toString().contains(u':') &&
                          (op == u"equals"_s || op == u"notequals"_s);
    if (wholeDay) {
        const QVariant end = TRowJson::formatDateTime(
            QDateTime(TRowJson::parseDateTime(v->toString()).date(), QTime(23, 59, 59)));
        const QString within = u"%1 >= ? AND %1 <= ?"_s.arg(expr);
        // notequals keeps rows outside the day and rows with no date.
        return op == u"equals"_s
                   ? TSqlFragment{within, {*v, end}, {}}
                   : TSqlFragment{u"NOT (%1) OR %2 IS NULL"_s.arg(within, expr), {*v, end}, {}};
    }
    // notequals also keeps rows whose column is NULL, which <> alone would drop.
    if (op == u"notequals"_s)
        return TSqlFragment{u"%1 <> ? OR %1 IS NULL"_s.arg(expr), {*v}, {}};
    return TSqlFragment{u"%1 %2 ?"_s.arg(expr, comparison->first), {*v}, {}};
}

} // namespace

std::optional<TSqlFragment> TConditionParser::filter(const TQuerySource &source,
                                                     const QJsonArray &rows,
                                                     const TSqlDialect &dialect, QString *error)
{
    if (rows.size() > MaxFilterRows) {
        *error = u"过滤条件太多（最多%1行）"_s.arg(MaxFilterRows);
        return std::nullopt;
    }
    TSqlFragment out;
    QStringList alternatives; // the OR of groups of ANDed terms
    QStringList group;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        const QString name = row.value(u"column"_s).toString();
        const std::optional<TSourceColumn> column = source.resolve(QString(), name);
        // Filter columns are looked up without an alias; Memo and Blob columns are refused.
        if (!column || column->kind == TColumnKind::Memo || column->kind == TColumnKind::Blob) {
            *error = u"不能按字段[%1]过滤"_s.arg(name.left(40));
            return std::nullopt;
        }
        const std::optional<TSqlFragment> term = filterTerm(*column, row, dialect, error);
        if (!term)
            return std::nullopt;
        // join defaults to and; the first row's join is checked but joins to nothing.
        const QString join = row.value(u"join"_s).toString(u"and"_s);
        if (join != u"and"_s && join != u"or"_s) {
            *error = u"过滤条件的连接[%1]无效"_s.arg(join.left(10));
            return std::nullopt;
        }
        // An or closes the group so far as one alternative: rows a, b (or), c give ((a) OR (b) AND
        // (c)), AND binding tighter.
        if (i > 0 && join == u"or"_s) {
            alternatives.append(u"("_s + group.join(u") AND ("_s) + u")"_s);
            group.clear();
        }
        // Binds are appended in row order, matching the order of the placeholders in the joined
        // SQL.
        group.append(term->sql);
        out.binds += term->binds;
    }
    if (group.isEmpty())
        return out;
    // Each term is already parenthesised, which keeps the OR inside a notequals term from
    // spreading to its neighbours.
    alternatives.append(u"("_s + group.join(u") AND ("_s) + u")"_s);
    out.sql = u"("_s + alternatives.join(u" OR "_s) + u")"_s;
    return out;
}
