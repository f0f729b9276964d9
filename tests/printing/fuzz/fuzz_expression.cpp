// Template texts with any expressions, evaluated over a small bill: no crash, no hang, and
// an error always shows in place.
#include "printing/reportexpr.h"
#include "printing/reportformat.h"

#include <QDateTime>
#include <cstdint>
#include <cstdlib>

namespace {

// Answers the expression engine with a fixed small bill: two header fields, two line fields, one
// variable and one function. Everything else is reported as unknown.
class TContext : public TExprContext
{
public:
    std::optional<QVariant> fieldValue(const QString &dataset, const QString &field) const override
    {
        if (dataset == u"表" && field == u"单号")
            return QVariant(QStringLiteral("CG-1"));
        if (dataset == u"表" && field == u"日期")
            return QVariant(QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
        // A number, so the %g formatter and number formats have something numeric to work on.
        if (dataset == u"商品" && field == u"金额")
            return QVariant(1234.56);
        // An empty QVariant means "known field, no value", unlike nullopt, which means the field
        // does not exist.
        if (dataset == u"商品" && field == u"备注")
            return QVariant();
        return std::nullopt;
    }
    std::optional<QVariant> variable(const QString &name) const override
    {
        // Matches the name without regard to case, so "page" and "PAGE" resolve too.
        if (name.compare(u"Page", Qt::CaseInsensitive) == 0)
            return QVariant(1.0);
        return std::nullopt;
    }
    std::optional<QVariant> callFunction(const QString &name,
                                         const QVariantList &args) const override
    {
        // args.value(0) yields an empty QVariant when the call has no arguments, so szzf() with
        // none is still answered.
        if (name.compare(u"szzf", Qt::CaseInsensitive) == 0)
            return QVariant(ReportValueText(args.value(0)));
        return std::nullopt;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Any bytes are accepted; invalid UTF-8 is turned into replacement characters, not rejected.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const TTemplateText parsed = TTemplateText::Parse(text);
    QStringList errors;
    const QString out = parsed.expand(
        TContext(),
        [](const QVariant &value) { return FormatReportValue(value, QStringLiteral("%g"), true); },
        &errors);
    // Each reported error must appear in the expanded text itself, so a failing expression is
    // visible where it stood.
    for (const QString &error : errors) {
        if (!out.contains(error))
            std::abort();
    }
    // The start of the input also serves as a number and date format; the results are discarded,
    // since only a crash or hang counts here.
    const QString format = text.left(40);
    FormatReportValue(QVariant(-1234.5), format, false);
    FormatReportValue(QVariant(QDateTime(QDate(2026, 3, 5), QTime(1, 2))), format, false);
    return 0;
}
