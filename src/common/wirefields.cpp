/*
 * Turns the shared vocabulary's column definitions into the client's in-memory field definitions,
 * and keeps the process-wide switch that hides cost columns. fieldKind maps each wire kind to a
 * field kind and narrows whole numbers by their code range. WireFields looks each named column up
 * in its table's definition. IsWithheldField reads the switch at every call, so it only reflects
 * the latest WithholdCosts call.
 */
#include "common/wirefields.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {

TFieldKind integerKind(const TWireColumn &column)
{
    const auto fits = [&](auto least, auto most) {
        return column.least >= least && column.most <= most;
    };
    // A code column ranging -1..1 fits qint16 and becomes SmallInt.
    if (fits(std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()))
        return TFieldKind::SmallInt;
    if (fits(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
        return TFieldKind::Integer;
    return TFieldKind::LargeInt;
}

TFieldKind fieldKind(const TWireColumn &column)
{
    switch (column.kind) {
    case TWireKind::Text:
        return TFieldKind::Text;
    case TWireKind::Memo:
        return TFieldKind::Memo;
    case TWireKind::Integer:
        return integerKind(column);
    case TWireKind::Double:
        return column.money ? TFieldKind::Currency : TFieldKind::Float;
    case TWireKind::DateTime:
        return TFieldKind::DateTime;
    case TWireKind::Blob:
        return TFieldKind::Blob;
    }
    // Reached only for a kind value outside the listed enumerators.
    return TFieldKind::Text;
}

} // namespace

TFieldDef WireField(const TWireColumn &column)
{
    const TFieldKind kind = fieldKind(column);
    return {.name = column.name,
            .kind = kind,
            .size = kind == TFieldKind::Text ? column.size : 0,
            .label = column.label};
}

QList<TFieldDef> WireFields(QStringView table, const QStringList &columns)
{
    const TWireTable &def = WireTableDef(table);
    QList<TFieldDef> fields;
    for (const QString &name : columns)
        fields.append(WireField(def[name]));
    return fields;
}

QList<TFieldDef> WireBookkeepingFields(QStringView table)
{
    QList<TFieldDef> fields = WireFields(
        table, {u"createdate"_s, u"changeflag"_s, u"updatetime"_s, u"id"_s, u"unitid"_s});
    // All five stay in the list but are marked not visible.
    for (TFieldDef &f : fields)
        f.visible = false;
    return fields;
}

const QStringList &CostFields()
{
    static const QStringList fields{QStringLiteral("goodspricein"), QStringLiteral("goodscost")};
    return fields;
}

namespace {
bool g_costsWithheld = false;
} // namespace

void WithholdCosts(bool withhold)
{
    g_costsWithheld = withhold;
}

bool CostsWithheld()
{
    return g_costsWithheld;
}

bool IsWithheldField(QStringView field)
{
    // The match ignores case, so "GoodsCost" is withheld too; while costs are shown, no field is.
    return g_costsWithheld && CostFields().contains(field, Qt::CaseInsensitive);
}
