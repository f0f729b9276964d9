#include "documents/billfields.h"

using namespace Qt::StringLiterals;

namespace {

TFieldDef hidden(const QString &name, TFieldKind kind, int size = 0)
{
    return {.name = name, .kind = kind, .size = size, .visible = false};
}

TFieldDef text(const QString &name, int size)
{
    return {.name = name, .kind = TFieldKind::Text, .size = size};
}

TFieldDef field(const QString &name, TFieldKind kind)
{
    return {.name = name, .kind = kind};
}

// createdate, changeflag, updatetime, id, unitid: every row's bookkeeping.
QList<TFieldDef> bookkeeping()
{
    return {hidden(u"createdate"_s, TFieldKind::DateTime),
            hidden(u"changeflag"_s, TFieldKind::SmallInt),
            hidden(u"updatetime"_s, TFieldKind::Integer), hidden(u"id"_s, TFieldKind::Text, 36),
            hidden(u"unitid"_s, TFieldKind::Text, 36)};
}

} // namespace

QList<TFieldDef> BillHeaderFields()
{
    QList<TFieldDef> f = bookkeeping();
    f << field(u"reptype"_s, TFieldKind::Integer) << text(u"batchno"_s, 50) << text(u"custid"_s, 36)
      << text(u"custno"_s, 20) << text(u"custname"_s, 50) << text(u"custtel"_s, 50)
      << text(u"custlink"_s, 50) << text(u"custmobile"_s, 50) << text(u"custaddr"_s, 150)
      << text(u"userid"_s, 36) << text(u"username"_s, 36) << text(u"finaname"_s, 36)
      << text(u"cashname"_s, 36) << text(u"dutyname"_s, 36) << text(u"paytype"_s, 36)
      << field(u"busidate"_s, TFieldKind::DateTime) << field(u"occuramt"_s, TFieldKind::Currency)
      << text(u"batchdesc"_s, 150) << field(u"note"_s, TFieldKind::Memo)
      << text(u"occuramttext"_s, 150);
    return f;
}

QList<TFieldDef> BillLineFields()
{
    QList<TFieldDef> f = bookkeeping();
    f << hidden(u"batchid"_s, TFieldKind::Text, 36) << hidden(u"goodsid"_s, TFieldKind::Text, 36)
      << text(u"goodsno"_s, 20);
    for (const char16_t *name :
         {u"goodsname", u"goodsspeci", u"goodsbarcode", u"goodsunit", u"goodscolor", u"goodsmodal",
          u"goodsplace", u"goodsmaterial", u"goodslevel"})
        f << text(QString::fromUtf16(name), 50);
    f << text(u"goodsnote"_s, 150);
    for (const char16_t *name : {u"goodslen", u"goodswidth", u"goodsarea", u"goodsheight",
                                 u"goodsvolume", u"goodsweight", u"goodsdiscount"})
        f << field(QString::fromUtf16(name), TFieldKind::Float);
    f << hidden(u"goodsnumdir"_s, TFieldKind::Integer) << field(u"goodsnum"_s, TFieldKind::Float)
      << field(u"goodsprice"_s, TFieldKind::Float) << field(u"goodsamt"_s, TFieldKind::Float)
      << hidden(u"recno"_s, TFieldKind::Integer);

    // captions and input from the grid's columns; the rest is no column at all (the grid
    // hides the columns a user may show through the column setup)
    const QList<TGridColumn> columns = BillLineColumns();
    for (TFieldDef &def : f) {
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const TGridColumn &c) { return c.field == def.name; });
        if (column == columns.end()) {
            def.visible = false;
            continue;
        }
        def.label = column->title;
        def.readOnly = column->readOnly;
    }
    return f;
}

QList<TFieldDef> FinaDetailFields()
{
    QList<TFieldDef> f;
    f << field(u"busidate"_s, TFieldKind::DateTime) << text(u"finaid"_s, 50)
      << text(u"finaname"_s, 100) << text(u"occuramt"_s, 50) << field(u"note"_s, TFieldKind::Memo);
    f << bookkeeping();
    f << field(u"paytype"_s, TFieldKind::Integer) << text(u"finaitem"_s, 20)
      << text(u"userid"_s, 20) << text(u"username"_s, 20);
    return f;
}

QList<TGridColumn> BillLineColumns()
{
    const auto input = [](const QString &f, const QString &title, int width, bool visible) {
        return TGridColumn{f, title, width, visible, false};
    };
    const auto fixed = [](const QString &f, const QString &title, int width, bool visible) {
        return TGridColumn{f, title, width, visible, true};
    };
    return {fixed(u"goodsname"_s, u"品名"_s, 87, true),
            fixed(u"goodsspeci"_s, u"规格"_s, 93, true),
            fixed(u"goodsunit"_s, u"单位"_s, 54, true),
            input(u"goodsnum"_s, u"数量"_s, 54, true),
            input(u"goodsprice"_s, u"价格"_s, 70, true),
            fixed(u"goodsamt"_s, u"金额"_s, 88, true),
            fixed(u"goodsno"_s, u"编号"_s, 50, false),
            fixed(u"goodsbarcode"_s, u"条码"_s, 50, false),
            fixed(u"goodscolor"_s, u"颜色"_s, 50, false),
            fixed(u"goodsmodal"_s, u"型号"_s, 50, false),
            fixed(u"goodsplace"_s, u"产地"_s, 50, false),
            fixed(u"goodsmaterial"_s, u"材质"_s, 50, false),
            fixed(u"goodslevel"_s, u"级别"_s, 50, false),
            input(u"goodslen"_s, u"长度"_s, 50, false),
            input(u"goodswidth"_s, u"宽度"_s, 50, false),
            input(u"goodsarea"_s, u"面积"_s, 50, false),
            input(u"goodsheight"_s, u"高度"_s, 50, false),
            input(u"goodsvolume"_s, u"体积"_s, 50, false),
            input(u"goodsweight"_s, u"重量"_s, 50, false),
            input(u"goodsdiscount"_s, u"折扣"_s, 50, false),
            input(u"goodsnote"_s, u"备注"_s, 50, false)};
}

QStringList LineInputFields()
{
    return {u"goodsnum"_s,  u"goodsprice"_s,  u"goodslen"_s,    u"goodswidth"_s,   u"goodsheight"_s,
            u"goodsarea"_s, u"goodsvolume"_s, u"goodsweight"_s, u"goodsdiscount"_s};
}
