/*
 * Turns the service's signed ledger figures into what a side shows. DebtSideSign gives the factor,
 * and shown rounds to cents and drops a negative zero. The statement and debts helpers apply this
 * to every figure of a reply and add the id and caption fields the pages read.
 */
#include "documents/owedqueries.h"

#include "common/rowkinds.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// a figure of the service turned to the side, with no "-0.00" for nothing
double shown(const QJsonValue &value, TDebtSide side)
{
    // On 应付, -12.5 becomes 12.5; 0.004 times -1 times 100 is -0.4, rounded to -0, divided back to
    // -0, which the next line returns as 0.
    const double figure = std::round(value.toDouble() * DebtSideSign(side) * 100) / 100;
    return figure == 0 ? 0.0 : figure;
}

} // namespace

QString DebtSideKey(TDebtSide side)
{
    return side == TDebtSide::Payable ? u"payable"_s : u"receivable"_s;
}

QString DebtSideCaption(TDebtSide side)
{
    return side == TDebtSide::Payable ? u"应付"_s : u"应收"_s;
}

int DebtSideSign(TDebtSide side)
{
    return side == TDebtSide::Payable ? -1 : 1;
}

TDebtSide DebtSideOfBalance(double balance)
{
    // A zero balance reads 应收.
    return balance < 0 ? TDebtSide::Payable : TDebtSide::Receivable;
}

QString StatementKindCaption(const QJsonObject &row)
{
    // A kind not listed gives an empty caption.
    switch (row.value(u"kind").toInt()) {
    case LedgerOpening:
        return u"期初欠款"_s;
    case LedgerBill:
        return BillKindName(row.value(u"reptype").toInt());
    case LedgerPayment:
        // Any pay type other than ExpenseEntry reads 收款.
        return row.value(u"paytype").toInt() == ExpenseEntry ? u"付款"_s : u"收款"_s;
    case LedgerVoid:
        return u"作废冲回"_s;
    default:
        return {};
    }
}

TShownStatement ShowStatement(const QJsonObject &data, TDebtSide side)
{
    TShownStatement result{.opening = shown(data.value(u"opening"), side),
                           .closing = shown(data.value(u"closing"), side),
                           .rows = {}};
    for (const QJsonValue &value : data.value(u"rows").toArray()) {
        QJsonObject row = value.toObject();
        // The source's id becomes the row's id, and the caption is taken from kind before the
        // figures are turned.
        row.insert(u"id"_s, row.value(u"sourceid"));
        row.insert(u"kindname"_s, StatementKindCaption(row));
        // Keeps only the first ten characters of busidate.
        row.insert(u"busidate"_s, row.value(u"busidate").toString().left(10));
        for (const QString &figure : {u"amount"_s, u"balance"_s})
            row.insert(figure, shown(row.value(figure), side));
        result.rows.append(row);
    }
    return result;
}

const QStringList &DebtFigures()
{
    static const QStringList figures{u"balance"_s, u"age0_30"_s, u"age31_60"_s, u"age61_90"_s,
                                     u"age90"_s};
    return figures;
}

QJsonArray ShowDebtRows(const QJsonArray &rows, TDebtSide side)
{
    QJsonArray result;
    for (const QJsonValue &value : rows) {
        QJsonObject row = value.toObject();
        // The partner's id becomes the row's id, which OpenStatement reads.
        row.insert(u"id"_s, row.value(u"custid"));
        for (const QString &figure : DebtFigures())
            row.insert(figure, shown(row.value(figure), side));
        result.append(row);
    }
    return result;
}

QJsonObject ShowDebtTotals(const QJsonObject &totals, TDebtSide side)
{
    QJsonObject result;
    for (const QString &figure : DebtFigures())
        result.insert(figure, shown(totals.value(figure), side));
    return result;
}

QDate StatementStart(const QDate &asOf)
{
    // 89 days back plus the day itself make 90 days, both ends counted.
    return asOf.addDays(-89);
}
