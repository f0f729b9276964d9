// Every place that names the unit's tables reads the one vocabulary: the local schema, the
// bill editors' fields and the master-data pages. These tests hold each of them to it.
#include "common/wirefields.h"
#include "common/wiretables.h"
#include "documents/billfields.h"
#include "masterdata/masterfamily.h"
#include "store/dataintf.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestTableVocabulary : public QObject
{
    Q_OBJECT

private slots:
    void localSchemaHasTheVocabularysColumns();
    void vocabularyAsTheServiceReadsIt_data();
    void vocabularyAsTheServiceReadsIt();
    void billFieldsAreTheVocabularys_data();
    void billFieldsAreTheVocabularys();
    void masterFamiliesAreTheVocabularys();
};

namespace {

// Whether a column declared locally as `declared` holds what the vocabulary's column holds.
bool declaredTypeFits(const QString &declared, const TWireColumn &column)
{
    static const QRegularExpression varchar(u"^varchar\\((\\d+)\\)$"_s);
    const QRegularExpressionMatch sized = varchar.match(declared);
    switch (column.kind) {
    case TWireKind::Text:
        // a text with a limit beyond a line is long text locally; the service bounds it
        return sized.hasMatch() ? sized.captured(1).toInt() == column.size
                                : declared == u"text"_s && column.size > 1000;
    case TWireKind::Memo:
        return declared == u"text"_s;
    case TWireKind::Integer:
        return declared == u"integer"_s || declared == u"smallint"_s;
    case TWireKind::Double:
        return declared == u"double"_s;
    case TWireKind::DateTime:
        return declared == u"datetime"_s;
    case TWireKind::Blob:
        return declared == u"blob"_s;
    }
    return false;
}

} // namespace

// A fresh local database has exactly the local tables' columns, in order, with declared
// types that hold their kinds and sizes.
void TestTableVocabulary::localSchemaHasTheVocabularysColumns()
{
    QTemporaryDir dir;
    TDataIntf data;
    data.OpenDatabase(dir.filePath(u"100/goods.db"_s));
    QVERIFY(data.RunSchemaScript());

    int localTables = 0;
    for (const TWireTable &table : WireTables()) {
        const bool present =
            data.Select(u"select 1 from sqlite_master where type='table' and name=?"_s,
                        {table.name})
                .next();
        QCOMPARE(present, table.local);
        if (!table.local)
            continue;
        ++localTables;
        QSqlQuery info =
            data.Select(u"select name, lower(type) from pragma_table_info(?)"_s, {table.name});
        QStringList names;
        while (info.next()) {
            const QString name = info.value(0).toString();
            names << name;
            const TWireColumn *column = table.column(name);
            QVERIFY2(column, qPrintable(table.name + u'.' + name));
            QVERIFY2(declaredTypeFits(info.value(1).toString(), *column),
                     qPrintable(table.name + u'.' + name + u' ' + info.value(1).toString()));
        }
        QStringList expected;
        for (const TWireColumn &c : table.columns)
            expected << c.name;
        QCOMPARE(names, expected);
        QCOMPARE(names.mid(0, 5), WireBookkeepingColumns());
    }
    QCOMPARE(localTables, 6);
}

void TestTableVocabulary::vocabularyAsTheServiceReadsIt_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<TWireKind>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("label");
    QTest::addColumn<TColumnOwner>("owner");

    using K = TWireKind;
    using O = TColumnOwner;
    QTest::newRow("goods name") << u"GoodsInfo"_s << u"GOODSNAME"_s << K::Text << 50 << u"品名"_s
                                << O::Client;
    QTest::newRow("stock") << u"goodsinfo"_s << u"goodsnum"_s << K::Double << 0 << u"库存"_s
                           << O::ServiceAfter;
    QTest::newRow("stock stamp") << u"goodsinfo"_s << u"goodsnumtime"_s << K::Integer << 0
                                 << QString() << O::Service;
    QTest::newRow("bill number") << u"goodsbatch"_s << u"batchno"_s << K::Text << 50 << QString()
                                 << O::Service;
    QTest::newRow("customer qq") << u"custinfo"_s << u"custqq"_s << K::Text << 50 << u"QQ"_s
                                 << O::Client;
    QTest::newRow("right") << u"userinfo"_s << u"userright"_s << K::Integer << 0 << u"权限"_s
                           << O::Client;
    QTest::newRow("template") << u"syscfg"_s << u"cfgtext"_s << K::Text << 100000 << QString()
                              << O::Client;
    QTest::newRow("note") << u"goodsbatch"_s << u"note"_s << K::Memo << 0 << QString() << O::Client;
    QTest::newRow("stamp") << u"finadetail"_s << u"updatetime"_s << K::Integer << 0 << QString()
                           << O::Service;
}

