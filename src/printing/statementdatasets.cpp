/*
 * Describes the two datasets the statement template is filled from: each holds a name, a source
 * table, pairs of field name and alias, and a last member that is "id" for the rows and empty for
 * the header. The same private builder serves both printing and the alias list for template
 * authors. Printing passes real tables, and the alias list passes null pointers.
 * SetStatementHeaderFields defines the header table's fields that the "表" dataset's aliases refer
 * to.
 */
#include "printing/statementdatasets.h"

#include "common/memtable.h"

using namespace Qt::StringLiterals;

namespace {

// The only place names and aliases are written, so the printed datasets and the alias list cannot
// disagree; the tables are only pointed at here, never read.
QList<TReportDataset> statementDatasets(const TMemTable *header, const TMemTable *rows)
{
    namespace H = StatementHeader;
    TReportDataset head{u"表"_s,
                        header,
                        {{H::CustNo, u"客户号"_s},
                         {H::CustName, u"客户名称"_s},
                         {H::FromDate, u"开始日期"_s},
                         {H::ToDate, u"结束日期"_s},
                         {H::Side, u"方向"_s},
                         {H::Opening, u"期初余额"_s},
                         {H::Closing, u"期末余额"_s},
                         {H::PrintDate, u"打印日期"_s}},
                        {}};
    TReportDataset lines{u"明细"_s,
                         rows,
                         {{u"busidate"_s, u"日期"_s},
                          {u"kindname"_s, u"类型"_s},
                          {u"batchno"_s, u"单号"_s},
                          {u"note"_s, u"摘要"_s},
                          {u"amount"_s, u"金额"_s},
                          {u"balance"_s, u"余额"_s}},
                         {u"id"_s}};
    return {head, lines};
}

} // namespace

QString StatementTemplateKey()
{
    return u"dzd"_s;
}

void SetStatementHeaderFields(TMemTable &header)
{
    namespace H = StatementHeader;
    QList<TFieldDef> fields;
    // Field order follows the two loops, not the alias list: the six text fields come first, then
    // Opening and Closing as Currency after PrintDate.
    for (const QString &name :
         {H::CustNo, H::CustName, H::FromDate, H::ToDate, H::Side, H::PrintDate})
        fields.append({.name = name, .kind = TFieldKind::Text});
    for (const QString &name : {H::Opening, H::Closing})
        fields.append({.name = name, .kind = TFieldKind::Currency});
    header.setFieldDefs(fields);
}

QList<TReportDataset> StatementDatasets(const TMemTable &header, const TMemTable &rows)
{
    return statementDatasets(&header, &rows);
}

QList<QPair<QString, QStringList>> StatementDatasetAliases()
{
    QList<QPair<QString, QStringList>> result;
    // Null tables are enough here because only each dataset's name and alias texts are read.
    for (const TReportDataset &dataset : statementDatasets(nullptr, nullptr)) {
        QStringList aliases;
        for (const auto &pair : dataset.aliases)
            aliases.append(pair.second);
        result.append({dataset.name, aliases});
    }
    return result;
}
