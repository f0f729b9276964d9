/*
 * Builds the goods, customer and account families, each built only once, from the wire
 * vocabulary's table definitions, and derives the in-memory field list that the list and editor
 * pages share. Each make function fills a TMasterFamily with fixed table and field names, captions
 * and an ordered field list. In that list, kind, size and title come from WireField, while width,
 * input kind and decimals are given here. GoodsFamily, CustFamily and FinaFamily keep them in
 * function statics built on first call, so the references and pointers they hand out stay valid.
 * fieldDefs puts the list columns first, then the other fields hidden, then the bookkeeping fields
 * and, when absent, the stamp field.
 */
#include "masterdata/masterfamily.h"

#include "common/wirefields.h"

#include <algorithm>

namespace {

using I = TInputKind;

// A field as the vocabulary has it (kind, size, caption), with how the pages show it.
TFamilyField field(const TWireTable &table, const QString &name, int width, TInputKind input,
                   int decimals = 3, const QString &editorLabel = {})
{
    // Kind, size and title come from the wire table, and the page-side values come from the
    // arguments; the title is the one label() falls back to.
    const TFieldDef def = WireField(table[name]);
    return {name, def.kind, def.size, def.label, width, input, decimals, editorLabel};
}

QStringList names(const QList<TFamilyField> &fields)
{
    // The names come out in the family's table order, which the customer and account list columns
    // reuse.
    QStringList result;
    for (const TFamilyField &field : fields)
        result << field.name;
    return result;
}

TMasterFamily makeGoods()
{
    const TWireTable &table = WireTableDef(u"goodsinfo");
    // Goods set no balance or opening fields and keep the default "updatetime" stamp, so the
    // import rules and editor skip all opening-balance handling for them.
    TMasterFamily f;
    f.listClass = QStringLiteral("TGoodsListForm");
    f.editClass = QStringLiteral("TGoodsInfoEditForm");
    f.tableName = QStringLiteral("goodsinfo");
    f.defaultOrder = QStringLiteral("goodsno");
    f.cueText = QStringLiteral("模糊查找商品名称、条码、拼音码");
    f.printTitle = QStringLiteral("商品列表");
    f.importColumns = QStringLiteral("goodsno, goodsname, goodsspeci, goodsnum, goodspricein, "
                                     "goodspriceout, goodsunit, goodsmodal, goodsplace, "
                                     "goodstype, goodsbarcode ");
    f.nameField = QStringLiteral("goodsname");
    f.pinyinField = QStringLiteral("goodspy");
    f.numberField = QStringLiteral("goodsno");
    f.zeroFields = {QStringLiteral("goodsnum"), QStringLiteral("goodspricein"),
                    QStringLiteral("goodspriceout")};
    f.comboFields = {QStringLiteral("goodsunit"),  QStringLiteral("goodstype"),
                     QStringLiteral("goodscolor"), QStringLiteral("goodslevel"),
                     QStringLiteral("goodsmodal"), QStringLiteral("goodsmaterial")};
    f.extraRefresh = QStringLiteral("goodsnum");
    f.missingMessage = QStringLiteral("请输入商品名称！");
    f.addCaption = QStringLiteral("增加商品");
    f.editCaption = QStringLiteral("修改商品");
    // "goodsnum" carries its own editor label in place of its title, and the two prices differ in
    // decimals: 3 for the buying price and 4 for the selling price.
    f.fields = {
        field(table, QStringLiteral("goodsno"), 8, I::Line),
        field(table, QStringLiteral("goodsname"), 20, I::Line),
        field(table, QStringLiteral("goodsspeci"), 20, I::Line),
        field(table, QStringLiteral("goodsbarcode"), 10, I::Line),
        field(table, QStringLiteral("goodspy"), 10, I::Line),
        field(table, QStringLiteral("goodsunit"), 10, I::Combo),
        field(table, QStringLiteral("goodscolor"), 10, I::Combo),
        field(table, QStringLiteral("goodstype"), 10, I::Combo),
        field(table, QStringLiteral("goodsmodal"), 10, I::Combo),
        field(table, QStringLiteral("goodsplace"), 10, I::Line),
        field(table, QStringLiteral("goodsmaterial"), 10, I::Combo),
        field(table, QStringLiteral("goodslevel"), 10, I::Combo),
        field(table, QStringLiteral("goodsnote"), 10, I::Memo),
        field(table, QStringLiteral("goodsnum"), 10, I::Number, 3, QStringLiteral("数量")),
        field(table, QStringLiteral("goodspricein"), 10, I::Number, 3),
        field(table, QStringLiteral("goodspriceout"), 10, I::Number, 4),
    };
    // Every goods field appears here in its own list order, so fieldDefs adds no hidden goods
    // fields.
    f.listColumns = {QStringLiteral("goodsno"),       QStringLiteral("goodsname"),
                     QStringLiteral("goodsspeci"),    QStringLiteral("goodsunit"),
                     QStringLiteral("goodsnum"),      QStringLiteral("goodspricein"),
                     QStringLiteral("goodspriceout"), QStringLiteral("goodstype"),
                     QStringLiteral("goodsbarcode"),  QStringLiteral("goodspy"),
                     QStringLiteral("goodscolor"),    QStringLiteral("goodsmodal"),
                     QStringLiteral("goodsplace"),    QStringLiteral("goodsmaterial"),
                     QStringLiteral("goodslevel"),    QStringLiteral("goodsnote")};
    return f;
}

TMasterFamily makeCust()
{
    const TWireTable &table = WireTableDef(u"custinfo");
    TMasterFamily f;
    f.listClass = QStringLiteral("TCustListForm");
    f.editClass = QStringLiteral("TCustInfoEditForm");
    f.tableName = QStringLiteral("custinfo");
    f.defaultOrder = QStringLiteral("custno");
    f.cueText = QStringLiteral("模糊查找客户号、名称、拼音码");
    f.printTitle = QStringLiteral("客户列表");
    // the list's 余额 column is read as the opening balance
    f.importColumns =
        QStringLiteral("custno, custname, custtel, custaddr, custlink, custmobile, openbal");
    f.nameField = QStringLiteral("custname");
    f.pinyinField = QStringLiteral("custpy");
    f.numberField = QStringLiteral("custno");
    f.balanceField = QStringLiteral("custbal");
    f.stampField = QStringLiteral("savetime");
    // The opening balance and its day are editor fields only; they are taken out of the list
    // columns below and so end up hidden in fieldDefs.
    f.openingField = QStringLiteral("openbal");
    f.openingDateField = QStringLiteral("opendate");
    f.comboFields = {QStringLiteral("custtype")};
    f.missingMessage = QStringLiteral("请输入客户名称！");
    f.addCaption = QStringLiteral("增加客户");
    f.editCaption = QStringLiteral("修改客户");
    f.fields = {
        field(table, QStringLiteral("custno"), 8, I::Line),
        field(table, QStringLiteral("custname"), 30, I::Line),
        field(table, QStringLiteral("custtel"), 20, I::Line),
        field(table, QStringLiteral("custaddr"), 30, I::Line),
        field(table, QStringLiteral("custpy"), 20, I::Line),
        field(table, QStringLiteral("custtype"), 20, I::Combo),
        field(table, QStringLiteral("custemail"), 20, I::Line),
        field(table, QStringLiteral("custqq"), 20, I::Line),
        field(table, QStringLiteral("custlink"), 20, I::Line),
        field(table, QStringLiteral("custmobile"), 20, I::Line),
        field(table, QStringLiteral("custbal"), 20, I::Line),
        field(table, QStringLiteral("openbal"), 12, I::Number, 2),
        field(table, QStringLiteral("opendate"), 12, I::Date),
        field(table, QStringLiteral("custnote"), 20, I::Memo),
    };
    // Removing the two opening fields leaves the list columns in table order; removeOne drops the
    // first match, and each name occurs once.
    f.listColumns = names(f.fields);
    f.listColumns.removeOne(QStringLiteral("openbal"));
    f.listColumns.removeOne(QStringLiteral("opendate"));
    return f;
}

TMasterFamily makeFina()
{
    const TWireTable &table = WireTableDef(u"finainfo");
    TMasterFamily f;
    f.listClass = QStringLiteral("TFinaListForm");
    f.editClass = QStringLiteral("TFinaInfoEditForm");
    f.tableName = QStringLiteral("finainfo");
    f.defaultOrder = QStringLiteral("finano");
    f.cueText = QStringLiteral("模糊查找账户号、名称、拼音码");
    f.printTitle = QStringLiteral("财务账户列表");
    // Accounts import only their number and name.
    f.importColumns = QStringLiteral("finano, finaname");
    f.nameField = QStringLiteral("finaname");
    f.pinyinField = QStringLiteral("finapy");
    f.numberField = QStringLiteral("finano");
    f.balanceField = QStringLiteral("finabal");
    f.stampField = QStringLiteral("savetime");
    f.openingField = QStringLiteral("openbal");
    f.openingDateField = QStringLiteral("opendate");
    f.comboFields = {QStringLiteral("finatype")};
    f.missingMessage = QStringLiteral("请输入财务账户名称！");
    f.addCaption = QStringLiteral("增加账户");
    f.editCaption = QStringLiteral("修改账户");
    f.fields = {
        field(table, QStringLiteral("finano"), 8, I::Line),
        field(table, QStringLiteral("finaname"), 30, I::Line),
        field(table, QStringLiteral("finapy"), 20, I::Line),
        field(table, QStringLiteral("finatype"), 20, I::Combo),
        field(table, QStringLiteral("finabal"), 20, I::Line),
        field(table, QStringLiteral("openbal"), 12, I::Number, 2),
        field(table, QStringLiteral("opendate"), 12, I::Date),
        field(table, QStringLiteral("finanote"), 20, I::Memo),
    };
    f.listColumns = names(f.fields);
    f.listColumns.removeOne(QStringLiteral("openbal"));
    f.listColumns.removeOne(QStringLiteral("opendate"));
    return f;
}

} // namespace

