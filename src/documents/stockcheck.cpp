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
        if (!id.isEmpty() && lines.value(row, dir).toInt() < 0)
            out[id] += lines.value(row, num).toDouble();
    }
    return out;
}

QSet<QString> GoodsBelowZero(const TGoodsQuantities &onHand, const TGoodsQuantities &storedOut,
                             const TGoodsQuantities &linesOut)
{
    QSet<QString> below;
    for (auto it = linesOut.cbegin(); it != linesOut.cend(); ++it) {
        const auto stock = onHand.constFind(it.key());
        if (stock == onHand.cend())
            continue;
        if (*stock + storedOut.value(it.key()) - it.value() < -1e-9)
            below.insert(it.key());
    }
    return below;
}
