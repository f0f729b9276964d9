/*
 * Parses report expressions into a tree of Node values by recursive descent, evaluates that tree
 * against a TExprContext, and splits template texts into literal pieces and bracketed expressions.
 * TParser reads the text once, with one method per grammar level from or down to primary, and
 * records the first error it meets. TExpression::Parse keeps either the tree, in a shared pointer,
 * or that error. TEvaluator recurses over the tree, stops at its first failure, and reads fields,
 * variables and non-built-in functions through the context. Numbers, texts and dates are converted
 * by the report formatting helpers, so comparisons and displayed values follow the same rules.
 */
#include "printing/reportexpr.h"

#include "printing/reportformat.h"

#include <cmath>
#include <vector>

// One tree node, whose kind decides which fields matter. Literal uses literal; Field uses name and
// field; Variable uses name; Call uses name, with children as its arguments; Negate and Not use
// one child; Binary uses op and two children. Children are held by value, so copying a node copies
// its whole subtree.
struct TExpression::Node
{
    enum class Kind
    {
        Literal,
        Field,    // dataset.field
        Variable, // a bare name
        Call,     // name(children)
        Negate,
        Not,
        Binary, // op over children[0], children[1]
    };
    Kind kind = Kind::Literal;
    QVariant literal;
    QString name;  // variable, function, dataset
    QString field; // field alias
    QString op;    // binary operator, lower case
    std::vector<Node> children;
};

namespace {

using Node = TExpression::Node;
// Caps m_depth. The top level, each parenthesis, each function argument, each not and each leading
// sign take one level each. So 63 nested parentheses still parse, and 64 fail because the
// outermost level also counts.
constexpr int MaxDepth = 64;
// Chains such as 1+1+1+… make deep trees too; evaluation recurses over them.
constexpr int MaxNodes = 2000;

// m_pos only moves forward. Every method that fails returns nullopt after fail has recorded a
// message, and its callers pass that nullopt up unchanged.
class TParser
{
public:
    explicit TParser(QStringView text) : m_text(text) {}

    // Text left after a complete or-expression is an error. A chained comparison such as 1 < 2 < 3
    // therefore stops after 1 < 2 and fails on "< 3". A tree is returned only when no error was
    // recorded anywhere during the pass.
    std::optional<Node> parse()
    {
        std::optional<Node> node = orExpr();
        skipSpaces();
        if (node && m_pos < m_text.size())
            fail(QStringLiteral("多余的内容“%1”").arg(m_text.mid(m_pos).toString()));
        return m_error.isEmpty() ? node : std::nullopt;
    }
    QString error() const { return m_error; }

private:
    // Keeps only the first message, so failures reported later while the recursion unwinds cannot
    // replace the innermost one. Returning nullopt lets callers write return fail(...).
    std::optional<Node> fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("表达式“%1”有误：%2").arg(m_text.toString(), message);
        return std::nullopt;
    }

