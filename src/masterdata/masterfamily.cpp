#include "masterdata/masterfamily.h"

namespace {

using K = TFieldKind;
using I = TInputKind;

QStringList names(const QList<TFamilyField> &fields)
{
    QStringList result;
    for (const TFamilyField &field : fields)
        result << field.name;
    return result;
}

TMasterFamily makeGoods()
{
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
    f.fields = {
        {QStringLiteral("goodsno"), K::Text, 20, QStringLiteral("编号"), 8, I::Line},
        {QStringLiteral("goodsname"), K::Text, 50, QStringLiteral("品名"), 20, I::Line},
        {QStringLiteral("goodsspeci"), K::Text, 50, QStringLiteral("规格"), 20, I::Line},
        {QStringLiteral("goodsbarcode"), K::Text, 50, QStringLiteral("条码"), 10, I::Line},
        {QStringLiteral("goodspy"), K::Text, 50, QStringLiteral("拼音码"), 10, I::Line},
        {QStringLiteral("goodsunit"), K::Text, 50, QStringLiteral("单位"), 10, I::Combo},
        {QStringLiteral("goodscolor"), K::Text, 50, QStringLiteral("颜色"), 10, I::Combo},
        {QStringLiteral("goodstype"), K::Text, 50, QStringLiteral("分类"), 10, I::Combo},
        {QStringLiteral("goodsmodal"), K::Text, 50, QStringLiteral("型号"), 10, I::Combo},
        {QStringLiteral("goodsplace"), K::Text, 50, QStringLiteral("产地"), 10, I::Line},
        {QStringLiteral("goodsmaterial"), K::Text, 50, QStringLiteral("材质"), 10, I::Combo},
        {QStringLiteral("goodslevel"), K::Text, 50, QStringLiteral("级别"), 10, I::Combo},
        {QStringLiteral("goodsnote"), K::Memo, 0, QStringLiteral("备注"), 10, I::Memo},
        {QStringLiteral("goodsnum"), K::Float, 0, QStringLiteral("库存"), 10, I::Number, 3,
         QStringLiteral("数量")},
        {QStringLiteral("goodspricein"), K::Float, 0, QStringLiteral("进价"), 10, I::Number, 3},
        {QStringLiteral("goodspriceout"), K::Float, 0, QStringLiteral("售价"), 10, I::Number, 4},
    };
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
    TMasterFamily f;
    f.listClass = QStringLiteral("TCustListForm");
    f.editClass = QStringLiteral("TCustInfoEditForm");
    f.tableName = QStringLiteral("custinfo");
    f.defaultOrder = QStringLiteral("custno");
    f.cueText = QStringLiteral("模糊查找客户号、名称、拼音码");
    f.printTitle = QStringLiteral("客户列表");
    f.importColumns = QStringLiteral("custno, custname, custtel, custaddr, custlink, custmobile");
    f.nameField = QStringLiteral("custname");
    f.pinyinField = QStringLiteral("custpy");
    f.numberField = QStringLiteral("custno");
    f.balanceField = QStringLiteral("custbal");
    f.comboFields = {QStringLiteral("custtype")};
    f.missingMessage = QStringLiteral("请输入客户名称！");
    f.addCaption = QStringLiteral("增加客户");
    f.editCaption = QStringLiteral("修改客户");
    f.fields = {
        {QStringLiteral("custno"), K::Text, 20, QStringLiteral("编号"), 8, I::Line},
        {QStringLiteral("custname"), K::Text, 100, QStringLiteral("名称"), 30, I::Line},
        {QStringLiteral("custtel"), K::Text, 100, QStringLiteral("电话"), 20, I::Line},
        {QStringLiteral("custaddr"), K::Text, 150, QStringLiteral("地址"), 30, I::Line},
        {QStringLiteral("custpy"), K::Text, 50, QStringLiteral("拼音码"), 20, I::Line},
        {QStringLiteral("custtype"), K::Text, 50, QStringLiteral("分类"), 20, I::Combo},
        {QStringLiteral("custemail"), K::Text, 50, QStringLiteral("邮件"), 20, I::Line},
        {QStringLiteral("custqq"), K::Text, 50, QStringLiteral("QQ"), 20, I::Line},
        {QStringLiteral("custlink"), K::Text, 50, QStringLiteral("联系人"), 20, I::Line},
        {QStringLiteral("custmobile"), K::Text, 50, QStringLiteral("手机"), 20, I::Line},
        {QStringLiteral("custbal"), K::Text, 50, QStringLiteral("余额"), 20, I::Line},
        {QStringLiteral("custnote"), K::Memo, 0, QStringLiteral("备注"), 20, I::Memo},
    };
    f.listColumns = names(f.fields);
    return f;
}

TMasterFamily makeFina()
{
    TMasterFamily f;
    f.listClass = QStringLiteral("TFinaListForm");
    f.editClass = QStringLiteral("TFinaInfoEditForm");
    f.tableName = QStringLiteral("finainfo");
    f.defaultOrder = QStringLiteral("finano");
    f.cueText = QStringLiteral("模糊查找账户号、名称、拼音码");
    f.printTitle = QStringLiteral("财务账户列表");
    f.importColumns = QStringLiteral("finano, finaname");
    f.nameField = QStringLiteral("finaname");
    f.pinyinField = QStringLiteral("finapy");
    f.numberField = QStringLiteral("finano");
    f.balanceField = QStringLiteral("finabal");
    f.comboFields = {QStringLiteral("finatype")};
    f.missingMessage = QStringLiteral("请输入财务账户名称！");
    f.addCaption = QStringLiteral("增加账户");
    f.editCaption = QStringLiteral("修改账户");
    f.fields = {
        {QStringLiteral("finano"), K::Text, 20, QStringLiteral("编号"), 8, I::Line},
        {QStringLiteral("finaname"), K::Text, 100, QStringLiteral("名称"), 30, I::Line},
        {QStringLiteral("finapy"), K::Text, 50, QStringLiteral("拼音码"), 20, I::Line},
        {QStringLiteral("finatype"), K::Text, 50, QStringLiteral("分类"), 20, I::Combo},
        {QStringLiteral("finabal"), K::Text, 50, QStringLiteral("余额"), 20, I::Line},
        {QStringLiteral("finanote"), K::Memo, 0, QStringLiteral("备注"), 20, I::Memo},
    };
    f.listColumns = names(f.fields);
    return f;
}

} // namespace

