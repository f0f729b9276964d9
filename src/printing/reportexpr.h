#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

// The expressions of report templates, as they appear between [ and ] in a text object:
//   表."单号"   <商品."金额">   Round(StrToFloatDef(<商品."金额">, 0)*100)
//   IIF(<商品."数量"> > 10, '多', '少')   'No: ' + 表."单号"   Page   TotalPages
// Numbers, texts in single or double quotes, + - * /, comparisons (= <> < > <= >=), and,
// or, not, function calls. Function and variable names are matched without regard to
// case. Nothing here throws: a text that does not parse, or that names an unknown field
// or function, gives an error text that the report shows in place of the value.

// What an expression reads: the datasets' fields, the report's variables and functions.
class TExprContext
{
public:
    virtual ~TExprContext() = default;
    // The field `field` (an alias or a field name) of `dataset`; nullopt when there is none.
    virtual std::optional<QVariant> fieldValue(const QString &dataset,
                                               const QString &field) const = 0;
    // A variable such as Page; nullopt when unknown.
    virtual std::optional<QVariant> variable(const QString &name) const = 0;
    // An application function (built-ins are the evaluator's own); nullopt when unknown.
    virtual std::optional<QVariant> callFunction(const QString &name,
                                                 const QVariantList &args) const = 0;
};

struct TExprResult
{
    QVariant value;
    QString error; // empty when the value is good
    bool ok() const { return error.isEmpty(); }
};

// One parsed expression; copies share the parsed tree.
class TExpression
{
public:
    struct Node;

    TExpression() = default;
    static TExpression Parse(QStringView text);

    bool isValid() const { return m_root != nullptr; }
    QString parseError() const { return m_error; }
    TExprResult evaluate(const TExprContext &context) const;

private:
    std::shared_ptr<const Node> m_root;
    QString m_error;
};

// A text with embedded [expressions], parsed once: literal pieces and expressions.
// "[" inside quotes or nested brackets belongs to the expression; a "[" without its "]"
// is an error of the whole text.
class TTemplateText
{
public:
    static TTemplateText Parse(const QString &text);

    // The text with every expression replaced by its formatted value, or by its error in
    // the form "[错误: …]". `errors` (when given) collects the error texts.
    template <typename Format>
    QString expand(const TExprContext &context, Format &&format,
                   QStringList *errors = nullptr) const
    {
        if (!m_error.isEmpty()) {
            if (errors)
                errors->append(m_error);
            return errorText(m_error);
        }
        QString out;
        for (const Piece &piece : m_pieces) {
            if (!piece.expression) {
                out += piece.literal;
                continue;
            }
            const TExprResult result = piece.expression->evaluate(context);
            if (!result.ok()) {
                if (errors)
                    errors->append(result.error);
                out += errorText(result.error);
            } else {
                out += format(result.value);
            }
        }
        return out;
    }

    // Errors found while parsing (the designer shows them).
    QStringList parseErrors() const;
    bool hasExpressions() const;
    // The only expression when the whole text is one [expression], else nullptr.
    const TExpression *singleExpression() const;

    static QString errorText(const QString &error);

private:
    struct Piece
    {
        QString literal;
        std::optional<TExpression> expression;
    };
    QList<Piece> m_pieces;
    QString m_error;
};

// The built-in functions, for the designer's picker: "Round(x)", ...
QStringList BuiltinReportFunctions();
