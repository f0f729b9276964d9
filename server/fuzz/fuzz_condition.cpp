// libFuzzer target: the condition and order parser. The first byte picks the source; the
// rest is the client's text. Whatever it reads, the SQL it makes holds no client text.
#include "server/condition.h"
#include "server/dialect.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const QStringList sources{
        u"goodsinfo"_s,  u"custinfo"_s, u"finainfo"_s, u"goodsbatch"_s,    u"goodsdetail"_s,
        u"finadetail"_s, u"syscfg"_s,   u"userinfo"_s, u"[querydetail]"_s, u"[goodsnumchange]"_s};
    const TQuerySource &source = *TQuerySource::find(sources.at(data[0] % sources.size()));
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QString error;
    if (const auto where = TConditionParser::where(source, text, &error)) {
        // Only column expressions, '?', operators and keywords: never a quote.
        if (where->sql.contains(u'\'') || where->sql.contains(u';'))
            std::abort();
    }
    if (const auto order = TConditionParser::order(source, text, &error)) {
        if (order->contains(u'\'') || order->contains(u'(') || order->contains(u';'))
            std::abort();
    }
    const TSqlDialect dialect(TSqlDialect::Kind::Postgres);
    // The find text is only ever a bound value: the SQL is the same for every text.
    static const TSqlFragment plain =
        TConditionParser::findText(*TQuerySource::find(u"goodsinfo"_s), u"x"_s, dialect);
    if (&source == TQuerySource::find(u"goodsinfo"_s) &&
        TConditionParser::findText(source, text, dialect).sql != plain.sql)
        std::abort();
    return 0;
}
