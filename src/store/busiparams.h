#pragma once

#include <QString>
#include <QStringList>

class TDataIntf;

// The business parameters in the local table "syscfg": one row per key and code, its text
// in "cfgtext". Saved rows wait for upload (changeflag Added or Edited; updatetime 0).
namespace BusiParams {

// A parameter's row as the local copy holds it: no id when there is none, and the stamp the
// service gave its last save (0 while it waits for upload), which an edit starts from.
struct TStoredParam
{
    QString id;
    QString text;
    qint64 stamp = 0;
};
TStoredParam Stored(const TDataIntf &data, const QString &key, const QString &code);

// The text of the row with the key and code; a later row replaces an earlier one, and
// there is none when no row exists.
QString Read(const TDataIntf &data, const QString &key, const QString &code);

// Writes the text into the row with the key and code (ChangeFlag::Edited), or into a new row
// of the unit (ChangeFlag::Added) when there is none.
void Save(TDataIntf &data, const QString &key, const QString &code, const QString &text,
          const QString &unitId);

// The finance items of the parameters dialog ("收入科目" with code "get", "支出科目" with
// "pay"): one item per line of the row's text, blank lines and repeats left out.
inline const QString FinanceItemKey = QStringLiteral("finaitem");
QStringList FinanceItems(const TDataIntf &data, const QString &code);

// "禁止负库存": the row (StockRuleKey, ForbidNegativeCode) with the text "1" makes the service
// refuse a bill that takes a goods' stock below zero. No row, or any other text: allowed.
inline const QString StockRuleKey = QStringLiteral("stockrule");
inline const QString ForbidNegativeCode = QStringLiteral("forbidnegative");
bool ForbidsNegativeStock(const TDataIntf &data);

// The bill rules under BillRuleKey, each on with the text "1": "操作员可审核" lets operators
// approve, take back and void bills and finance entries (administrators always may, readers
// never); "保存后自动审核" makes the service approve each bill and entry as it is stored.
inline const QString BillRuleKey = QStringLiteral("billrule");
inline const QString OperatorApproveCode = QStringLiteral("operatorapprove");
inline const QString AutoApproveCode = QStringLiteral("autoapprove");
bool OperatorsMayApprove(const TDataIntf &data);
bool ApprovesOnSave(const TDataIntf &data);

} // namespace BusiParams