QList<TFieldDef> TMasterFamily::fieldDefs() const
{
    QList<TFieldDef> defs;
    // For customers this gives the 12 list columns visible, then "openbal" and "opendate" hidden,
    // then the bookkeeping fields, then "savetime" if still absent. Each list column must name a
    // family field, since the result of field() is dereferenced unchecked.
    for (const QString &column : listColumns) {
        const TFamilyField *def = field(column);
        defs.append({.name = def->name, .kind = def->kind, .size = def->size, .label = def->title});
    }
    // Membership here is a case-sensitive match on the name, unlike field(), which ignores case.
    for (const TFamilyField &def : fields)
        if (!listColumns.contains(def.name))
            defs.append({.name = def.name,
                         .kind = def.kind,
                         .size = def.size,
                         .label = def.title,
                         .visible = false});
    // the row conventions every row carries
    defs.append(WireBookkeepingFields(tableName));
    // the stamp an editor's save is held to
    if (!field(stampField) && !std::any_of(defs.cbegin(), defs.cend(), [&](const TFieldDef &f) {
            return f.name.compare(stampField, Qt::CaseInsensitive) == 0;
        })) {
        TFieldDef stamp = WireField(WireTableDef(tableName)[stampField]);
        stamp.visible = false;
        defs.append(stamp);
    }
    return defs;
}

const TFamilyField *TMasterFamily::field(QStringView name) const
{
    // This is a linear search that ignores case and returns the first match, as a pointer into
    // fields, or null when nothing matches.
    for (const TFamilyField &def : fields)
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

const TMasterFamily &GoodsFamily()
{
    // The family is built on the first call only, as a function-local static, and every later call
    // returns the same object.
    static const TMasterFamily family = makeGoods();
    return family;
}

const TMasterFamily &CustFamily()
{
    static const TMasterFamily family = makeCust();
    return family;
}

const TMasterFamily &FinaFamily()
{
    static const TMasterFamily family = makeFina();
    return family;
}

QList<const TMasterFamily *> MasterFamilies()
{
    // Goods come first, then customers, then accounts, each as a pointer to its static family.
    return {&GoodsFamily(), &CustFamily(), &FinaFamily()};
}
