/*
 * Posts a goods bill (a goodsbatch row with goodsdetail lines) into the goodsnumlog stock journal.
 * post loads the bill; when it is live and not voided, post reads its live lines and runs checks
 * on stock direction, on a return against its source bill, and on lines already returned from. It
 * then stamps unit costs on lines posting for the first time. Every check throws TRefusal before
 * anything is written, so a refused bill changes nothing. bringJournalTo then moves the journal
 * toward what the lines want. A deleted, voided or missing bill has no lines, so its journal is
 * reversed. takenBack and hasReturns are static queries usable without an instance.
 */
#include "server/billposting.h"

#include "common/rowkinds.h"
#include "server/reply.h"
#include "server/stock.h"
#include "server/store.h"

#include <QMap>
#include <QStringList>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Slack for comparing summed double quantities.
constexpr double Tolerance = 1e-9;

bool isTombstone(const TRowValues &row)
{
    return row.value(u"changeflag"_s).toInt() == ChangeFlag::Deleted;
}

// Negative values print as "0"; 2.5 prints as "2.5", with at most 12 significant digits.
QString quantityText(double quantity)
{
    return QString::number(std::max(quantity, 0.0), 'g', 12);
}

// A live line of a bill as a return sees it.
struct TSourceLine
{
    QString goodsid;
    QString goodsname;
    // The quantity as stored on the source bill's line.
    double quantity = 0;
};

} // namespace

int BillStateOf(const TRowValues &row)
{
    return row.value(u"billstate"_s).toInt();
}

void TBillPosting::post(const QString &batchid)
{
    // An empty id posts nothing and touches neither the journal nor the costs.
    if (batchid.isEmpty())
        return;
    const std::optional<TRowValues> bill =
        TRows::load(m_db, *TCatalogue::table(u"goodsbatch"_s), m_unitid, batchid);
    // A missing, tombstoned or voided bill leaves lines empty, so bringJournalTo reverses every
    // journaled quantity.
    const bool counts = bill && !isTombstone(*bill) && BillStateOf(*bill) != BillVoided;
    QList<TLine> lines;
    // reptype is 0 when the bill row is missing.
    const int reptype = bill ? bill->value(u"reptype"_s).toInt() : 0;
    if (counts) {
        lines = liveLines(batchid);
        checkDirections(*bill, lines);
        checkReturn(*bill, lines);
        checkReturnedLines(*bill, lines);
        stampCosts(reptype, lines);
    }
    bringJournalTo(batchid, reptype, lines);
}

QList<TBillPosting::TLine> TBillPosting::liveLines(const QString &batchid) const
{
    // Listing order decides which offending line a direction refusal names.
    TSql q(m_db,
           u"SELECT id, goodsid, goodsname, goodsnum, goodsnumdir, goodsprice, "
           "sourcelineid, goodscost FROM goodsdetail WHERE unitid = ? AND batchid = ? AND "_s +
               NotDeletedSql() + u" ORDER BY recno, id"_s);
    q.bind(m_unitid).bind(batchid).exec();
    QList<TLine> lines;
    while (q.next())
        lines.append(
            {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
             q.value(3).toDouble(), q.value(4).toInt(), q.value(5).toDouble(),
             q.value(6).toString(),
             q.value(7).isNull() ? std::nullopt : std::optional<double>(q.value(7).toDouble())});
    return lines;
}

// Lines posting for the first time take their unit cost; the line's stamp moves, so that
// the next download brings it to every computer.
void TBillPosting::stampCosts(int reptype, QList<TLine> &lines)
{
    for (TLine &line : lines) {
        // Lines already costed keep their cost, and lines without goods are skipped.
        if (line.cost || line.goodsid.isEmpty())
            continue;
        std::optional<double> cost;
        // A purchase costs at its price; a sale return with a source line takes that line's cost.
        // Otherwise, or when the source cost is NULL, the stock's current cost is used.
        if (reptype == PurchaseBill) {
            cost = line.price;
        } else if (reptype == SaleReturn && !line.sourceLine.isEmpty()) {
            TSql q(m_db, u"SELECT goodscost FROM goodsdetail WHERE unitid = ? AND id = ?"_s);
            q.bind(m_unitid).bind(line.sourceLine).exec();
            if (q.next() && !q.value(0).isNull())
                cost = q.value(0).toDouble();
            q.query().finish();
        }
        line.cost = cost ? *cost : m_stock.currentCost(line.goodsid);
        // m_stamp is written as updatetime so the line carries this posting's stamp.
        TSql(m_db, u"UPDATE goodsdetail SET goodscost = ?, updatetime = ? WHERE unitid = ? AND "
                   "id = ?"_s)
            .bindAll({*line.cost, m_stamp, m_unitid, line.id})
            .exec();
    }
}

