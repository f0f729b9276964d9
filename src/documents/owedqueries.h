#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Money owed as the pages show it. The service keeps every figure signed from the shop's
// side: positive, the partner owes the shop (应收); negative, the shop owes the partner
// (应付). A person reads what the shop owes as a positive figure under a caption that says
// so ("应付余额"), so the pages turn the payable side's figures over, and turn nothing else.

enum class TDebtSide
{
    Receivable, // 应收: customers who owe the shop
    Payable,    // 应付: suppliers the shop owes
};

// "receivable" or "payable": the side as the service names it.
QString DebtSideKey(TDebtSide side);
// "应收" or "应付".
QString DebtSideCaption(TDebtSide side);
// +1 or -1: what a ledger figure is multiplied by to be shown on the side.
int DebtSideSign(TDebtSide side);
// The side a partner's balance falls on: payable when the shop owes it (below zero).
TDebtSide DebtSideOfBalance(double balance);

// What a statement row is: "期初欠款", the bill's kind ("销售", "采购退货"), "收款"/"付款"
// for a payment, "作废冲回" for the reversal of a voided source.
QString StatementKindCaption(const QJsonObject &row);

// A statement reply's "data" as shown on a side: the balance at the start and at the end,
// and the rows with their kind caption ("kindname"), their source as "id", and their amount
// and running balance turned to the side.
struct TShownStatement
{
    double opening = 0;
    double closing = 0;
    QJsonArray rows;
};
TShownStatement ShowStatement(const QJsonObject &data, TDebtSide side);

// The figures of a debts row ("balance" and the four ages).
const QStringList &DebtFigures();
// A debts reply's rows as shown on their side (the partner's id as "id"), and its totals.
QJsonArray ShowDebtRows(const QJsonArray &rows, TDebtSide side);
QJsonObject ShowDebtTotals(const QJsonObject &totals, TDebtSide side);

// The statement a debts row opens: the 90 days that end on the day of the list.
QDate StatementStart(const QDate &asOf);