    void skipSpaces()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Skips spaces first, so spaces before any token are ignored. It does not check word
    // boundaries; acceptWord adds that check.
    bool peek(QStringView token)
    {
        skipSpaces();
        return m_text.mid(m_pos).startsWith(token);
    }
    bool accept(QStringView token)
    {
        if (!peek(token))
            return false;
        m_pos += token.size();
        return true;
    }
    // A name starts with a letter or underscore. Digits and '#' are allowed only after the first
    // character, so "A1#" is a name, while "1A" starts a number.
    static bool isNameChar(QChar c, bool first)
    {
        return c.isLetter() || c == u'_' || (!first && (c.isDigit() || c == u'#'));
    }
    // A keyword such as "and", only as a whole word.
    bool acceptWord(QStringView word)
    {
        skipSpaces();
        const QStringView rest = m_text.mid(m_pos);
        if (!rest.startsWith(word, Qt::CaseInsensitive))
            return false;
        // Rejects a keyword that is only the start of a longer name, so "order" is read as one
        // name and not as "or" followed by "der".
        if (rest.size() > word.size() && isNameChar(rest[word.size()], false))
            return false;
        m_pos += word.size();
        return true;
    }
    // Returns an empty string without moving when no name starts here; callers treat empty as "no
    // name".
    QString name()
    {
        skipSpaces();
        const qsizetype start = m_pos;
        if (m_pos < m_text.size() && isNameChar(m_text[m_pos], true)) {
            ++m_pos;
            while (m_pos < m_text.size() && isNameChar(m_text[m_pos], false))
                ++m_pos;
        }
        return m_text.mid(start, m_pos - start).toString();
    }
    // A quoted text at the position: 'it''s' or "alias".
    std::optional<QString> quoted()
    {
        skipSpaces();
        if (m_pos >= m_text.size() || (m_text[m_pos] != u'\'' && m_text[m_pos] != u'"'))
            return std::nullopt;
        const QChar quote = m_text[m_pos++];
        QString value;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos++];
            if (c != quote) {
                value += c;
            } else if (m_pos < m_text.size() && m_text[m_pos] == quote) {
                value += quote;
                ++m_pos;
            } else {
                return value;
            }
        }
        fail(QStringLiteral("引号没有结束"));
        return std::nullopt;
    }

    // Both operands are parsed before this runs, so a failed right side has already recorded its
    // error. Only binary nodes count toward MaxNodes, because long operator chains are what build
    // deep left-leaning trees.
    std::optional<Node> binary(std::optional<Node> left, const QString &op,
                               std::optional<Node> right)
    {
        if (!left || !right)
            return std::nullopt;
        if (++m_nodes > MaxNodes)
            return fail(QStringLiteral("表达式太长"));
        Node node;
        node.kind = Node::Kind::Binary;
        node.op = op;
        node.children.push_back(std::move(*left));
        node.children.push_back(std::move(*right));
        return node;
    }

    std::optional<Node> orExpr()
    {
        // Depth is counted here because orExpr is the entry point for the whole text, every
        // parenthesis and every function argument. Decrementing before fail keeps the counter
        // balanced.
        if (++m_depth > MaxDepth) {
            --m_depth;
            return fail(QStringLiteral("嵌套太深"));
        }
        std::optional<Node> node = andExpr();
        // The loop builds left-associative trees: a or b or c becomes (a or b) or c.
        while (node && acceptWord(u"or"))
            node = binary(std::move(node), QStringLiteral("or"), andExpr());
        --m_depth;
        return node;
    }
    std::optional<Node> andExpr()
    {
        std::optional<Node> node = notExpr();
        while (node && acceptWord(u"and"))
            node = binary(std::move(node), QStringLiteral("and"), notExpr());
        return node;
    }
    std::optional<Node> notExpr()
    {
        // not binds more loosely than comparisons, so "not a = b" negates the comparison. Repeated
        // nots recurse, and each one counts toward MaxDepth.
        if (!acceptWord(u"not"))
            return comparison();
        if (++m_depth > MaxDepth) {
            --m_depth;
            return fail(QStringLiteral("嵌套太深"));
        }
        std::optional<Node> operand = notExpr();
        --m_depth;
        if (!operand)
            return std::nullopt;
        Node node;
        node.kind = Node::Kind::Not;
        node.children.push_back(std::move(*operand));
        return node;
    }
    std::optional<Node> comparison()
    {
        std::optional<Node> node = additive();
        if (!node)
            return node;
        // Two-character operators are tried first, so "<=" is not read as "<" followed by "=". At
        // most one comparison is taken per level; there is no loop.
        for (const char16_t *op : {u"<>", u"<=", u">=", u"=", u"<", u">"}) {
            if (accept(QStringView(op)))
                return binary(std::move(node), QString::fromUtf16(op), additive());
        }
        return node;
    }
    std::optional<Node> additive()
    {
        std::optional<Node> node = multiplicative();
        while (node) {
            if (accept(u"+"))
                node = binary(std::move(node), QStringLiteral("+"), multiplicative());
            else if (accept(u"-"))
                node = binary(std::move(node), QStringLiteral("-"), multiplicative());
            else
                break;
        }
        return node;
    }
    std::optional<Node> multiplicative()
    {
        std::optional<Node> node = unary();
        while (node) {
            if (accept(u"*"))
                node = binary(std::move(node), QStringLiteral("*"), unary());
            else if (accept(u"/"))
                node = binary(std::move(node), QStringLiteral("/"), unary());
            else if (acceptWord(u"div"))
                node = binary(std::move(node), QStringLiteral("div"), unary());
            else if (acceptWord(u"mod"))
                node = binary(std::move(node), QStringLiteral("mod"), unary());
            else
                break;
        }
        return node;
    }
    std::optional<Node> unary()
    {
        // A leading + adds no node. A leading - wraps its operand in Negate. Both recurse through
        // unaryNested, so chains like "- - - 3" are limited by MaxDepth.
        if (accept(u"+"))
            return unaryNested();
        if (!accept(u"-"))
            return primary();
        std::optional<Node> operand = unaryNested();
        if (!operand)
            return std::nullopt;
        Node node;
        node.kind = Node::Kind::Negate;
        node.children.push_back(std::move(*operand));
        return node;
    }
    std::optional<Node> unaryNested()
    {
        if (++m_depth > MaxDepth) {
            --m_depth;
            return fail(QStringLiteral("嵌套太深"));
        }
        std::optional<Node> node = unary();
        --m_depth;
        return node;
    }

    std::optional<Node> number()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.'))
            ++m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == u'e' || m_text[m_pos] == u'E')) {
            qsizetype at = m_pos + 1;
            if (at < m_text.size() && (m_text[at] == u'+' || m_text[at] == u'-'))
                ++at;
            if (at < m_text.size() && m_text[at].isDigit()) {
                m_pos = at;
                while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                    ++m_pos;
            }
        }
        bool ok = false;
        const double value = m_text.mid(start, m_pos - start).toDouble(&ok);
        // Overflowing literals such as 1e999 are rejected as not finite.
        if (!ok || !std::isfinite(value))
            return fail(QStringLiteral("数字“%1”无效").arg(m_text.mid(start, m_pos - start)));
        Node node;
        // The kind stays Literal by default. Every numeric literal is stored as a double.
        node.literal = value;
        return node;
    }

    // dataset."alias" or dataset.field, after the dataset's name.
    std::optional<Node> fieldAfterDot(const QString &dataset)
    {
        Node node;
        node.kind = Node::Kind::Field;
        node.name = dataset;
        if (const auto alias = quoted()) {
            node.field = *alias;
        } else {
            node.field = name();
            if (node.field.isEmpty())
                return fail(QStringLiteral("“%1.”后缺少字段名").arg(dataset));
        }
        return node;
    }

    std::optional<Node> primary()
    {
        skipSpaces();
        if (m_pos >= m_text.size())
            return fail(QStringLiteral("表达式不完整"));
        const QChar c = m_text[m_pos];
        // ".5" is read as a number; a lone "." is not a number and then fails as an unrecognised
        // character.
        if (c.isDigit() || (c == u'.' && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit()))
            return number();
        if (c == u'\'' || c == u'"') {
            const auto text = quoted();
            if (!text)
                return std::nullopt;
            Node node;
            node.literal = *text;
            return node;
        }
        if (accept(u"(")) {
            std::optional<Node> node = orExpr();
            if (node && !accept(u")"))
                return fail(QStringLiteral("缺少“)”"));
            return node;
        }
        // At this position "<" opens a field reference such as <ds."x">. In a < <ds."x">, the
        // comparison level has already consumed the first "<", so the second one opens the field.
        if (accept(u"<")) {
            const QString dataset = name();
            if (dataset.isEmpty() || !accept(u"."))
                return fail(QStringLiteral("“<”后应是 数据集.\"字段\""));
            std::optional<Node> node = fieldAfterDot(dataset);
            if (node && !accept(u">"))
                return fail(QStringLiteral("缺少“>”"));
            return node;
        }
        const QString identifier = name();
        if (identifier.isEmpty())
            return fail(QStringLiteral("无法识别“%1”").arg(c));
        if (accept(u"."))
            return fieldAfterDot(identifier);
        // true and false, in any case, become bool literals, so they are never looked up as
        // variables.
        if (identifier.compare(u"true", Qt::CaseInsensitive) == 0 ||
            identifier.compare(u"false", Qt::CaseInsensitive) == 0) {
            Node node;
            node.literal = identifier.compare(u"true", Qt::CaseInsensitive) == 0;
            return node;
        }
        Node node;
        node.name = identifier;
        // A name without "(" is a variable such as Page. With "(" it is a call, and each argument
        // is a full or-expression, so arguments may contain comparisons and nested calls.
        if (!accept(u"(")) {
            node.kind = Node::Kind::Variable;
            return node;
        }
        node.kind = Node::Kind::Call;
        // "f()" gives a call with no arguments.
        if (accept(u")"))
            return node;
        do {
            std::optional<Node> argument = orExpr();
            if (!argument)
                return std::nullopt;
            node.children.push_back(std::move(*argument));
        } while (accept(u","));
        if (!accept(u")"))
            return fail(QStringLiteral("函数 %1 的参数后缺少“)”").arg(identifier));
        return node;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
    int m_nodes = 0;
    QString m_error;
};

