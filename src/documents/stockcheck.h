#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class TMemTable;

// Quantities per goods id.
using TGoodsQuantities = QHash<QString, double>;

// What the lines of a bill take out of stock (sale lines; goodsnumdir -1), per goods, over
// the lines the table shows.
TGoodsQuantities QuantitiesOut(const TMemTable &lines);

// The goods whose stock would fall below zero once the bill is saved: the stock on hand
// (which already contains what the bill took out when it was last stored) plus that stored
// quantity, less what the lines take out now. Goods without a known stock are left out.
// The stock each such goods would be left with (below zero), by goods id.
TGoodsQuantities StockLeftBelowZero(const TGoodsQuantities &onHand,
                                    const TGoodsQuantities &storedOut,
                                    const TGoodsQuantities &linesOut);

QSet<QString> GoodsBelowZero(const TGoodsQuantities &onHand, const TGoodsQuantities &storedOut,
                             const TGoodsQuantities &linesOut);

// "电钻 差3.5" for each goods left below zero, named by `names` (goods id to name), in the
// order of `order` (goods ids, e.g. as the lines list them).
QStringList ShortageTexts(const TGoodsQuantities &left, const QHash<QString, QString> &names,
                          const QStringList &order);
