#pragma once

#include <QString>

// Money amounts in Chinese capital numerals, as printed on bills and receipts.

// The amount with units, e.g. 1234.5 → 壹仟贰佰叁拾肆元伍角, 1 → 壹元整, -12.3 → 负壹拾贰元叁角.
// Rounded to cents. Amounts below 1 read from their first non-zero unit (0.05 → 伍分), and an
// empty 万 group under a 亿 digit reads as 零 (100000001 → 壹亿零壹元整).
// Empty for 0, below 0.01, above 999999999999.99, NaN and infinities; a negative amount below
// 0.01 in magnitude gives "负" alone.
QString AmountToCapitals(double amount);

// The amount in cents as bare capital digits, for the digit boxes of printed forms,
// e.g. 1234.5 → 壹贰叁肆伍零, 0 → 零, -12.3 → 负壹贰叁零. Cents are rounded with ties to
// even. Empty for NaN, infinities and amounts of 10^16 or more in magnitude (a bound well
// inside the 64-bit range of the cent count).
QString AmountToCapitalDigits(double amount);
