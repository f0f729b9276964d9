#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// Values written into the conditions the list pages send ("wherestr"): the service parses
// them, so a value must read back as exactly what was meant.

// A date in the fixed form the service reads: "yyyy-MM-dd".
QString ConditionDate(const QDate &date);

// A text value between single quotes, a quote inside written twice: O'Neil → 'O''Neil'.
QString ConditionText(const QString &text);

// The selection of a bill's lines in their order: {"batchid":"…","orderby":"recno"}.
QByteArray BillLinesWhere(const QString &batchId);
