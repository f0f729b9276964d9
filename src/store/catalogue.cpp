/*
 * Builds a fixed description of the unit's tables (their ordered columns and the caption each
 * column is shown with) and answers lookups by table and column name without regard to case.
 * makeCatalogue fills the hash once; catalogue() keeps it in a function-local static, so the first
 * lookup builds it and every later one shares it. CatalogueColumns lowers the table name before
 * the lookup, which is why every key inserted is lower case. BookkeepingColumns and LocalTables
 * return fixed lists that do not consult the hash.
 */
#include "store/catalogue.h"

#include <QHash>

namespace {

using TColumns = QList<TCatalogueColumn>;

QHash<QString, TColumns> makeCatalogue()
{
    // Builds one column from UTF-16 literals; the label defaults to empty, meaning no caption of
    // its own, as for goodsnumtime and every syscfg column.
    auto c = [](const char16_t *name, const char16_t *label = u"") {
        return TCatalogueColumn{QString::fromUtf16(name), QString::fromUtf16(label)};
    };
    QHash<QString, TColumns> tables;
    tables.insert(QStringLiteral("goodsinfo"),
                  {c(u"goodsno", u"编号"), c(u"goodsname", u"品名"), c(u"goodsspeci", u"规格"),
                   c(u"goodsbarcode", u"条码"), c(u"goodspy", u"拼音码"), c(u"goodsunit", u"单位"),
                   c(u"goodscolor", u"颜色"), c(u"goodstype", u"分类"), c(u"goodsmodal", u"型号"),
                   c(u"goodsplace", u"产地"), c(u"goodsmaterial", u"材质"),
                   c(u"goodslevel", u"级别"), c(u"goodsnote", u"备注"), c(u"goodsnum", u"库存"),
                   c(u"goodspricein", u"进价"), c(u"goodspriceout", u"售价"), c(u"goodsnumtime")});
    tables.insert(QStringLiteral("custinfo"),
                  {c(u"custno", u"编号"), c(u"custname", u"名称"), c(u"custtel", u"电话"),
                   c(u"custaddr", u"地址"), c(u"custpy", u"拼音码"), c(u"custtype", u"分类"),
                   c(u"custemail", u"邮件"), c(u"custqq", u"QQ"), c(u"custlink", u"联系人"),
                   c(u"custmobile", u"手机"), c(u"custbal", u"余额"), c(u"custnote", u"备注")});
    tables.insert(QStringLiteral("finainfo"),
                  {c(u"finano", u"编号"), c(u"finaname", u"名称"), c(u"finapy", u"拼音码"),
                   c(u"finatype", u"分类"), c(u"finabal", u"余额"), c(u"finanote", u"备注")});
    tables.insert(QStringLiteral("syscfg"), {c(u"cfgkey"), c(u"cfgcode"), c(u"cfgtext")});
    tables.insert(QStringLiteral("imageinfo"), {c(u"keyname"), c(u"imagename")});
    tables.insert(QStringLiteral("goodsdetail"),
                  {c(u"batchid"),     c(u"goodsid"),      c(u"goodsno"),       c(u"goodsname"),
                   c(u"goodsspeci"),  c(u"goodsbarcode"), c(u"goodsunit"),     c(u"goodscolor"),
                   c(u"goodsmodal"),  c(u"goodsplace"),   c(u"goodsmaterial"), c(u"goodslevel"),
                   c(u"goodsnote"),   c(u"goodslen"),     c(u"goodswidth"),    c(u"goodsarea"),
                   c(u"goodsheight"), c(u"goodsvolume"),  c(u"goodsweight"),   c(u"goodsdiscount"),
                   c(u"goodsnumdir"), c(u"goodsnum"),     c(u"goodsprice"),    c(u"goodsamt"),
                   c(u"recno")});
    // userinfo is described here for its captions but is not one of the tables LocalTables names.
    tables.insert(QStringLiteral("userinfo"),
                  {c(u"username", u"登录名"), c(u"userpwd", u"密码"), c(u"userright", u"权限"),
                   c(u"realname", u"真实姓名"), c(u"telephone", u"电话"), c(u"address", u"地址")});
    return tables;
}

const QHash<QString, TColumns> &catalogue()
{
    // Initialised on the first call only; the language makes that first initialisation happen once
    // even if two threads arrive together.
    static const QHash<QString, TColumns> tables = makeCatalogue();
    return tables;
}

} // namespace

QStringList BookkeepingColumns()
{
    return {QStringLiteral("id"), QStringLiteral("unitid"), QStringLiteral("changeflag"),
            QStringLiteral("updatetime"), QStringLiteral("createdate")};
}

QStringList LocalTables()
{
    return {QStringLiteral("goodsinfo"), QStringLiteral("custinfo"),
            QStringLiteral("finainfo"),  QStringLiteral("syscfg"),
            QStringLiteral("imageinfo"), QStringLiteral("goodsdetail")};
}

QList<TCatalogueColumn> CatalogueColumns(const QString &table)
{
    // Lower-casing lets "GoodsInfo" find goodsinfo; an unknown table yields value()'s default, an
    // empty list.
    return catalogue().value(table.toLower());
}

QString ColumnLabel(const QString &table, const QString &column)
{
    // The first column whose name matches without regard to case wins; an unknown table or column
    // returns empty, the same as a column that has no caption.
    for (const TCatalogueColumn &known : CatalogueColumns(table)) {
        if (known.name.compare(column, Qt::CaseInsensitive) == 0)
            return known.label;
    }
    return {};
}
