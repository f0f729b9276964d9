/*
 * Builds what bill templates are given: the header and line tables wrapped as named datasets with
 * field-to-alias pairs, the bill functions, and the lists the designer offers. The same dataset
 * definitions serve printing, with real tables, and the designer, with null tables read only for
 * names and aliases. It also derives a bill kind's template key and title, and stamps a voided
 * mark on a prepared report.
 */
#include "printing/billdatasets.h"

#include "common/capitals.h"
#include "common/memtable.h"
#include "common/rowkinds.h"
#include "printing/reportengine.h"
#include "printing/reportexpr.h"
#include "printing/reportformat.h"

QString BillTemplateKey(int billKind)
{
    // Kind 2 gives "sj2"; any integer is accepted without checking that the kind exists.
    return QStringLiteral("sj") + QString::number(billKind);
}

QString BillTitle(int billKind)
{
    const TBillKindInfo *info = BillKindInfo(billKind);
    // An unknown kind falls back to the sale bill's title.
    return (info ? info : BillKindInfo(SaleBill))->title;
}

bool IsVoidedBill(const TMemTable &header)
{
    // A header with no rows or no billstate field counts as not voided rather than failing.
    return !header.isEmpty() && header.fieldIndex(u"billstate") >= 0 &&
           header.value(u"billstate").toInt() == BillVoided;
}

void MarkVoided(TPreparedReport &report)
{
    for (TReportPage &page : report.pages) {
        TDrawItem mark;
        mark.kind = TDrawItem::Kind::Text;
        // The item covers the whole page and is centred in it, so the mark sits in the middle of
        // each page whatever its size.
        mark.rect = QRectF(QPointF(0, 0), page.size);
        mark.text = BillStateName(BillVoided);
        mark.font.pointSize = 60;
        mark.font.bold = true;
        mark.font.color = QColor(0xD0, 0x00, 0x00, 0xA0); // the bill stays readable beneath
        mark.flags = Qt::AlignCenter;
        mark.object = QStringLiteral("voidmark");
        page.items.append(mark);
    }
}

namespace {

// Turns the field and alias literals into QString pairs in their given order, which is the order
// the designer lists the aliases.
QList<QPair<QString, QString>>
pairs(std::initializer_list<std::pair<const char16_t *, const char16_t *>> list)
{
    QList<QPair<QString, QString>> result;
    for (const auto &[field, alias] : list)
        result.append({QString::fromUtf16(field), QString::fromUtf16(alias)});
    return result;
}

double firstNumber(const QVariantList &args)
{
    // No argument, or one ReportNumber cannot read as a number, counts as 0, so the functions then
    // convert 0.
    return args.isEmpty() ? 0.0 : ReportNumber(args.first()).value_or(0.0);
}

QList<TReportDataset> billDatasets(const TMemTable *header, const TMemTable *lines)
{
    // The header's dataset also passes seven field names in its last member; the lines' dataset
    // passes none.
    TReportDataset bill{QStringLiteral("表"),
                        header,
                        pairs({{u"createdate", u"开单日期"},
                               {u"batchno", u"单号"},
                               {u"custno", u"客户号"},
                               {u"custname", u"客户名称"},
                               {u"custtel", u"电话"},
                               {u"custaddr", u"地址"},
                               {u"custlink", u"联系人"},
                               {u"custmobile", u"手机"},
                               {u"username", u"操作员"},
                               {u"finaname", u"财务"},
                               {u"cashname", u"出纳"},
                               {u"dutyname", u"负责人"},
                               {u"paytype", u"付款方式"},
                               {u"busidate", u"日期"},
                               {u"occuramt", u"金额"},
                               {u"batchdesc", u"描述"},
                               {u"note", u"备注"},
                               {u"occuramttext", u"金额大写"}}),
                        {QStringLiteral("changeflag"), QStringLiteral("updatetime"),
                         QStringLiteral("id"), QStringLiteral("unitid"), QStringLiteral("reptype"),
                         QStringLiteral("custid"), QStringLiteral("userid")}};
    TReportDataset goods{
        QStringLiteral("商品"),
        lines,
        pairs({{u"goodsno", u"编号"},      {u"goodsname", u"品名"},     {u"goodsspeci", u"规格"},
               {u"goodsbarcode", u"条码"}, {u"goodsunit", u"单位"},     {u"goodscolor", u"颜色"},
               {u"goodsmodal", u"型号"},   {u"goodsplace", u"产地"},    {u"goodsmaterial", u"材质"},
               {u"goodslevel", u"级别"},   {u"goodslen", u"长"},        {u"goodswidth", u"宽"},
               {u"goodsarea", u"面积"},    {u"goodsheight", u"高"},     {u"goodsvolume", u"体积"},
               {u"goodsweight", u"重量"},  {u"goodsdiscount", u"折扣"}, {u"goodsnote", u"备注"},
               {u"goodsnumdir", u"符号"},  {u"goodsnum", u"数量"},      {u"goodsprice", u"价格"},
               {u"goodsamt", u"金额"}}),
        {}};
    return {bill, goods};
}

} // namespace

QList<TReportDataset> BillDatasets(const TMemTable &header, const TMemTable &lines)
{
    return billDatasets(&header, &lines);
}

QList<QPair<QString, QStringList>> BillDatasetAliases()
{
    QList<QPair<QString, QStringList>> result;
    // The tables are null here because only names and aliases are read, so the designer sees the
    // same lists printing uses.
    for (const TReportDataset &dataset : billDatasets(nullptr, nullptr)) {
        QStringList aliases;
        for (const auto &pair : dataset.aliases)
            aliases.append(pair.second);
        result.append({dataset.name, aliases});
    }
    return result;
}

TReportFunctions BillReportFunctions()
{
    TReportFunctions functions;
    functions.add(
        {QStringLiteral("szzf"), QStringLiteral("function szzf(num: Double): String;"),
         QStringLiteral("自定义函数"), QStringLiteral("转大写金额的函数"),
         [](const QVariantList &args) { return QVariant(AmountToCapitals(firstNumber(args))); }});
    functions.add({QStringLiteral("szzf2"), QStringLiteral("function szzf2(num: Double): String;"),
                   QStringLiteral("自定义函数"), QStringLiteral("转套打大写的函数"),
                   [](const QVariantList &args) {
                       return QVariant(AmountToCapitalDigits(firstNumber(args)));
                   }});
    return functions;
}

QStringList BillDesignerFunctions()
{
    QStringList functions = BuiltinReportFunctions();
    const TReportFunctions bill = BillReportFunctions();
    // Each bill function is offered as its name with "(x)", giving "szzf(x)" and "szzf2(x)" after
    // the built-ins.
    for (const TReportFunctions::Entry &entry : bill.entries())
        functions.append(entry.name + QStringLiteral("(x)"));
    return functions;
}
