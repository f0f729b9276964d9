#include "store/rowbyid.h"

#include "store/dataintf.h"

void OpenRowById(const TDataIntf &data, TMemTable &rows, const QString &table, const QString &id)
{
    data.TableColumns(table); // throws for a table that is not ours
    data.OpenQuery(rows, QStringLiteral("select * from %1 where id=?").arg(table), {id});
}
