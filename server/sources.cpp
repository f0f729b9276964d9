#include "server/sources.h"

#include "common/rowkinds.h"
#include "server/costsight.h"

using namespace Qt::StringLiterals;

namespace {

bool hidden(const QString &column)
{
    return column.compare(u"userpwd"_s, Qt::CaseInsensitive) == 0;
}

QList<TSourceColumn> columnsOf(const QString &alias, const TTableDef *table)
{
    QList<TSourceColumn> list;
    for (const TColumnDef &c : table->columns)
        if (!hidden(c.name))
            list.append({c.name, alias + u'.' + c.name, c.kind, c.wholeDays});
    return list;
}

QList<TOrderTerm> ascending(const TQuerySource &s, const QStringList &qualified)
{
    QList<TOrderTerm> terms;
    for (const QString &q : qualified) {
        const std::optional<TSourceColumn> c = s.resolve(q.section(u'.', 0, 0), q.section(u'.', 1));
        terms.append({c->expr, c->kind, false});
    }
    return terms;
}

TQuerySource plain(const QString &name, const QStringList &search, const QString &order)
{
    const TTableDef *t = TCatalogue::table(name);
    TQuerySource s;
    s.name = name;
    s.from = name + u" a"_s;
    s.unitFilter = u"a.unitid = ? AND "_s + NotDeletedSql(u"a");
    s.aliases = {{u"a"_s, t}};
    s.output = columnsOf(u"a"_s, t);
    for (const QString &c : search)
        s.searchExprs.append(u"a."_s + c);
    s.defaultOrder = ascending(s, {order});
    s.keyExpr = u"a.id"_s;
    return s;
}

QList<TQuerySource> build()
{
    QList<TQuerySource> all;
    all.append(plain(u"goodsinfo"_s,
                     {u"goodsno"_s, u"goodsname"_s, u"goodsspeci"_s, u"goodsbarcode"_s,
                      u"goodspy"_s, u"goodstype"_s},
                     u"a.goodsno"_s));
    all.append(plain(
        u"custinfo"_s,
        {u"custno"_s, u"custname"_s, u"custpy"_s, u"custtel"_s, u"custmobile"_s, u"custlink"_s},
        u"a.custno"_s));
    all.append(plain(u"finainfo"_s, {u"finano"_s, u"finaname"_s, u"finapy"_s}, u"a.finano"_s));
    all.append(plain(u"goodsbatch"_s, {u"batchno"_s, u"custname"_s, u"batchdesc"_s, u"username"_s},
                     u"a.busidate"_s));
    all.append(
        plain(u"goodsdetail"_s, {u"goodsno"_s, u"goodsname"_s, u"goodsbarcode"_s}, u"a.recno"_s));
    all.append(plain(u"syscfg"_s, {u"cfgkey"_s, u"cfgcode"_s}, u"a.cfgkey"_s));
    all.append(plain(u"userinfo"_s, {u"username"_s, u"realname"_s}, u"a.username"_s));

    TQuerySource fina =
        plain(u"finadetail"_s, {u"finaname"_s, u"finaitem"_s, u"username"_s}, u"a.busidate"_s);
    fina.from = u"finadetail a LEFT JOIN finainfo b ON b.unitid = a.unitid AND b.id = a.finaid"_s;
    fina.aliases.append({u"b"_s, TCatalogue::table(u"finainfo"_s)});
    all.append(fina);

    // Bill lines (b) with their headers (a).
    TQuerySource detail;
    detail.name = u"[querydetail]"_s;
    detail.from = u"goodsdetail b JOIN goodsbatch a ON a.unitid = b.unitid AND a.id = b.batchid"_s;
    detail.unitFilter =
        u"b.unitid = ? AND %1 AND %2"_s.arg(NotDeletedSql(u"b"), NotDeletedSql(u"a"));
    detail.aliases = {{u"a"_s, TCatalogue::table(u"goodsbatch"_s)},
                      {u"b"_s, TCatalogue::table(u"goodsdetail"_s)}};
    detail.output = columnsOf(u"b"_s, TCatalogue::table(u"goodsdetail"_s));
    for (const QString &c : {u"batchno"_s, u"busidate"_s, u"custid"_s, u"custname"_s, u"username"_s,
                             u"batchdesc"_s, u"reptype"_s, u"billstate"_s})
        detail.output.append(*detail.resolve(u"a"_s, c));
    detail.searchExprs = {u"a.batchno"_s, u"a.custname"_s, u"b.goodsname"_s, u"b.goodsno"_s};
    detail.defaultOrder = ascending(detail, {u"a.busidate"_s, u"a.batchno"_s, u"b.recno"_s});
    detail.keyExpr = u"b.id"_s;
    all.append(detail);

    // Stock movements (a) with their goods (b) and their bills (c): the bill's number and
    // kind trace a movement to its bill, also to a deleted bill (whose reversal it is).
    TQuerySource moves;
    moves.name = u"[goodsnumchange]"_s;
    moves.from = u"goodsnumlog a LEFT JOIN goodsinfo b ON b.unitid = a.unitid AND b.id = a.goodsid "
                 "LEFT JOIN goodsbatch c ON c.unitid = a.unitid AND c.id = a.batchid"_s;
    // bill lines' movements only: a new goods row's opening stock is journaled without a line
    moves.unitFilter = u"a.unitid = ? AND "_s + NotDeletedSql(u"a") + u" AND a.lineid <> ''"_s;
    moves.aliases = {{u"a"_s, TCatalogue::table(u"goodsnumlog"_s)},
                     {u"b"_s, TCatalogue::table(u"goodsinfo"_s)},
                     {u"c"_s, TCatalogue::table(u"goodsbatch"_s)}};
    moves.output = columnsOf(u"a"_s, TCatalogue::table(u"goodsnumlog"_s));
    for (const QString &c : {u"goodsno"_s, u"goodsname"_s, u"goodsspeci"_s, u"goodsunit"_s})
        moves.output.append(*moves.resolve(u"b"_s, c));
    for (const QString &c : {u"batchno"_s, u"reptype"_s})
        moves.output.append(*moves.resolve(u"c"_s, c));
    moves.searchExprs = {u"b.goodsname"_s, u"b.goodsno"_s, u"c.batchno"_s};
    moves.defaultOrder = ascending(moves, {u"a.createdate"_s});
    moves.keyExpr = u"a.id"_s;
    all.append(moves);
    return all;
}

// The source for a user who sees no costs.
TQuerySource withoutCosts(TQuerySource s)
{
    for (const TQuerySource::Alias &a : std::as_const(s.aliases)) {
        for (const TColumnDef &c : a.table->columns)
            if (CostSight::conceals(a.table->name, c.name))
                s.concealed.append(a.alias + u'.' + c.name);
        if (a.table->name != u"goodsbatch"_s)
            continue;
        if (s.name == u"[goodsnumchange]"_s) {
            // quantities stay; a price shows only on the movements of the kinds he sees
            for (const QString &column : {u"goodsprice"_s, u"goodsamt"_s})
                s.masked.insert(u"a."_s + column,
                                u"CASE WHEN %1 THEN a.%2 END"_s.arg(
                                    CostSight::shownKindsSql(a.alias + u".reptype"_s), column));
        } else {
            s.unitFilter += u" AND "_s + CostSight::shownKindsSql(a.alias + u".reptype"_s);
        }
    }
    if (s.name == u"goodsdetail"_s)
        s.unitFilter += u" AND EXISTS (SELECT 1 FROM goodsbatch h WHERE h.unitid = a.unitid AND "
                        "h.id = a.batchid AND "_s +
                        CostSight::shownKindsSql(u"h.reptype"_s) + u")"_s;
    QList<TSourceColumn> output;
    for (TSourceColumn c : std::as_const(s.output)) {
        if (s.concealed.contains(c.expr))
            continue;
        c.expr = s.masked.value(c.expr, c.expr);
        output.append(c);
    }
    s.output = output;
    return s;
}

} // namespace

std::optional<TSourceColumn> TQuerySource::resolve(const QString &alias,
                                                   const QString &columnName) const
{
    if (hidden(columnName))
        return std::nullopt;
    if (alias.isEmpty()) {
        for (const TSourceColumn &c : output)
            if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
                return c;
    }
    for (const Alias &a : aliases) {
        if (!alias.isEmpty() && a.alias.compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        if (const TColumnDef *c = a.table->column(columnName)) {
            const QString qualified = a.alias + u'.' + c->name;
            if (concealed.contains(qualified))
                return std::nullopt;
            return TSourceColumn{c->name, masked.value(qualified, qualified), c->kind,
                                 c->wholeDays};
        }
    }
    return std::nullopt;
}

const TQuerySource *TQuerySource::find(const QString &name, bool hideCost)
{
    static const QList<TQuerySource> all = build();
    static const QList<TQuerySource> costless = [] {
        QList<TQuerySource> sources;
        for (const TQuerySource &s : all)
            sources.append(withoutCosts(s));
        return sources;
    }();
    for (const TQuerySource &s : hideCost ? costless : all)
        if (s.name == name)
            return &s;
    return nullptr;
}
