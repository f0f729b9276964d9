#pragma once

#include <QSqlDatabase>
#include <QString>

// The unit's business parameters as the service reads them: syscfg rows named by a key and
// a code, switched on by the text "1" (the client's busiparams names the same keys). The
// latest live row wins.
namespace BusiSwitch {

// "禁止负库存": no goods below zero.
inline const QString StockRuleKey = QStringLiteral("stockrule");
inline const QString ForbidNegativeCode = QStringLiteral("forbidnegative");
// "操作员可审核": operators may approve, take back and void bills and entries.
inline const QString BillRuleKey = QStringLiteral("billrule");
inline const QString OperatorApproveCode = QStringLiteral("operatorapprove");
// "保存后自动审核": a bill or entry is approved as it is stored.
inline const QString AutoApproveCode = QStringLiteral("autoapprove");

bool IsOn(QSqlDatabase db, const QString &unitid, const QString &key, const QString &code);

} // namespace BusiSwitch
