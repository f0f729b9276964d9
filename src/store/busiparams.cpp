#include "store/busiparams.h"

#include "common/rowid.h"
#include "common/rowkinds.h"
#include "store/dataintf.h"

#include <QDateTime>

namespace BusiParams {

namespace {

const QString Table = QStringLiteral("syscfg");

// The id of the last row with the key and code, empty when there is none.
QString rowId(const TDataIntf &data, const QString &key, const QString &code)
{
    QSqlQuery query = data.Select(
        QStringLiteral("select id from syscfg where cfgkey=? and cfgcode=? order by rowid desc"),
        {key, code});
    const QString id = query.next() ? query.value(0).toString() : QString();
    CheckRowsEnded(query);
    return id;
}

} // namespace

QString Read(const TDataIntf &data, const QString &key, const QString &code)
{
    QSqlQuery query = data.Select(
        QStringLiteral("select cfgtext from syscfg where cfgkey=? and cfgcode=? order by rowid"),
        {key, code});
    QString text;
    while (query.next())
        text = query.value(0).toString();
    CheckRowsEnded(query);
    return text;
}

void Save(TDataIntf &data, const QString &key, const QString &code, const QString &text,
          const QString &unitId)
{
    const QString id = rowId(data, key, code);
    if (!id.isEmpty()) {
        data.UpdateRow(Table, {{QStringLiteral("id"), id},
                               {QStringLiteral("changeflag"), ChangeFlag::Edited},
                               {QStringLiteral("updatetime"), 0},
                               {QStringLiteral("cfgtext"), text}});
        return;
    }
    data.InsertRow(Table, {{QStringLiteral("id"), NewRowId()},
                           {QStringLiteral("unitid"), unitId},
                           {QStringLiteral("cfgkey"), key},
                           {QStringLiteral("cfgcode"), code},
                           {QStringLiteral("cfgtext"), text},
                           {QStringLiteral("changeflag"), ChangeFlag::Added},
                           {QStringLiteral("updatetime"), 0},
                           {QStringLiteral("createdate"), QDateTime::currentDateTime()}});
}

bool ForbidsNegativeStock(const TDataIntf &data)
{
    return Read(data, StockRuleKey, ForbidNegativeCode) == QStringLiteral("1");
}

bool OperatorsMayApprove(const TDataIntf &data)
{
    return Read(data, BillRuleKey, OperatorApproveCode) == QStringLiteral("1");
}

bool ApprovesOnSave(const TDataIntf &data)
{
    return Read(data, BillRuleKey, AutoApproveCode) == QStringLiteral("1");
}

} // namespace BusiParams
