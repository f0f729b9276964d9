#include "server/catalogue.h"

using namespace Qt::StringLiterals;

namespace {

using K = TColumnKind;

QList<TColumnDef> bookkeeping()
{
    return {{u"id"_s, K::Text, 36},
            {u"unitid"_s, K::Text, 36},
            {u"changeflag"_s, K::Integer, 0, false, 0, 3},
            {u"updatetime"_s, K::Integer, 0},
            {u"createdate"_s, K::DateTime, 0}};
}

TTableDef make(const QString &name, const QList<TColumnDef> &own, bool writable = true)
{
    TTableDef def{name, bookkeeping(), writable};
    def.columns += own;
    return def;
}

QList<TColumnDef> texts(std::initializer_list<const char16_t *> names, int maxChars)
{
    QList<TColumnDef> list;
    for (const char16_t *n : names)
        list.append({QString::fromUtf16(n), K::Text, maxChars});
    return list;
}

QList<TTableDef> build()
{
    QList<TTableDef> t;
    t.append(
        make(u"goodsinfo"_s, QList<TColumnDef>{{u"goodsno"_s, K::Text, 20}} +
                                 texts({u"goodsname", u"goodsspeci", u"goodsbarcode", u"goodspy",
                                        u"goodsunit", u"goodscolor", u"goodstype", u"goodsmodal",
                                        u"goodsplace", u"goodsmaterial", u"goodslevel"},
                                       50) +
                                 QList<TColumnDef>{{u"goodsnote"_s, K::Memo, 0},
                                                   {u"goodsnum"_s, K::Double, 0},
                                                   {u"goodspricein"_s, K::Double, 0},
                                                   {u"goodspriceout"_s, K::Double, 0},
                                                   {u"goodsnumtime"_s, K::Integer, 0}}));
    t.append(make(u"custinfo"_s, QList<TColumnDef>{{u"custno"_s, K::Text, 20},
                                                   {u"custname"_s, K::Text, 100},
                                                   {u"custtel"_s, K::Text, 100},
                                                   {u"custaddr"_s, K::Text, 150}} +
                                     texts({u"custpy", u"custtype", u"custemail", u"custqq",
                                            u"custlink", u"custmobile", u"custbal"},
                                           50) +
                                     QList<TColumnDef>{{u"custnote"_s, K::Memo, 0}}));
    t.append(make(u"finainfo"_s,
                  QList<TColumnDef>{{u"finano"_s, K::Text, 20}, {u"finaname"_s, K::Text, 100}} +
                      texts({u"finapy", u"finatype", u"finabal"}, 50) +
                      QList<TColumnDef>{{u"finanote"_s, K::Memo, 0}}));
    t.append(make(
        u"goodsbatch"_s,
        QList<TColumnDef>{{u"reptype"_s, K::Integer, 0, false, 1, 2},
                          {u"batchno"_s, K::Text, 50},
                          {u"custid"_s, K::Text, 36},
                          {u"custno"_s, K::Text, 20},
                          {u"custname"_s, K::Text, 50},
                          {u"custtel"_s, K::Text, 50},
                          {u"custaddr"_s, K::Text, 150},
                          {u"custlink"_s, K::Text, 50},
                          {u"custmobile"_s, K::Text, 50}} +
            texts({u"userid", u"username", u"finaname", u"cashname", u"dutyname", u"paytype"}, 36) +
            QList<TColumnDef>{{u"busidate"_s, K::DateTime, 0, true},
                              {u"occuramt"_s, K::Double, 0},
                              {u"occuramttext"_s, K::Text, 150},
                              {u"batchdesc"_s, K::Text, 150},
                              {u"note"_s, K::Memo, 0}}));
    t.append(make(
        u"goodsdetail"_s,
        QList<TColumnDef>{
            {u"batchid"_s, K::Text, 36}, {u"goodsid"_s, K::Text, 36}, {u"goodsno"_s, K::Text, 20}} +
            texts({u"goodsname", u"goodsspeci", u"goodsbarcode", u"goodsunit", u"goodscolor",
                   u"goodsmodal", u"goodsplace", u"goodsmaterial", u"goodslevel"},
                  50) +
            QList<TColumnDef>{{u"goodsnote"_s, K::Text, 150},
                              {u"goodslen"_s, K::Double, 0},
                              {u"goodswidth"_s, K::Double, 0},
                              {u"goodsarea"_s, K::Double, 0},
                              {u"goodsheight"_s, K::Double, 0},
                              {u"goodsvolume"_s, K::Double, 0},
                              {u"goodsweight"_s, K::Double, 0},
                              {u"goodsdiscount"_s, K::Double, 0},
                              {u"goodsnumdir"_s, K::Integer, 0, false, -1, 1},
                              {u"goodsnum"_s, K::Double, 0},
                              {u"goodsprice"_s, K::Double, 0},
                              {u"goodsamt"_s, K::Double, 0},
                              {u"recno"_s, K::Integer, 0}}));
    t.append(make(u"finadetail"_s, QList<TColumnDef>{{u"paytype"_s, K::Integer, 0, false, 1, 2},
                                                     {u"busidate"_s, K::DateTime, 0, true},
                                                     {u"finaid"_s, K::Text, 36},
                                                     {u"finaname"_s, K::Text, 100},
                                                     {u"finaitem"_s, K::Text, 100},
                                                     {u"occuramt"_s, K::Double, 0},
                                                     {u"userid"_s, K::Text, 36},
                                                     {u"username"_s, K::Text, 36},
                                                     {u"note"_s, K::Memo, 0}}));
    t.append(make(u"syscfg"_s, QList<TColumnDef>{{u"cfgkey"_s, K::Text, 50},
                                                 {u"cfgcode"_s, K::Text, 50},
                                                 {u"cfgtext"_s, K::Text, 100000}}));
    t.append(make(u"imageinfo"_s,
                  QList<TColumnDef>{{u"keyname"_s, K::Text, 50}, {u"imagename"_s, K::Blob, 0}}));
    t.append(make(u"userinfo"_s, QList<TColumnDef>{{u"username"_s, K::Text, 20},
                                                   {u"userpwd"_s, K::Text, 200},
                                                   {u"userright"_s, K::Integer, 0, false, 0, 2},
                                                   {u"realname"_s, K::Text, 20},
                                                   {u"telephone"_s, K::Text, 20},
                                                   {u"address"_s, K::Text, 20}}));
    // Stock movements, one row per change of a goods row's quantity; written by the service only.
    t.append(make(u"goodsnumlog"_s,
                  QList<TColumnDef>{{u"goodsid"_s, K::Text, 36},
                                    {u"batchid"_s, K::Text, 36},
                                    {u"lineid"_s, K::Text, 36},
                                    {u"goodsnum"_s, K::Double, 0},
                                    {u"goodsprice"_s, K::Double, 0},
                                    {u"goodsamt"_s, K::Double, 0}},
                  false));
    return t;
}

} // namespace

const TColumnDef *TTableDef::column(const QString &columnName) const
{
    for (const TColumnDef &c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const QList<TTableDef> &TCatalogue::tables()
{
    static const QList<TTableDef> all = build();
    return all;
}

const TTableDef *TCatalogue::table(const QString &name)
{
    for (const TTableDef &t : tables())
        if (t.name == name)
            return &t;
    return nullptr;
}