// --- evaluation ---

bool isNull(const QVariant &value)
{
    // An invalid variant and a null one both count as a missing value.
    return !value.isValid() || value.isNull();
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// After the first failure m_error is set and every later eval returns an invalid value at once, so
// run reports that first error only.
class TEvaluator
{
public:
    explicit TEvaluator(const TExprContext &context) : m_context(context) {}

    TExprResult run(const Node &node)
    {
        QVariant value = eval(node);
        if (!m_error.isEmpty())
            return {QVariant(), m_error};
        return {value, {}};
    }

private:
    QVariant fail(const QString &message)
    {
        if (m_error.isEmpty())
            m_error = message;
        return {};
    }

    // Null reads as 0. Only FormatFloat's value argument reaches that case, since every other
    // caller tests for null first. Numeric texts are accepted, so '3' * 2 gives 6.
    std::optional<double> number(const QVariant &value, const QString &what)
    {
        if (isNull(value))
            return 0.0;
        if (const auto n = ReportNumber(value))
            return n;
        fail(QStringLiteral("%1 不是数字：“%2”").arg(what, ReportValueText(value)));
        return std::nullopt;
    }

    // Bools are used as they are. Numbers and numeric texts are true when non-zero, so '0' is
    // false. Any other value is true when its text is non-empty, so null and '' are false while
    // 'abc' is true.
    bool truth(const QVariant &value)
    {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (const auto n = ReportNumber(value))
            return *n != 0;
        return !ReportValueText(value).isEmpty();
    }

    QVariant eval(const Node &node)
    {
        if (!m_error.isEmpty())
            return {};
        switch (node.kind) {
        case Node::Kind::Literal:
            return node.literal;
        case Node::Kind::Field: {
            // nullopt from the context means the field does not exist. A present but null QVariant
            // is a normal null value.
            const auto value = m_context.fieldValue(node.name, node.field);
            if (!value)
                return fail(QStringLiteral("未知字段 %1.\"%2\"").arg(node.name, node.field));
            return *value;
        }
        case Node::Kind::Variable: {
            const auto value = m_context.variable(node.name);
            if (!value)
                return fail(QStringLiteral("未知变量 %1").arg(node.name));
            return *value;
        }
        case Node::Kind::Negate: {
            const QVariant operand = eval(node.children[0]);
            // Negating null gives null instead of an error.
            if (isNull(operand))
                return operand;
            const auto n = number(operand, QStringLiteral("负号的操作数"));
            return n ? QVariant(-*n) : QVariant();
        }
        case Node::Kind::Not:
            return !truth(eval(node.children[0]));
        case Node::Kind::Binary:
            return binary(node);
        case Node::Kind::Call:
            return call(node);
        }
        return {};
    }

    QVariant binary(const Node &node)
    {
        const QString &op = node.op;
        // and and or stop early: when the left side decides the result, the right side is never
        // evaluated, so an unknown field there raises no error. The result is always a bool.
        if (op == u"and")
            return truth(eval(node.children[0])) && truth(eval(node.children[1]));
        if (op == u"or")
            return truth(eval(node.children[0])) || truth(eval(node.children[1]));
        const QVariant left = eval(node.children[0]);
        const QVariant right = eval(node.children[1]);
        if (!m_error.isEmpty())
            return {};
        // Comparisons are handled before the null test, so null compares as empty text; a null
        // field = '' is true.
        if (op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=")
            return compare(op, left, right);
        // + concatenates when either side is text: 'No: ' + 5 gives "No: 5", and a null side adds
        // nothing.
        if (op == u"+" && (isText(left) || isText(right)))
            return ReportValueText(left) + ReportValueText(right);
        // Any other arithmetic with a null operand gives null, which shows as empty text.
        if (isNull(left) || isNull(right))
            return {};
        const auto a = number(left, QStringLiteral("运算“%1”的左边").arg(op));
        const auto b = number(right, QStringLiteral("运算“%1”的右边").arg(op));
        if (!a || !b)
            return {};
        if (op == u"+")
            return *a + *b;
        if (op == u"-")
            return *a - *b;
        if (op == u"*")
            return *a * *b;
        // A zero divisor is rejected for all three division operators before any of them is
        // computed.
        if ((op == u"/" || op == u"div" || op == u"mod") && *b == 0)
            return fail(QStringLiteral("除数为零"));
        if (op == u"/")
            return *a / *b;
        // div truncates toward zero: 7 div 2 gives 3, and -7 div 2 gives -3.
        if (op == u"div")
            return std::trunc(*a / *b);
        // mod truncates both operands first, and the sign follows the left one. 7.9 mod 2.5 is
        // fmod(7, 2), which is 1, and -7 mod 2 is -1.
        return std::fmod(std::trunc(*a), std::trunc(*b));
    }

    // Values are compared as numbers when both convert and at least one of them is not text. '10'
    // < 9 compares 10 with 9 and is false. '10' < '9' compares texts and is true, because '1'
    // sorts before '9'; text comparison is case-sensitive.
    QVariant compare(const QString &op, const QVariant &left, const QVariant &right)
    {
        int order = 0;
        const auto a = ReportNumber(left);
        const auto b = ReportNumber(right);
        if (a && b && !(isText(left) && isText(right)))
            order = *a < *b ? -1 : (*a > *b ? 1 : 0);
        else
            order = ReportValueText(left).compare(ReportValueText(right));
        if (op == u"=")
            return order == 0;
        if (op == u"<>")
            return order != 0;
        if (op == u"<")
            return order < 0;
        if (op == u">")
            return order > 0;
        if (op == u"<=")
            return order <= 0;
        return order >= 0;
    }

    // The argument count must match exactly; a mismatch records an error naming the function and
    // the expected count.
    bool arity(const Node &node, int count)
    {
        if (int(node.children.size()) == count)
            return true;
        fail(QStringLiteral("函数 %1 需要 %2 个参数").arg(node.name).arg(count));
        return false;
    }

    QVariant call(const Node &node)
    {
        // Built-ins are matched in lower case, but unknown names reach the context in their
        // original case.
        const QString name = node.name.toLower();
        if (name == u"iif") { // only the branch chosen is evaluated
            // The argument count is checked before anything is evaluated.
            if (!arity(node, 3))
                return {};
            const bool condition = truth(eval(node.children[0]));
            return eval(node.children[condition ? 1 : 2]);
        }
        // The other built-ins evaluate every argument first, so an error in any argument stops the
        // call.
        QVariantList args;
        for (const Node &child : node.children)
            args.append(eval(child));
        if (!m_error.isEmpty())
            return {};
        // Round uses the current rounding mode, so Round(2.5) gives 2, while FormatFloat('0', 2.5)
        // rounds halves away from zero and gives 3.
        if (name == u"round" || name == u"trunc" || name == u"abs") {
            if (!arity(node, 1))
                return {};
            if (isNull(args[0]))
                return {};
            const auto n = number(args[0], node.name);
            if (!n)
                return {};
            if (name == u"round")
                return std::nearbyint(*n); // ties to even in the default rounding mode
            return name == u"trunc" ? std::trunc(*n) : std::fabs(*n);
        }
        if (name == u"strtofloatdef") {
            if (!arity(node, 2))
                return {};
            // When the first argument does not convert, the default is returned unchanged rather
            // than converted. StrToFloatDef('x', '0') therefore gives the text '0', and a null
            // first argument always takes the default.
            if (const auto n = ReportNumber(args[0]); n && !isNull(args[0]))
                return *n;
            return args[1];
        }
        if (name == u"formatfloat") {
            if (!arity(node, 2))
                return {};
            const auto n = number(args[1], node.name);
            return n ? QVariant(FormatReportFloat(ReportValueText(args[0]), *n)) : QVariant();
        }
        if (name == u"formatdatetime") {
            if (!arity(node, 2))
                return {};
            // A null date gives empty text instead of an error.
            if (isNull(args[1]))
                return QString();
            const QDateTime dt = ReportDateTime(args[1]);
            if (!dt.isValid())
                return fail(QStringLiteral("“%1”不是日期").arg(ReportValueText(args[1])));
            return FormatReportDateTime(ReportValueText(args[0]), dt);
        }
        const auto value = m_context.callFunction(node.name, args);
        if (!value)
            return fail(QStringLiteral("未知函数 %1").arg(node.name));
        return *value;
    }

    const TExprContext &m_context;
    QString m_error;
};

} // namespace

// Exactly one of m_root and m_error ends up set. The root is shared and const, so copies of the
// expression share one tree.
TExpression TExpression::Parse(QStringView text)
{
    TParser parser(text);
    TExpression expression;
    if (auto root = parser.parse())
        expression.m_root = std::make_shared<const Node>(std::move(*root));
    else
        expression.m_error = parser.error();
    return expression;
}

TExprResult TExpression::evaluate(const TExprContext &context) const
{
    // An expression that failed to parse returns its parse error on every evaluation.
    if (!m_root)
        return {QVariant(), m_error};
    // A new evaluator is used for each call, so an error from one evaluation does not carry over
    // into the next.
    return TEvaluator(context).run(*m_root);
}

// A "]" outside any bracket is literal text. "[]" still becomes an expression piece, whose parse
// then reports an incomplete expression.
TTemplateText TTemplateText::Parse(const QString &text)
{
    TTemplateText result;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'[') {
            literal += text[i++];
            continue;
        }
        // find the matching "]", skipping quoted texts and nested brackets
        qsizetype depth = 0;
        qsizetype j = i;
        QChar quote;
        // The scan starts on the "[" itself, so depth becomes 1 at once. Inside quotes, bracket
        // counting is suspended until the same quote character appears again, so in [IIF(a, ']',
        // b)] the quoted "]" does not end the expression.
        for (; j < text.size(); ++j) {
            const QChar c = text[j];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']' && --depth == 0) {
                break;
            }
        }
        // An unmatched "[", including one whose quote never closes, makes the whole text an error.
        // The pieces collected so far are kept, but expand uses only m_error.
        if (j >= text.size()) {
            result.m_error = QStringLiteral("“[”没有对应的“]”：%1").arg(text);
            return result;
        }
        // Pending literal text is flushed before each expression, so pieces stay in the order of
        // the text.
        if (!literal.isEmpty()) {
            result.m_pieces.append({literal, std::nullopt});
            literal.clear();
        }
        result.m_pieces.append(
            {QString(), TExpression::Parse(QStringView(text).mid(i + 1, j - i - 1))});
        i = j + 1;
    }
    if (!literal.isEmpty())
        result.m_pieces.append({literal, std::nullopt});
    return result;
}