// A few columns read back as the service stores and checks them.
void TestTableVocabulary::vocabularyAsTheServiceReadsIt()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    const TWireTable *def = WireTable(table);
    QVERIFY(def);
    const TWireColumn *c = def->column(column);
    QVERIFY(c);
    QTEST(c->kind, "kind");
    QTEST(c->size, "size");
    QTEST(c->label, "label");
    QTEST(c->owner, "owner");
    QVERIFY(!WireTable(u"nothere"));
    QVERIFY(!def->column(u"nothere"));

    // codes: only the enums' values are taken
    const TWireTable &bills = WireTableDef(u"goodsbatch");
    QCOMPARE(bills[u"reptype"].least, qint64(PurchaseBill));
    QCOMPARE(bills[u"reptype"].most, qint64(SaleReturn));
    QCOMPARE(bills[u"changeflag"].most, qint64(ChangeFlag::Deleted));
    QVERIFY(WireTableDef(u"finadetail")[u"busidate"].wholeDays);
    QVERIFY(!WireTableDef(u"goodsnumlog").clientWritable);
}

void TestTableVocabulary::billFieldsAreTheVocabularys_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("bill header") << u"goodsbatch"_s;
    QTest::newRow("bill line") << u"goodsdetail"_s;
    QTest::newRow("finance entry") << u"finadetail"_s;
}

// Every field of the documents' rows is a column of its table with the vocabulary's kind and
// size; the one exception is the finance entry's amount, held as typed until it is saved.
void TestTableVocabulary::billFieldsAreTheVocabularys()
{
    QFETCH(QString, table);
    const QList<TFieldDef> fields = table == u"goodsbatch"_s    ? BillHeaderFields()
                                    : table == u"goodsdetail"_s ? BillLineFields()
                                                                : FinaDetailFields();
    const TWireTable &def = WireTableDef(table);
    QStringList names;
    for (const TFieldDef &field : fields) {
        names << field.name;
        const TWireColumn *column = def.column(field.name);
        QVERIFY2(column, qPrintable(field.name));
        if (table == u"finadetail"_s && field.name == u"occuramt"_s) {
            QCOMPARE(field.kind, TFieldKind::Text);
            continue;
        }
        const TFieldDef expected = WireField(*column);
        QVERIFY2(field.kind == expected.kind, qPrintable(field.name));
        QCOMPARE(field.size, expected.size);
    }
    // every column of the table is held, once
    QCOMPARE(names.size(), def.columns.size());
    names.removeDuplicates();
    QCOMPARE(names.size(), def.columns.size());

    // the line grid's captions are the columns' labels
    for (const TGridColumn &column : BillLineColumns())
        QCOMPARE(column.title, WireTableDef(u"goodsdetail")[column.field].label);
    QCOMPARE(BillLineColumns().first().title, u"品名"_s);
}

// The goods, customer and account pages hold their table's columns with the vocabulary's
// kinds, sizes and captions; what they do not hold is the service's.
void TestTableVocabulary::masterFamiliesAreTheVocabularys()
{
    for (const TMasterFamily *family : MasterFamilies()) {
        const TWireTable &def = WireTableDef(family->tableName);
        QVERIFY(def.local);
        const QList<TFieldDef> defs = family->fieldDefs();
        for (const TWireColumn &column : def.columns) {
            const bool held = std::any_of(defs.begin(), defs.end(), [&](const TFieldDef &f) {
                return f.name == column.name;
            });
            QVERIFY2(held || column.owner == TColumnOwner::Service, qPrintable(column.name));
        }
        for (const TFieldDef &field : defs) {
            const TWireColumn *column = def.column(field.name);
            QVERIFY2(column, qPrintable(field.name));
            const TFieldDef expected = WireField(*column);
            QVERIFY2(field.kind == expected.kind, qPrintable(field.name));
            QCOMPARE(field.size, expected.size);
            QCOMPARE(field.label, expected.label);
        }
    }
    QCOMPARE(GoodsFamily().field(u"goodsnum")->label(), u"数量"_s);
    QCOMPARE(GoodsFamily().field(u"goodsnum")->title, u"库存"_s);
    QCOMPARE(CustFamily().field(u"custaddr")->size, 150);
}

QTEST_GUILESS_MAIN(TestTableVocabulary)
#include "tst_tablevocabulary.moc"
