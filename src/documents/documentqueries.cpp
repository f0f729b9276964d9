/*
 * Builds each list page's query description and adds up its rows for the total line. A
 * TDocumentQuery turns the page's kind, date range, name box and chosen state into the condition
 * text sent to the service. Its TListTotals first stamps every loaded row with a sign through
 * markSigns, then sums reads those signs, so lists holding both directions keep in and out apart.
 * The text and number methods format the result for the total line and the footer.
 */
#include "documents/documentqueries.h"

#include "common/conversions.h"
#include "common/memtable.h"
#include "common/rowkinds.h"
#include "service/conditiontext.h"

#include <cmath>

using namespace Qt::StringLiterals;

// Without a kind column every row counts +1, and the added value's own sign decides. A kind counts
// -1 only when its trimmed text parses as an integer equal to outKind, so the code with spaces
// around it still counts -1, while a caption, an empty kind or a null kind counts +1.
int TListTotals::signOfKind(const QVariant &kind) const
{
    if (kindField.isEmpty())
        return 1;
    bool isNumber = false;
    const int code = kind.toString().trimmed().toInt(&isNumber);
    return isNumber && code == outKind ? -1 : 1;
}

// Does nothing when the rows have no SignField column. Hooks and bound controls are held off while
// each row is edited, and the caller's current row is restored afterwards.
void TListTotals::markSigns(TMemTable &rows) const
{
    const int sign = rows.fieldIndex(SignField);
    if (sign < 0)
        return;
    // -1 when there is no kindField or the rows lack that column; signOfKind then gets a null
    // variant and returns +1.
    const int kind = kindField.isEmpty() ? -1 : rows.fieldIndex(kindField);
    THookGuard quiet(rows, DataHooks);
    TControlsGuard still(rows);
    const int current = rows.currentRow();
    for (int row = 0; row < rows.rowCount(); ++row) {
        rows.setCurrentRow(row);
        rows.edit();
        rows.setValue(sign, signOfKind(kind < 0 ? QVariant() : rows.value(row, kind)));
        rows.post();
    }
    rows.setCurrentRow(current);
}

// Null values are skipped, and a missing value column gives zeros. With both directions, a row of
// 100 with sign +1 and a row of 40 with sign -1 give in 100 and out 40 (the -40 negated), so the
// net is 60. With one direction every counted value, negative ones too, goes into in, so the net
// is their signed sum.
TListSums TListTotals::sums(const TMemTable &rows) const
{
    TListSums result;
    const int value = rows.fieldIndex(field);
    const int sign = rows.fieldIndex(SignField);
    for (int row = 0; value >= 0 && row < rows.rowCount(); ++row) {
        const QVariant stored = rows.value(row, value);
        if (stored.isNull())
            continue;
        const QVariant rowSign = sign < 0 ? QVariant() : rows.value(row, sign);
        // A row without a sign (no SignField column or a null cell) counts +1.
        const double counted = stored.toDouble() * (rowSign.isNull() ? 1 : rowSign.toInt());
        if (!bothDirections() || counted >= 0)
            result.in += counted;
        else
            result.out -= counted;
    }
    return result;
}

QString TListTotals::number(double value) const
{
    if (money) {
        // no "-0.00" for a net that rounds to nothing
        const double cents = std::round(value * 100) / 100;
        return QString::number(cents == 0 ? 0.0 : cents, 'f', 2);
    }
    return FloatToText(value);
}

// One direction shows only the net under 合计金额; two directions join in, out and net with a
// full-width space. Quantities get no unit.
QString TListTotals::text(const TListSums &sums) const
{
    const QString unit = money ? u"元"_s : QString();
    const auto part = [&](const QString &caption, double value) {
        return u"%1：%2%3"_s.arg(caption, number(value), unit);
    };
    if (!bothDirections())
        return part(u"合计金额"_s, sums.net());
    return QStringList{part(inCaption, sums.in), part(outCaption, sums.out),
                       part(netCaption, sums.net())}
        .join(u"　"_s);
}

// The kind term ends in " and " itself, so the range follows it directly; with no kind term the
// condition starts with the range. With toDateIsNextDay, a range from one day to the same day is
// sent up to the following day, so creation times during that day fall inside it.
QString TDocumentQuery::condition(int kind, const QDate &from, const QDate &to, const QString &name,
                                  int state) const
{
    QString text = kindTerm.isEmpty() ? QString() : kindTerm.arg(kind);
    text += u"%1 between '%2' and '%3'"_s.arg(dateColumn, ConditionDate(from),
                                              ConditionDate(toDateIsNextDay ? to.addDays(1) : to));
    if (const QString filter = filterCondition(name, state); !filter.isEmpty())
        text += u" and "_s + filter;
    return text;
}

