/*
 * Works out which goods a bill would take below zero stock when it is saved, and words the
 * shortfalls. QuantitiesOut totals, per goods, what the bill's outgoing lines take.
 * StockLeftBelowZero adds back what the stored bill already took out of the stock on hand,
 * subtracts the lines' totals, and keeps only the results below zero. GoodsBelowZero reduces that
 * to the goods ids. ShortageTexts turns the shortfalls into texts in a given order.
 */
#include "documents/stockcheck.h"

#include "common/memtable.h"

TGoodsQuantities QuantitiesOut(const TMemTable &lines)
{
    TGoodsQuantities out;
    const int goodsid = lines.fieldIndex(u"goodsid");
    const int num = lines.fieldIndex(u"goodsnum");
    const int dir = lines.fieldIndex(u"goodsnumdir");
    for (int row = 0; row < lines.rowCount(); ++row) {
        const QString id = lines.text(row, goodsid);
        // Lines without a goods id, and lines that do not take stock out (a direction of 0 or
        // more), are skipped; several lines of the same goods are added up.
        if (!id.isEmpty() && lines.value(row, dir).toInt() < 0)
            out[id] += lines.value(row, num).toDouble();
    }
    return out;
}

TGoodsQuantities StockLeftBelowZero(const TGoodsQuantities &onHand,
                                    const TGoodsQuantities &storedOut,
                                    const TGoodsQuantities &linesOut)
{
    TGoodsQuantities left;
    for (auto it = linesOut.cbegin(); it != linesOut.cend(); ++it) {
        const auto stock = onHand.constFind(it.key());
        if (stock == onHand.cend())
            continue;
        // Example: with 2 on hand, 1 taken by the stored bill and 5 on the lines now, the result
        // is 2 + 1 - 5 = -2, so this goods is listed.
        const double after = *stock + storedOut.value(it.key()) - it.value();
        // The tolerance keeps tiny negative leftovers of floating-point sums, such as -1e-12, from
        // counting as a shortfall.
        if (after < -1e-9)
            left.insert(it.key(), after);
    }
    return left;
}

QSet<QString> GoodsBelowZero(const TGoodsQuantities &onHand, const TGoodsQuantities &storedOut,
                             const TGoodsQuantities &linesOut)
{
    QSet<QString> below;
    const TGoodsQuantities left = StockLeftBelowZero(onHand, storedOut, linesOut);
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        below.insert(it.key());
    return below;
}

QStringList ShortageTexts(const TGoodsQuantities &left, const QHash<QString, QString> &names,
                          const QStringList &order)
{
    QStringList texts;
    QSet<QString> named;
    for (const QString &id : order) {
        const auto it = left.constFind(id);
        // Ids that are absent from `left`, or that have already been worded, are skipped, so a
        // goods listed on several lines is named once.
        if (it == left.cend() || named.contains(id))
            continue;
        named.insert(id);
        // The shortfall is shown as a positive number; the 'g' format drops trailing zeros, so
        // -3.5 reads "3.5". An id missing from `names` gets an empty name.
        texts << QStringLiteral("%1 差%2").arg(names.value(id), QString::number(-*it, 'g', 12));
    }
    return texts;
}