QStringList TTemplateText::parseErrors() const
{
    // A whole-text error replaces all per-piece errors.
    if (!m_error.isEmpty())
        return {m_error};
    QStringList errors;
    for (const Piece &piece : m_pieces) {
        if (piece.expression && !piece.expression->isValid())
            errors.append(piece.expression->parseError());
    }
    return errors;
}

bool TTemplateText::hasExpressions() const
{
    for (const Piece &piece : m_pieces) {
        if (piece.expression)
            return true;
    }
    return false;
}

const TExpression *TTemplateText::singleExpression() const
{
    // Any literal text around the brackets makes this nullptr; "Total: [x]" has two pieces.
    if (m_pieces.size() == 1 && m_pieces[0].expression)
        return &*m_pieces[0].expression;
    return nullptr;
}

QString TTemplateText::errorText(const QString &error)
{
    return QStringLiteral("[错误: %1]").arg(error);
}

QStringList BuiltinReportFunctions()
{
    // Page and TotalPages are plain names, so the evaluator reads them through
    // TExprContext::variable and not as calls.
    return {QStringLiteral("Round(x)"),
            QStringLiteral("Trunc(x)"),
            QStringLiteral("Abs(x)"),
            QStringLiteral("StrToFloatDef(s, d)"),
            QStringLiteral("FormatFloat('0.00', x)"),
            QStringLiteral("FormatDateTime('yyyy年m月d日', d)"),
            QStringLiteral("IIF(c, a, b)"),
            QStringLiteral("Page"),
            QStringLiteral("TotalPages")};
}