// Stock moves in the direction of the bill's kind; a line that says otherwise is refused
// rather than trusted.
void TBillPosting::checkDirections(const TRowValues &bill, const QList<TLine> &lines)
{
    // For example, if the bill kind moves stock by -1 and a line's goodsnumdir is +1, that line is
    // refused.
    const int direction = BillStockDirection(bill.value(u"reptype"_s).toInt());
    for (const TLine &line : lines)
        if (!line.goodsid.isEmpty() && line.direction != direction)
            throw TRefusal(u"商品[%1]的库存方向与单据类型不符！"_s.arg(line.goodsname));
}

void TBillPosting::checkReturn(const TRowValues &bill, const QList<TLine> &lines) const
{
    const TBillKindInfo *kind = BillKindInfo(bill.value(u"reptype"_s).toInt());
    // Only bill kinds that are the return of another kind are checked.
    if (!kind || kind->returnOf == 0)
        return;
    const QString sourceId = bill.value(u"sourceid"_s).toString();
    const bool anySourced = std::any_of(lines.cbegin(), lines.cend(),
                                        [](const TLine &l) { return !l.sourceLine.isEmpty(); });
    if (sourceId.isEmpty()) {
        // Lines pointing at source lines are refused when the bill names no source bill.
        if (anySourced)
            throw TRefusal(u"退货明细指向的原单行不属于原单！"_s);
        return; // a return without a source: the price is typed
    }
    const std::optional<TRowValues> source =
        TRows::load(m_db, *TCatalogue::table(u"goodsbatch"_s), m_unitid, sourceId);
    if (!source || isTombstone(*source))
        throw TRefusal(u"退货的原单不存在或已删除！"_s);
    if (source->value(u"reptype"_s).toInt() != kind->returnOf)
        throw TRefusal(u"退货的原单不是%1单！"_s.arg(BillKindName(kind->returnOf)));
    if (BillStateOf(*source) == BillVoided)
        throw TRefusal(u"原单已作废，不能退货！"_s);

    // Only live lines of the source bill can be returned against.
    QHash<QString, TSourceLine> sourceLines;
    TSql q(m_db, u"SELECT id, goodsid, goodsname, goodsnum FROM goodsdetail WHERE unitid = ? "
                 "AND batchid = ? AND "_s +
                     NotDeletedSql());
    q.bind(m_unitid).bind(sourceId).exec();
    while (q.next())
        sourceLines.insert(q.value(0).toString(),
                           {q.value(1).toString(), q.value(2).toString(), q.value(3).toDouble()});
    q.query().finish();

    QHash<QString, double> returned; // by source line
    QStringList order;               // the source lines as the return lists them
    for (const TLine &line : lines) {
        if (line.sourceLine.isEmpty())
            continue;
        const auto sourceLine = sourceLines.constFind(line.sourceLine);
        if (sourceLine == sourceLines.cend())
            throw TRefusal(u"商品[%1]不在原单中，不能按原单退货！"_s.arg(line.goodsname));
        if (sourceLine->goodsid != line.goodsid)
            throw TRefusal(u"商品[%1]与原单明细的商品不符！"_s.arg(line.goodsname));
        if (line.quantity < 0)
            throw TRefusal(u"商品[%1]的退货数量不能为负数！"_s.arg(line.goodsname));
        if (!returned.contains(line.sourceLine))
            order.append(line.sourceLine);
        // Lines returning 2 and 3 against the same source line sum to 5.
        returned[line.sourceLine] += line.quantity;
    }
    // This bill is excluded, so re-posting an edited return does not count its own earlier
    // quantities.
    const QHash<QString, double> taken =
        takenBack(m_db, m_unitid, sourceId, bill.value(u"id"_s).toString());
    QStringList over;
    for (const QString &id : std::as_const(order)) {
        const TSourceLine &sourceLine = sourceLines[id];
        // Source quantity 10 with 4 taken by other returns leaves 6: returning 7 is refused, and 6
        // or 6 plus Tolerance passes.
        const double left = sourceLine.quantity - taken.value(id);
        if (returned.value(id) > left + Tolerance)
            over.append(u"商品[%1]最多还可退 %2"_s.arg(sourceLine.goodsname, quantityText(left)));
    }
    // All overages are reported in one refusal.
    if (!over.isEmpty())
        throw TRefusal(over.join(u"；"_s));
}

// A bill that was returned from keeps at least what was returned of each line.
void TBillPosting::checkReturnedLines(const TRowValues &bill, const QList<TLine> &lines) const
{
    // Only kinds that have a return kind are checked.
    if (ReturnKindOf(bill.value(u"reptype"_s).toInt()) == 0)
        return;
    const QHash<QString, double> taken = takenBack(m_db, m_unitid, bill.value(u"id"_s).toString());
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                       [&](const TLine &l) { return l.id == it.key(); });
        // A line that has returns against it must still be live on this bill.
        if (line == lines.cend())
            throw TRefusal(u"原单明细已有退货，不能删除！"_s);
        // If 3 have been returned from a line, lowering its quantity to 2 is refused.
        if (line->quantity < it.value() - Tolerance)
            throw TRefusal(u"商品[%1]已退 %2，数量不能少于已退数量！"_s.arg(
                line->goodsname, quantityText(it.value())));
    }
}

