// Numbering and lookups over the local tables.
#include "common/conversions.h"
#include "common/rowkinds.h"
#include "store/choicelistmodel.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

using namespace Qt::StringLiterals;

namespace {

struct TNumberKind
{
    QString column;
    QString table;
};

TNumberKind numberKind(const QString &kind)
{
    static const QList<TNumberKind> kinds{
        {QStringLiteral("goodsno"), QStringLiteral("goodsinfo")},
        {QStringLiteral("custno"), QStringLiteral("custinfo")},
        {QStringLiteral("finano"), QStringLiteral("finainfo")},
    };
    for (const TNumberKind &known : kinds) {
        if (known.column.compare(kind, Qt::CaseInsensitive) == 0)
            return known;
    }
    throw TStoreError(QStringLiteral("未知的编号类别[%1]！").arg(kind));
}

} // namespace

QString TDataIntf::NextNumber(const QString &kind) const
{
    const TNumberKind number = numberKind(kind);
    const QString column = CheckedColumn(number.table, number.column);
    // The greatest code made only of digits, read as a number: longest first once the
    // leading zeros are gone, then the greatest text. Every row counts, tombstones too.
    // The expressions are those of the schema's partial index <table>_<column>_number.
    QSqlQuery query =
        Select(QStringLiteral("select ltrim(%1,'0') from %2 "
                              "where %1<>'' and %1 not glob '*[^0-9]*' "
                              "order by length(ltrim(%1,'0')) desc, ltrim(%1,'0') desc "
                              "limit 1")
                   .arg(column, number.table));
    const QString greatest = query.next() ? query.value(0).toString() : QString();
    CheckRowsEnded(query);
    const QString next = IncrementDigits(greatest.isEmpty() ? QStringLiteral("0") : greatest);
    return next.size() >= 6 ? next : QString(6 - next.size(), u'0') + next;
}

QStringList TDataIntf::DistinctValues(const QString &table, const QString &column,
                                      const QString &condition, const QVariantList &values) const
{
    const QString checked = CheckedColumn(table, column);
    const QString where = condition.trimmed().isEmpty() ? QStringLiteral("1=1") : condition;
    QSqlQuery query = Select((u"select %1 from %2 where "_s + NotDeletedSql() +
                              u" and %1<>'' and (%3) group by %1 order by %1 limit 30"_s)
                                 .arg(checked, table, where),
                             values);
    QStringList found;
    while (query.next())
        found.append(query.value(0).toString());
    CheckRowsEnded(query);
    return found;
}

void TDataIntf::FillComboItems(TChoiceListModel &items, const QString &table,
                               const QString &displayColumn, const QString &valueColumn) const
{
    items.clear();
    const QString display = CheckedColumn(table, displayColumn);
    const QString value = CheckedColumn(table, valueColumn);
    QSqlQuery query = Select((u"select %1, %2 from %3 where "_s + NotDeletedSql() +
                              u" and %2<>'' group by %2 order by %2 limit 30"_s)
                                 .arg(value, display, table));
    QList<TChoiceListModel::TItem> found;
    while (query.next())
        found.append({query.value(1).toString(), query.value(0).toString()});
    CheckRowsEnded(query);
    items.setItems(std::move(found));
}

QSqlQuery TDataIntf::FindGoodsQuery(const QString &text) const
{
    // a deleted goods row waits only for its upload: a scan never brings it back onto a bill
    return Select(u"select * from goodsinfo where "_s + NotDeletedSql() +
                      u" and (goodsno=? or goodspy=? or goodsbarcode=?)"_s,
                  {text, text.toUpper(), text});
}

namespace {

// A pick-list shows the first screenful at once and reads the rest as it scrolls, so the
// select must be able to hand over its first rows without finding every match first.
// Rows of a table beginning with a typed prefix are found two ways: through the prefix
// indexes of the matched columns (fast when few rows match, but every match is collected
// and sorted before the first row comes), or by walking the number index in order and
// testing each row (the first rows come at once when many rows match, but a rare prefix
// walks the whole table). A bounded count through the prefix indexes chooses the way.
constexpr int CommonPrefixRows = 2000;

struct TPickSource
{
    QString table;
    QString orderColumn;
    QString orderIndex;
    QStringList matchColumns;
};

QSqlQuery PrefixPickQuery(const TDataIntf &data, const TPickSource &source, const QString &filter)
{
    const QString base = (u"select * from %1 where "_s + NotDeletedSql() + u' ').arg(source.table);
    const QString order = QStringLiteral(" order by %1").arg(source.orderColumn);
    if (filter.isEmpty())
        return data.Select(base + order);
    QStringList terms;
    QVariantList values;
    const QString prefix = EscapeLike(filter) + u'%';
    for (const QString &column : source.matchColumns) {
        terms << QStringLiteral("%1 like ? escape '\\'").arg(column);
        values << prefix;
    }
    const QString condition = QStringLiteral("and (%1)").arg(terms.join(QStringLiteral(" or ")));
    QSqlQuery probe = data.Select(
        // on the indexes alone: deleted rows count too, which is good enough for a choice
        QStringLiteral("select count(*) from (select 1 from %1 where 1=1 %2 limit %3)")
            .arg(source.table, condition)
            .arg(CommonPrefixRows),
        values);
    const bool common = probe.next() && probe.value(0).toInt() >= CommonPrefixRows;
    CheckRowsEnded(probe);
    if (!common)
        return data.Select(base + condition + order, values);
    return data.Select((u"select * from %1 indexed by %2 where "_s + NotDeletedSql() + u' ')
                               .arg(source.table, source.orderIndex) +
                           condition + order,
                       values);
}

} // namespace

QSqlQuery TDataIntf::GoodsPickQuery(const QString &filter) const
{
    static const TPickSource goods{
        QStringLiteral("goodsinfo"),
        QStringLiteral("goodsno"),
        QStringLiteral("goodsinfo_goodsno"),
        {QStringLiteral("goodsno"), QStringLiteral("goodsname"), QStringLiteral("goodspy")}};
    return PrefixPickQuery(*this, goods, filter);
}

QSqlQuery TDataIntf::CustPickQuery(const QString &filter) const
{
    static const TPickSource customers{QStringLiteral("custinfo"),
                                       QStringLiteral("custno"),
                                       QStringLiteral("custinfo_custno"),
                                       {QStringLiteral("custname"), QStringLiteral("custpy")}};
    return PrefixPickQuery(*this, customers, filter);
}
