#pragma once

#include <QString>
#include <QStringView>

// The coded values stored in rows, shared by the client and the service. They are plain
// enums inside a namespace so that a value reads as its name (ChangeFlag::Deleted) and still
// goes into a row, a bound value or a statement's text as the number stored.

// changeflag: how a row of the local database stands against the service. The service keeps
// only Synced and Deleted; a deleted row stays, flagged, so that every computer learns of it.
namespace ChangeFlag {
enum TChangeFlag : int
{
    Synced = 0,  // as the service has it
    Added = 1,   // made here, not yet uploaded
    Edited = 2,  // changed here, not yet uploaded
    Deleted = 3, // deleted (here or on the service)
};
} // namespace ChangeFlag
using ChangeFlag::TChangeFlag;

// goodsbatch.reptype: the kind of a bill.
enum TBillKind : int
{
    PurchaseBill = 1,
    SaleBill = 2,
    PurchaseReturn = 3, // goods sent back to their supplier
    SaleReturn = 4,     // goods a customer brought back
};

// goodsbatch.billstate and finadetail.billstate: where a bill or entry stands. Rows stored
// before states existed read as Entered.
enum TBillState : int
{
    BillEntered = 0,  // may be edited and deleted
    BillApproved = 1, // locked until it is taken back to Entered
    BillVoided = 2,   // kept and shown, its effects reversed; final
};

// finadetail.paytype: the kind of a finance entry.
enum TPayKind : int
{
    IncomeEntry = 1,
    ExpenseEntry = 2,
};

// partnerledger.kind: what caused an effect on what a partner owes.
enum TLedgerKind : int
{
    LedgerOpening = 1, // the partner's opening balance (期初欠款)
    LedgerBill = 2,    // the unpaid part of a bill or return
    LedgerPayment = 3, // a payment received from or made to the partner
    LedgerVoid = 4,    // a voided bill's or payment's reversal, dated at the void
};

// rowhistory.action: what a write did to a row.
enum THistoryAction : int
{
    HistoryCreated = 1,      // the row was made
    HistoryChanged = 2,      // a column changed: one row per column
    HistoryDeleted = 3,      // the row was deleted
    HistoryStateChanged = 4, // a bill or entry approved, taken back or voided
};

// "新增", "修改", "删除" or "状态".
QString HistoryActionName(int action);

// What a bill kind is called and does; one row per kind.
struct TBillKindInfo
{
    TBillKind kind;
    QString name;         // "采购"
    QString title;        // the printed bill's title, "商品采购单"
    QString numberPrefix; // bill numbers "CG20261213-0001"
    int stockDirection;   // lines move stock in (+1) or out (-1)
    int returnOf;         // a return: the kind of bill it takes back; 0 otherwise
};

// The row of a kind; null for a number that is no bill kind.
const TBillKindInfo *BillKindInfo(int kind);

// The kind of return made from a bill of this kind; 0 when none is.
int ReturnKindOf(int kind);

// The kind whose counterpart and prices a bill follows: a return those of the bill it takes
// back (a supplier and purchase prices for a purchase return), any other kind its own.
int BillTradeKind(int kind);

// How a bill of this kind moves what its partner owes the shop: a sale and a purchase return
// +1, a purchase and a sale return -1 (the opposite of its stock direction).
int BillDebtDirection(int kind);

// "采购" for a purchase bill, "销售" for a sale bill (and for an unknown kind).
QString BillKindName(int kind);

// The direction a bill of this kind moves stock: +1 in, -1 out.
int BillStockDirection(int kind);

// "未审核", "已审核" or "已作废".
QString BillStateName(int state);

// The SQL condition of rows that are not deleted: "changeflag <> 3", or with a table's alias
// "a.changeflag <> 3". Statements name the flag through this, never by its number.
QString NotDeletedSql(QStringView alias = {});
