#include "common/wiretables.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

using K = TWireKind;

TWireColumn text(const QString &name, int size, const QString &label = {})
{
    return {.name = name, .kind = K::Text, .size = size, .label = label};
}

TWireColumn memo(const QString &name, const QString &label = {})
{
    return {.name = name, .kind = K::Memo, .label = label};
}

TWireColumn number(const QString &name, const QString &label = {})
{
    return {.name = name, .kind = K::Double, .label = label};
}

TWireColumn money(const QString &name, const QString &label = {})
{
    return {.name = name, .kind = K::Double, .label = label, .money = true};
}

TWireColumn whole(const QString &name, const QString &label = {})
{
    return {.name = name, .kind = K::Integer, .label = label};
}

// A whole number that codes a choice: only the codes are stored.
TWireColumn code(const QString &name, qint64 least, qint64 most, const QString &label = {})
{
    return {.name = name, .kind = K::Integer, .label = label, .least = least, .most = most};
}

TWireColumn businessDate(const QString &name, const QString &label = {})
{
    return {.name = name, .kind = K::DateTime, .label = label, .wholeDays = true};
}

TWireColumn owned(TWireColumn column, TColumnOwner owner)
{
    column.owner = owner;
    return column;
}

// A balance the service keeps from its journal, as text with two decimals ("-143.50").
TWireColumn balance(const QString &name)
{
    return owned(text(name, 50, u"余额"_s), TColumnOwner::Service);
}

// The stamp of the row's last save by a client: what an editor's basetime is held to, since
// the row's updatetime also moves when the service moves its balance.
TWireColumn savedAt()
{
    return owned(whole(u"savetime"_s), TColumnOwner::Service);
}

// Changed by approving, taking back and voiding, never by saving the row.
TWireColumn billState()
{
    return owned(code(u"billstate"_s, BillEntered, BillVoided, u"状态"_s), TColumnOwner::Service);
}

QList<TWireColumn> bookkeeping()
{
    return {text(u"id"_s, 36),
            text(u"unitid"_s, 36),
            code(u"changeflag"_s, ChangeFlag::Synced, ChangeFlag::Deleted),
            owned(whole(u"updatetime"_s), TColumnOwner::Service),
            {.name = u"createdate"_s, .kind = K::DateTime}};
}

TWireTable table(const QString &name, const QList<TWireColumn> &own, bool local,
                 bool clientWritable = true)
{
    return {.name = name,
            .columns = bookkeeping() + own,
            .clientWritable = clientWritable,
            .local = local};
}

// The goods' descriptive texts a bill line copies, each 50 long.
QList<TWireColumn> goodsTexts(bool withPinyinAndType)
{
    QList<TWireColumn> list{text(u"goodsname"_s, 50, u"品名"_s),
                            text(u"goodsspeci"_s, 50, u"规格"_s),
                            text(u"goodsbarcode"_s, 50, u"条码"_s)};
    if (withPinyinAndType)
        list << text(u"goodspy"_s, 50, u"拼音码"_s);
    list << text(u"goodsunit"_s, 50, u"单位"_s) << text(u"goodscolor"_s, 50, u"颜色"_s);
    if (withPinyinAndType)
        list << text(u"goodstype"_s, 50, u"分类"_s);
    list << text(u"goodsmodal"_s, 50, u"型号"_s) << text(u"goodsplace"_s, 50, u"产地"_s)
         << text(u"goodsmaterial"_s, 50, u"材质"_s) << text(u"goodslevel"_s, 50, u"级别"_s);
    return list;
}

