#pragma once

#include <QString>
#include <optional>

class TDataIntf;

// What the bill pages ask of the unit's local database.

// Marks the local lines of a bill deleted and waiting for upload (before the bill's header
// is deleted on the service); returns how many lines there were.
int MarkBillLinesDeleted(TDataIntf &data, const QString &batchId);

// The stock on hand of a goods row as the local copy has it; nothing for unknown or
// deleted goods and a goods row without a quantity.
std::optional<double> LocalStockOnHand(const TDataIntf &data, const QString &goodsId);
