/*
 * Adds a fixed set of sample goods, partners and accounts to a unit, skipping each one whose
 * number already exists there. demoRecords holds the rows, and recordExists looks a row up by its
 * number column. SeedDemoRecords inserts the missing rows under one stamp and journals each new
 * goods row's stock as an opening in a TStockLedger applied after the loop. It returns how many
 * rows it added.
 */
#include "server/demorecords.h"

#include "server/numbering.h"
#include "server/rowjson.h"
#include "server/stock.h"
#include "server/store.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>

using namespace Qt::StringLiterals;

namespace {

struct TDemoRecord
{
    QString table;
    QStringList columns; // the record's number column first
    QVariantList values;
};

// Built once on first call; each record's values line up one to one with its columns.
const QList<TDemoRecord> &demoRecords()
{
    static const QStringList goods{u"goodsno"_s,   u"goodsname"_s,    u"goodsspeci"_s,
                                   u"goodsunit"_s, u"goodspy"_s,      u"goodstype"_s,
                                   u"goodsnum"_s,  u"goodspricein"_s, u"goodspriceout"_s};
    static const QStringList customers{u"custno"_s, u"custname"_s, u"custtel"_s, u"custaddr"_s,
                                       u"custpy"_s, u"custtype"_s, u"custlink"_s};
    static const QStringList accounts{u"finano"_s, u"finaname"_s, u"finapy"_s, u"finatype"_s};
    static const QList<TDemoRecord> records{
        {u"goodsinfo"_s,
         goods,
         {u"000001"_s, u"青石螺丝"_s, u"M6×30"_s, u"盒"_s, u"QSLS"_s, u"五金"_s, 120.0, 8.5, 12.0}},
        {u"goodsinfo"_s,
         goods,
         {u"000002"_s, u"松木方条"_s, u"40×60"_s, u"根"_s, u"SMFT"_s, u"木料"_s, 80.0, 23.0, 32.0}},
        {u"goodsinfo"_s,
         goods,
         {u"000003"_s, u"白乳胶"_s, u"1kg"_s, u"桶"_s, u"BRJ"_s, u"辅料"_s, 40.0, 15.0, 22.0}},
        {u"custinfo"_s,
         customers,
         {u"000001"_s, u"青岚五金行"_s, u"0571-86650123"_s, u"杭州市文三路88号"_s, u"QLWJH"_s,
          u"供应商"_s, u"陈立"_s}},
        {u"custinfo"_s,
         customers,
         {u"000002"_s, u"禾丰装饰工程"_s, u"0571-87761234"_s, u"杭州市湖墅南路21号"_s, u"HFZSGC"_s,
          u"客户"_s, u"王敏"_s}},
        {u"finainfo"_s, accounts, {u"000001"_s, u"现金"_s, u"XJ"_s, u"现金"_s}},
        {u"finainfo"_s, accounts, {u"000002"_s, u"银行存款"_s, u"YHCK"_s, u"银行"_s}},
    };
    return records;
}

bool recordExists(QSqlDatabase db, const QString &unitid, const TDemoRecord &record)
{
    // Table and column names come from the fixed records and only the number is bound. A record
    // counts as present when any row of the unit has that number, whatever its changeflag.
    TSql exists(db, u"SELECT COUNT(*) FROM %1 WHERE unitid = ? AND %2 = ?"_s.arg(
                        record.table, record.columns.first()));
    exists.bind(unitid).bind(record.values.first()).exec();
    const bool found = exists.next() && exists.value(0).toLongLong() > 0;
    exists.query().finish();
    return found;
}

} // namespace

int SeedDemoRecords(QSqlDatabase db, const QString &unitid)
{
    const QString now = TRowJson::formatDateTime(QDateTime::currentDateTime());
    qint64 stamp = 0; // drawn with the first record added
    TStockLedger openings(db, unitid);
    int added = 0;
    for (const TDemoRecord &record : demoRecords()) {
        if (recordExists(db, unitid, record))
            continue;
        // The stamp is drawn only when something is added, so a run that finds every record
        // present draws none; all rows of one run share it.
        if (stamp == 0)
            stamp = TCounters::nextStamp(db, unitid);
        const QString id = TCounters::newRowId();
        const bool goods = record.table == u"goodsinfo"_s;
        QStringList columns{u"id"_s, u"unitid"_s, u"changeflag"_s, u"updatetime"_s,
                            u"createdate"_s};
        // Every new row starts live, with changeflag 0, the run's stamp and the same creation
        // time.
        QVariantList values{id, unitid, 0, stamp, now};
        columns += record.columns;
        values += record.values;
        if (goods) {
            // the stock a goods row arrives with is journaled as its opening, at its cost:
            // the purchase price
            const int quantity = int(record.columns.indexOf(u"goodsnum"_s));
            const int price = int(record.columns.indexOf(u"goodspricein"_s));
            columns << u"goodsnumtime"_s << u"goodscost"_s;
            values << stamp << record.values[price];
            openings.addOpening(id, record.values[quantity].toDouble(),
                                record.values[price].toDouble());
        }
        // One placeholder per column: a goods row has 5 fixed, 9 record and 2 stock columns, so 16
        // marks.
        const QString marks = QStringList(columns.size(), u"?"_s).join(u", "_s);
        TSql(db,
             u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(record.table, columns.join(u", "_s), marks))
            .bindAll(values)
            .exec();
        ++added;
    }
    // The openings are applied once after all inserts with the run's stamp, and skipped when
    // nothing was added.
    if (stamp != 0)
        openings.apply(stamp);
    return added;
}
