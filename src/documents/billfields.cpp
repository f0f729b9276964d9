/*
 * Builds the in-memory field lists of the bill header, the bill line and the finance entry from
 * the wire table definitions, and the columns of the bill line grid. BillLineFields takes each
 * line field's read-only flag from BillLineColumns and hides any field that has no column there,
 * so the two lists must use the same field names. LineInputFields names the numeric columns a user
 * types into.
 */
#include "documents/billfields.h"

#include "common/wirefields.h"

#include <QHash>

using namespace Qt::StringLiterals;

QList<TFieldDef> BillHeaderFields()
{
    // The bookkeeping fields come first in the header's list, followed by the listed goodsbatch
    // fields in this order.
    return WireBookkeepingFields(u"goodsbatch") +
           WireFields(u"goodsbatch",
                      {u"reptype"_s,   u"batchno"_s,   u"custid"_s,   u"custno"_s,
                       u"custname"_s,  u"custtel"_s,   u"custlink"_s, u"custmobile"_s,
                       u"custaddr"_s,  u"userid"_s,    u"username"_s, u"finaname"_s,
                       u"cashname"_s,  u"dutyname"_s,  u"paytype"_s,  u"busidate"_s,
                       u"occuramt"_s,  u"batchdesc"_s, u"note"_s,     u"occuramttext"_s,
                       u"billstate"_s, u"sourceid"_s,  u"payamt"_s});
}

QString BillPaidCaption(int kind)
{
    // by the side of the trade: the customer's bills are settled by 收款, the supplier's by 付款
    static const QHash<int, QString> captions{{SaleBill, u"本次收款"_s},
                                              {SaleReturn, u"本次收款"_s},
                                              {PurchaseBill, u"本次付款"_s},
                                              {PurchaseReturn, u"本次付款"_s}};
    // A kind that is none of the four bill kinds falls back to 本次收款.
    return captions.value(kind, u"本次收款"_s);
}

QList<TFieldDef> BillLineFields()
{
    const QString table = u"goodsdetail"_s;
    // As with the header, the bookkeeping fields come first and the line's own fields follow.
    QList<TFieldDef> f = WireBookkeepingFields(table);
    f << WireFields(table,
                    {u"batchid"_s,     u"goodsid"_s,      u"goodsno"_s,       u"goodsname"_s,
                     u"goodsspeci"_s,  u"goodsbarcode"_s, u"goodsunit"_s,     u"goodscolor"_s,
                     u"goodsmodal"_s,  u"goodsplace"_s,   u"goodsmaterial"_s, u"goodslevel"_s,
                     u"goodsnote"_s,   u"goodslen"_s,     u"goodswidth"_s,    u"goodsarea"_s,
                     u"goodsheight"_s, u"goodsvolume"_s,  u"goodsweight"_s,   u"goodsdiscount"_s,
                     u"goodsnumdir"_s, u"goodsnum"_s,     u"goodsprice"_s,    u"goodsamt"_s,
                     u"recno"_s,       u"sourcelineid"_s, u"goodscost"_s});

    // input from the grid's columns; the rest is no column at all (the grid hides the
    // columns a user may show through the column setup)
    const QList<TGridColumn> columns = BillLineColumns();
    // A field with a matching column takes only that column's read-only flag, not its
    // shown-by-default flag: goodsnum stays editable, goodsamt becomes read-only, and goodsno
    // stays visible even though its column starts hidden. A field with no column at all, such as
    // batchid, sourcelineid or goodscost, is hidden.
    for (TFieldDef &def : f) {
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const TGridColumn &c) { return c.field == def.name; });
        if (column == columns.end())
            def.visible = false;
        else
            def.readOnly = column->readOnly;
    }
    return f;
}

QList<TFieldDef> FinaDetailFields()
{
    const QString table = u"finadetail"_s;
    QList<TFieldDef> f =
        WireFields(table, {u"busidate"_s, u"finaid"_s, u"finaname"_s, u"occuramt"_s, u"note"_s});
    // the amount is held as typed: the editor reads it as a number when it saves
    f[3] = {.name = u"occuramt"_s, .kind = TFieldKind::Text, .size = 50};
    // Unlike the header and line lists, the bookkeeping fields here follow the first five fields.
    f << WireBookkeepingFields(table);
    f << WireFields(table, {u"paytype"_s, u"finaitem"_s, u"userid"_s, u"username"_s, u"billstate"_s,
                            u"custid"_s, u"custname"_s});
    return f;
}

QList<TGridColumn> BillLineColumns()
{
    // captions are the columns' labels
    const TWireTable &lines = WireTableDef(u"goodsdetail");
    // Input columns are editable because their last flag is false, while fixed columns are
    // read-only. Both take their caption from the wire table's label for the field.
    const auto input = [&](const QString &f, int width, bool visible) {
        return TGridColumn{f, lines[f].label, width, visible, false};
    };
    const auto fixed = [&](const QString &f, int width, bool visible) {
        return TGridColumn{f, lines[f].label, width, visible, true};
    };
    // Six columns are shown at first: name, spec, unit, quantity, price and amount. Of these six,
    // only quantity and price are input columns.
    return {fixed(u"goodsname"_s, 87, true),    fixed(u"goodsspeci"_s, 93, true),
            fixed(u"goodsunit"_s, 54, true),    input(u"goodsnum"_s, 54, true),
            input(u"goodsprice"_s, 70, true),   fixed(u"goodsamt"_s, 88, true),
            fixed(u"goodsno"_s, 50, false),     fixed(u"goodsbarcode"_s, 50, false),
            fixed(u"goodscolor"_s, 50, false),  fixed(u"goodsmodal"_s, 50, false),
            fixed(u"goodsplace"_s, 50, false),  fixed(u"goodsmaterial"_s, 50, false),
            fixed(u"goodslevel"_s, 50, false),  input(u"goodslen"_s, 50, false),
            input(u"goodswidth"_s, 50, false),  input(u"goodsarea"_s, 50, false),
            input(u"goodsheight"_s, 50, false), input(u"goodsvolume"_s, 50, false),
            input(u"goodsweight"_s, 50, false), input(u"goodsdiscount"_s, 50, false),
            input(u"goodsnote"_s, 50, false)};
}

QStringList LineInputFields()
{
    // These are the input columns of BillLineColumns without goodsnote, which holds text.
    return {u"goodsnum"_s,  u"goodsprice"_s,  u"goodslen"_s,    u"goodswidth"_s,   u"goodsheight"_s,
            u"goodsarea"_s, u"goodsvolume"_s, u"goodsweight"_s, u"goodsdiscount"_s};
}
