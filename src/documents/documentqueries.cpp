#include "documents/documentqueries.h"

#include "service/conditiontext.h"

using namespace Qt::StringLiterals;

QString TDocumentQuery::condition(int kind, const QDate &from, const QDate &to,
                                  const QString &name) const
{
    QString text = kindTerm.isEmpty() ? QString() : kindTerm.arg(kind);
    text += u"%1 between '%2' and '%3'"_s.arg(dateColumn, ConditionDate(from),
                                              ConditionDate(toDateIsNextDay ? to.addDays(1) : to));
    if (!nameColumn.isEmpty() && !name.trimmed().isEmpty())
        text += u" and %1 = %2 "_s.arg(nameColumn, ConditionText(name));
    return text;
}

TDocumentQuery BatchListQuery()
{
    return {.table = u"goodsbatch"_s,
            .kindTerm = u"RepType=%1 and "_s,
            .dateColumn = u"busidate"_s,
            .order = u"batchno"_s,
            .amountField = u"occuramt"_s};
}

TDocumentQuery FinaDetailListQuery()
{
    return {.table = u"finadetail"_s,
            .kindTerm = u"paytype=%1 and "_s,
            .dateColumn = u"busidate"_s,
            .order = u"createdate"_s,
            .amountField = u"occuramt"_s};
}

TDocumentQuery QueryBatchQuery()
{
    return {.table = u"goodsbatch"_s,
            .kindTerm = u"reptype=%1 and "_s,
            .dateColumn = u"busidate"_s,
            .nameColumn = u"custname"_s,
            .amountField = u"occuramt"_s};
}

TDocumentQuery QueryDetailQuery()
{
    return {.table = u"[querydetail]"_s,
            .kindTerm = u"a.RepType=%1 and "_s,
            .dateColumn = u"a.busidate"_s,
            .nameColumn = u"custname"_s,
            .amountField = u"goodsamt"_s};
}

TDocumentQuery QueryFinaDetailQuery()
{
    return {.table = u"finadetail"_s,
            .dateColumn = u"a.createdate"_s,
            .nameColumn = u"b.finaname"_s,
            .order = u"createdate"_s,
            .amountField = u"occuramt"_s,
            .toDateIsNextDay = true};
}

TDocumentQuery GoodsNumChangeQuery()
{
    return {.table = u"[goodsnumchange]"_s,
            .dateColumn = u"a.createdate"_s,
            .nameColumn = u"b.goodsname"_s,
            .order = u"createdate"_s,
            .amountField = u"goodsamt"_s,
            .toDateIsNextDay = true};
}