void TBillPosting::bringJournalTo(const QString &batchid, int reptype, const QList<TLine> &lines)
{
    struct TEffect
    {
        double wanted = 0;
        double journaled = 0;
        double price = 0;
        std::optional<double> stamp; // the live line's cost
        double journaledValue = 0;   // what went at the cost of its movements
    };
    // Keyed by line and goods, so a line whose goods changed has two entries: the new goods wanted
    // and the old goods only journaled, which nets to a reversal.
    QMap<QPair<QString, QString>, TEffect> effects; // by line and goods
    for (const TLine &line : lines) {
        if (line.goodsid.isEmpty())
            continue;
        TEffect &e = effects[{line.id, line.goodsid}];
        // The signed quantity, for example -5 for a line selling 5.
        e.wanted += line.quantity * line.direction;
        e.price = line.price;
        e.stamp = line.cost;
    }
    // The journaled value uses goodscost, then goodsprice, then 0 for each movement.
    TSql q(m_db, u"SELECT lineid, goodsid, SUM(goodsnum), MAX(goodsprice), "
                 "SUM(goodsnum * COALESCE(goodscost, goodsprice, 0)) FROM goodsnumlog "
                 "WHERE unitid = ? AND batchid = ? AND "_s +
                     NotDeletedSql() + u" GROUP BY lineid, goodsid"_s);
    q.bind(m_unitid).bind(batchid).exec();
    while (q.next()) {
        const QPair<QString, QString> key{q.value(0).toString(), q.value(1).toString()};
        const bool known = effects.contains(key);
        TEffect &e = effects[key];
        e.journaled = q.value(2).toDouble();
        e.journaledValue = q.value(4).toDouble();
        // An entry whose line no longer wants it takes the journal's largest price.
        if (!known)
            e.price = q.value(3).toDouble();
    }
    q.query().finish();
    for (auto it = effects.cbegin(); it != effects.cend(); ++it) {
        // Wanted -5 against journaled -3 gives a delta of -2, so 2 more go out.
        const double delta = it->wanted - it->journaled;
        if (std::abs(delta) <= Tolerance)
            continue;
        // what comes in: a purchase at its price, a sale return at its stamp, the reversal of
        // what went out at the cost it went out at; what goes out: at the current average
        std::optional<double> cost;
        if (reptype == PurchaseBill)
            cost = it->price;
        else if (reptype == SaleReturn)
            cost = it->stamp;
        else if (std::abs(it->journaled) > Tolerance)
            cost = it->journaledValue / it->journaled;
        // The journal entry is tagged with the goods, the bill and the line id.
        m_stock.add(it.key().second, delta, it->price, batchid, it.key().first, cost);
    }
}

QHash<QString, double> TBillPosting::takenBack(QSqlDatabase db, const QString &unitid,
                                               const QString &sourceBill, const QString &exceptBill)
{
    // Sums, per source line, the live return lines of live, non-voided bills whose sourceid is
    // sourceBill; lines with no source line are left out.
    TSql q(db, u"SELECT r.sourcelineid, SUM(r.goodsnum) FROM goodsbatch h JOIN goodsdetail r "
               "ON r.unitid = h.unitid AND r.batchid = h.id WHERE h.unitid = ? AND h.sourceid = ? "
               "AND h.id <> ? AND "_s +
                   NotDeletedSql(u"h") +
                   u" AND COALESCE(h.billstate, 0) <> %1 AND "_s.arg(int(BillVoided)) +
                   NotDeletedSql(u"r") +
                   u" AND COALESCE(r.sourcelineid, '') <> '' GROUP BY r.sourcelineid"_s);
    // A null exceptBill is bound as an empty string.
    q.bind(unitid).bind(sourceBill).bind(exceptBill.isNull() ? u""_s : exceptBill).exec();
    QHash<QString, double> taken;
    while (q.next())
        taken.insert(q.value(0).toString(), q.value(1).toDouble());
    return taken;
}

bool TBillPosting::hasReturns(QSqlDatabase db, const QString &unitid, const QString &batchid)
{
    // Existence test: one live, non-voided bill naming batchid as its source is enough.
    TSql q(db, u"SELECT 1 FROM goodsbatch WHERE unitid = ? AND sourceid = ? AND "_s +
                   NotDeletedSql() +
                   u" AND COALESCE(billstate, 0) <> %1 LIMIT 1"_s.arg(int(BillVoided)));
    q.bind(unitid).bind(batchid).exec();
    const bool found = q.next();
    q.query().finish();
    return found;
}