// A blank or whitespace-only name and AnyState add no term, nor does a page without the matching
// column; with both terms they are joined by " and ".
QString TDocumentQuery::filterCondition(const QString &name, int state) const
{
    QStringList terms;
    if (!nameColumn.isEmpty() && !name.trimmed().isEmpty())
        terms.append(u"%1 = %2 "_s.arg(nameColumn, ConditionText(name)));
    if (!stateColumn.isEmpty() && state != AnyState)
        terms.append(u"%1 = %2"_s.arg(stateColumn).arg(state));
    return terms.join(u" and "_s);
}

TDocumentQuery BatchListQuery()
{
    return {.table = u"goodsbatch"_s,
            .kindTerm = u"RepType=%1 and "_s,
            .dateColumn = u"busidate"_s,
            .stateColumn = u"billstate"_s,
            .order = u"batchno"_s,
            .totals = {.field = u"occuramt"_s},
            .chartSource = u"goodsbatch"_s};
}

TDocumentQuery FinaDetailListQuery()
{
    return {.table = u"finadetail"_s,
            .kindTerm = u"paytype=%1 and "_s,
            .dateColumn = u"busidate"_s,
            .stateColumn = u"billstate"_s,
            .order = u"createdate"_s,
            .totals = {.field = u"occuramt"_s},
            .chartSource = u"finadetail"_s};
}

TDocumentQuery PaymentListQuery()
{
    TDocumentQuery query = FinaDetailListQuery();
    // conditions compare with "=" and "between" only: a partner's row id (letters, digits and
    // '-') lies between these two texts, an entry without a partner (empty or null) does not
    query.kindTerm = u"paytype=%1 and custid between '0' and '"_s + QString(36, u'z') + u"' and "_s;
    query.nameColumn = u"custname"_s;
    return query;
}

TDocumentQuery QueryBatchQuery()
{
    return {.table = u"goodsbatch"_s,
            .kindTerm = u"reptype=%1 and "_s,
            .dateColumn = u"busidate"_s,
            .nameColumn = u"custname"_s,
            .stateColumn = u"billstate"_s,
            .totals = {.field = u"occuramt"_s},
            .chartSource = u"goodsbatch"_s};
}

// Kind, date and state are prefixed with a. for the joined source, and the totals add the line
// amount goodsamt rather than the bill's occuramt.
TDocumentQuery QueryDetailQuery()
{
    return {.table = u"[querydetail]"_s,
            .kindTerm = u"a.RepType=%1 and "_s,
            .dateColumn = u"a.busidate"_s,
            .nameColumn = u"custname"_s,
            .stateColumn = u"a.billstate"_s,
            .totals = {.field = u"goodsamt"_s},
            .chartSource = u"[querydetail]"_s};
}

// The range runs on creation time, hence toDateIsNextDay; rows whose paytype equals ExpenseEntry
// count negative.
TDocumentQuery QueryFinaDetailQuery()
{
    return {.table = u"finadetail"_s,
            .dateColumn = u"a.createdate"_s,
            .nameColumn = u"b.finaname"_s,
            .stateColumn = u"a.billstate"_s,
            .order = u"createdate"_s,
            // income and expense: never added together
            .totals = {.field = u"occuramt"_s,
                       .inCaption = u"收入合计"_s,
                       .outCaption = u"支出合计"_s,
                       .netCaption = u"净额"_s,
                       .kindField = u"paytype"_s,
                       .outKind = ExpenseEntry},
            .toDateIsNextDay = true,
            .chartSource = u"finadetail"_s};
}

// No kind column: each quantity's stored sign decides, so sums puts a negative quantity into out
// as its magnitude. There is no state column and no chart source.
TDocumentQuery GoodsNumChangeQuery()
{
    return {.table = u"[goodsnumchange]"_s,
            .dateColumn = u"a.createdate"_s,
            .nameColumn = u"b.goodsname"_s,
            .order = u"createdate"_s,
            // quantities in and out (signed as stored); a purchase's cost and a sale's value
            // are no one sum
            .totals = {.field = u"goodsnum"_s,
                       .money = false,
                       .inCaption = u"入库数量"_s,
                       .outCaption = u"出库数量"_s,
                       .netCaption = u"净数量"_s},
            .toDateIsNextDay = true};
}

// Only the added column is set, so the total line shows one direction as money under 合计金额.
TDocumentQuery StatementQuery()
{
    return {.totals = {.field = u"amount"_s}};
}

TDocumentQuery DebtsQuery()
{
    return {.totals = {.field = u"balance"_s}};
}