QList<TWireTable> build()
{
    constexpr bool Local = true;
    constexpr bool Remote = false;
    QList<TWireTable> t;
    t << table(u"goodsinfo"_s,
               QList<TWireColumn>{text(u"goodsno"_s, 20, u"编号"_s)} + goodsTexts(true) +
                   QList<TWireColumn>{
                       memo(u"goodsnote"_s, u"备注"_s),
                       owned(number(u"goodsnum"_s, u"库存"_s), TColumnOwner::ServiceAfter),
                       number(u"goodspricein"_s, u"进价"_s), number(u"goodspriceout"_s, u"售价"_s),
                       owned(whole(u"goodsnumtime"_s), TColumnOwner::Service),
                       // moving-average cost, moved by purchases with the stock
                       owned(number(u"goodscost"_s, u"成本价"_s), TColumnOwner::Service)},
               Local);
    t << table(u"custinfo"_s,
               {text(u"custno"_s, 20, u"编号"_s), text(u"custname"_s, 100, u"名称"_s),
                text(u"custtel"_s, 100, u"电话"_s), text(u"custaddr"_s, 150, u"地址"_s),
                text(u"custpy"_s, 50, u"拼音码"_s), text(u"custtype"_s, 50, u"分类"_s),
                text(u"custemail"_s, 50, u"邮件"_s), text(u"custqq"_s, 50, u"QQ"_s),
                text(u"custlink"_s, 50, u"联系人"_s), text(u"custmobile"_s, 50, u"手机"_s),
                balance(u"custbal"_s), memo(u"custnote"_s, u"备注"_s),
                money(u"openbal"_s, u"期初欠款"_s), businessDate(u"opendate"_s, u"期初日期"_s),
                savedAt()},
               Local);
    t << table(u"finainfo"_s,
               {text(u"finano"_s, 20, u"编号"_s), text(u"finaname"_s, 100, u"名称"_s),
                text(u"finapy"_s, 50, u"拼音码"_s), text(u"finatype"_s, 50, u"分类"_s),
                balance(u"finabal"_s), memo(u"finanote"_s, u"备注"_s),
                money(u"openbal"_s, u"期初余额"_s), businessDate(u"opendate"_s, u"期初日期"_s),
                savedAt()},
               Local);
    t << table(u"goodsbatch"_s,
               {code(u"reptype"_s, PurchaseBill, SaleReturn),
                owned(text(u"batchno"_s, 50), TColumnOwner::Service),
                text(u"custid"_s, 36),
                text(u"custno"_s, 20),
                text(u"custname"_s, 50),
                text(u"custtel"_s, 50),
                text(u"custaddr"_s, 150),
                text(u"custlink"_s, 50),
                text(u"custmobile"_s, 50),
                text(u"userid"_s, 36),
                text(u"username"_s, 36),
                text(u"finaname"_s, 36),
                text(u"cashname"_s, 36),
                text(u"dutyname"_s, 36),
                text(u"paytype"_s, 36),
                businessDate(u"busidate"_s),
                money(u"occuramt"_s),
                text(u"occuramttext"_s, 150),
                text(u"batchdesc"_s, 150),
                memo(u"note"_s),
                billState(),
                text(u"sourceid"_s, 36), // a return: the bill it takes back
                money(u"payamt"_s)},     // paid at the counter; the rest is owed
               Remote);
    t << table(u"goodsdetail"_s,
               QList<TWireColumn>{text(u"batchid"_s, 36), text(u"goodsid"_s, 36),
                                  text(u"goodsno"_s, 20, u"编号"_s)} +
                   goodsTexts(false) +
                   QList<TWireColumn>{
                       text(u"goodsnote"_s, 150, u"备注"_s), number(u"goodslen"_s, u"长度"_s),
                       number(u"goodswidth"_s, u"宽度"_s), number(u"goodsarea"_s, u"面积"_s),
                       number(u"goodsheight"_s, u"高度"_s), number(u"goodsvolume"_s, u"体积"_s),
                       number(u"goodsweight"_s, u"重量"_s), number(u"goodsdiscount"_s, u"折扣"_s),
                       code(u"goodsnumdir"_s, -1, 1), number(u"goodsnum"_s, u"数量"_s),
                       number(u"goodsprice"_s, u"价格"_s), number(u"goodsamt"_s, u"金额"_s),
                       whole(u"recno"_s),
                       text(u"sourcelineid"_s, 36), // a return's line: the line it takes back
                       // the unit cost stamped when the line is first posted, never revalued
                       owned(number(u"goodscost"_s, u"成本价"_s), TColumnOwner::Service)},
               Local);
    t << table(u"finadetail"_s,
               {code(u"paytype"_s, IncomeEntry, ExpenseEntry), businessDate(u"busidate"_s),
                text(u"finaid"_s, 36), text(u"finaname"_s, 100), text(u"finaitem"_s, 100),
                money(u"occuramt"_s), text(u"userid"_s, 36), text(u"username"_s, 36),
                memo(u"note"_s), billState(),
                // a payment: the customer it came from or the supplier it went to
                text(u"custid"_s, 36), text(u"custname"_s, 100)},
               Remote);
    // cfgtext holds a whole report template: the service bounds it; locally it is long text.
    t << table(u"syscfg"_s,
               {text(u"cfgkey"_s, 50), text(u"cfgcode"_s, 50), text(u"cfgtext"_s, 100000)}, Local);
    t << table(u"imageinfo"_s, {text(u"keyname"_s, 50), {.name = u"imagename"_s, .kind = K::Blob}},
               Local);
    t << table(u"userinfo"_s,
               {text(u"username"_s, 20, u"登录名"_s), text(u"userpwd"_s, 200, u"密码"_s),
                code(u"userright"_s, 0, 2, u"权限"_s), text(u"realname"_s, 20, u"真实姓名"_s),
                text(u"telephone"_s, 20, u"电话"_s), text(u"address"_s, 20, u"地址"_s),
                // 1: the user sees no purchase prices, costs or margins
                code(u"hidecost"_s, 0, 1, u"隐藏成本"_s)},
               Remote);
    // Stock movements, one row per change of a goods row's quantity; written by the service only.
    // goodscost is the unit cost the movement went in or out at; seq orders the movements of
    // one write (same updatetime), so that the moving average can be walked again.
    t << table(u"goodsnumlog"_s,
               {text(u"goodsid"_s, 36), text(u"batchid"_s, 36), text(u"lineid"_s, 36),
                number(u"goodsnum"_s), number(u"goodsprice"_s), number(u"goodsamt"_s),
                number(u"goodscost"_s), whole(u"seq"_s)},
               Remote, false);
    // What each partner owes, one row per effect (signed: positive, the partner owes the
    // shop); written by the service only. busidate is the day the effect counts from.
    t << table(u"partnerledger"_s,
               {text(u"custid"_s, 36), text(u"sourceid"_s, 36),
                code(u"kind"_s, LedgerOpening, LedgerVoid), text(u"busidate"_s, 10),
                money(u"amount"_s)},
               Remote, false);
    // Which bills a payment settles and by how much; written by the service only.
    t << table(u"settlement"_s, {text(u"payid"_s, 36), text(u"batchid"_s, 36), money(u"amount"_s)},
               Remote, false);
    // Who changed which column of a row, from what to what, when and from which computer
    // (createdate: the time; updatetime: the write's stamp); one row per changed column, one
    // for a creation or a deletion. Written by the service only, never sent to a client's
    // local copy.
    t << table(u"rowhistory"_s,
               {text(u"tablename"_s, 20, u"表"_s), text(u"rowid"_s, 36),
                text(u"billid"_s, 36), // a bill line's bill, so a bill's history takes its lines
                text(u"rowname"_s, 100, u"记录"_s),
                code(u"action"_s, HistoryCreated, HistoryStateChanged, u"操作"_s),
                text(u"colname"_s, 30, u"字段"_s), text(u"oldvalue"_s, 1000, u"原值"_s),
                text(u"newvalue"_s, 1000, u"新值"_s), text(u"userid"_s, 36),
                text(u"username"_s, 36, u"用户"_s), text(u"computer"_s, 40, u"电脑"_s)},
               Remote, false);
    return t;
}

} // namespace

const TWireColumn *TWireTable::column(QStringView columnName) const
{
    for (const TWireColumn &c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const TWireColumn &TWireTable::operator[](QStringView columnName) const
{
    if (const TWireColumn *c = column(columnName))
        return *c;
    // the tables naming columns are fixed lists, all run by the vocabulary's test
    qFatal("no column %s in %s", qPrintable(columnName.toString()), qPrintable(name));
}

QStringList WireBookkeepingColumns()
{
    QStringList names;
    for (const TWireColumn &c : bookkeeping())
        names << c.name;
    return names;
}

const QList<TWireTable> &WireTables()
{
    static const QList<TWireTable> all = build();
    return all;
}

const TWireTable *WireTable(QStringView name)
{
    for (const TWireTable &t : WireTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const TWireTable &WireTableDef(QStringView name)
{
    if (const TWireTable *t = WireTable(name))
        return *t;
    qFatal("no table %s", qPrintable(name.toString()));
}