QList<TFieldDef> TMasterFamily::fieldDefs() const
{
    QList<TFieldDef> defs;
    for (const QString &column : listColumns) {
        const TFamilyField *def = field(column);
        defs.append({.name = def->name, .kind = def->kind, .size = def->size, .label = def->title});
    }
    for (const TFamilyField &def : fields)
        if (!listColumns.contains(def.name))
            defs.append({.name = def.name,
                         .kind = def.kind,
                         .size = def.size,
                         .label = def.title,
                         .visible = false});
    // the row conventions every row carries
    defs.append({.name = QStringLiteral("createdate"), .kind = K::DateTime, .visible = false});
    defs.append({.name = QStringLiteral("changeflag"), .kind = K::SmallInt, .visible = false});
    defs.append({.name = QStringLiteral("updatetime"), .kind = K::LargeInt, .visible = false});
    defs.append({.name = QStringLiteral("id"), .kind = K::Text, .size = 36, .visible = false});
    defs.append({.name = QStringLiteral("unitid"), .kind = K::Text, .size = 36, .visible = false});
    return defs;
}

const TFamilyField *TMasterFamily::field(QStringView name) const
{
    for (const TFamilyField &def : fields)
        if (def.name.compare(name, Qt::CaseInsensitive) == 0)
            return &def;
    return nullptr;
}

const TMasterFamily &GoodsFamily()
{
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
    return {&GoodsFamily(), &CustFamily(), &FinaFamily()};
}
