/*
 * Reads and writes business parameters kept as rows of the local syscfg table, each found by a key
 * and a code. Stored returns the newest matching row and Read returns its text. Save edits that
 * row or inserts a new one, in both cases setting a change flag and updatetime 0. The remaining
 * functions read particular parameters as lists or as flags.
 */
#include "store/busiparams.h"

#include "common/rowid.h"
#include "common/rowkinds.h"
#include "store/dataintf.h"

#include <QDateTime>

namespace BusiParams {

namespace {

const QString Table = QStringLiteral("syscfg");

} // namespace

// Only the first row by descending rowid is taken, so among duplicates the last inserted wins;
// with no row the result stays default-constructed.
TStoredParam Stored(const TDataIntf &data, const QString &key, const QString &code)
{
    // a later row replaces an earlier one
    QSqlQuery query =
        data.Select(QStringLiteral("select id, cfgtext, updatetime from syscfg "
                                   "where cfgkey=? and cfgcode=? order by rowid desc"),
                    {key, code});
    TStoredParam stored;
    if (query.next())
        stored = {query.value(0).toString(), query.value(1).toString(),
                  query.value(2).toLongLong()};
    CheckRowsEnded(query);
    return stored;
}

QString Read(const TDataIntf &data, const QString &key, const QString &code)
{
    return Stored(data, key, code).text;
}

void Save(TDataIntf &data, const QString &key, const QString &code, const QString &text,
          const QString &unitId)
{
    // An existing row keeps its id, unit and creation date, and only the newest duplicate is
    // updated.
    const QString id = Stored(data, key, code).id;
    if (!id.isEmpty()) {
        data.UpdateRow(Table, {{QStringLiteral("id"), id},
                               {QStringLiteral("changeflag"), ChangeFlag::Edited},
                               {QStringLiteral("updatetime"), 0},
                               {QStringLiteral("cfgtext"), text}});
        return;
    }
    // A new row gets a fresh id from NewRowId and the caller's unitId.
    data.InsertRow(Table, {{QStringLiteral("id"), NewRowId()},
                           {QStringLiteral("unitid"), unitId},
                           {QStringLiteral("cfgkey"), key},
                           {QStringLiteral("cfgcode"), code},
                           {QStringLiteral("cfgtext"), text},
                           {QStringLiteral("changeflag"), ChangeFlag::Added},
                           {QStringLiteral("updatetime"), 0},
                           {QStringLiteral("createdate"), QDateTime::currentDateTime()}});
}

QStringList FinanceItems(const TDataIntf &data, const QString &code)
{
    QStringList items;
    // Split on LF with each line trimmed, so "a\r\nb\r\n\r\na" gives "a", "b": blank lines and
    // repeats are dropped, and the first order is kept.
    for (const QString &line : Read(data, FinanceItemKey, code).split(u'\n')) {
        const QString item = line.trimmed(); // the lines end in CR LF
        if (!item.isEmpty() && !items.contains(item))
            items.append(item);
    }
    return items;
}

bool ForbidsNegativeStock(const TDataIntf &data)
{
    // Only the exact text "1" counts as on; "true", " 1" and an empty value all read as off.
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
