#pragma once

#include <QString>
#include <QVariant>

// Defaulting conversions of field values. A null value (valid type, no value, as a
// database NULL arrives) gives the default; an invalid QVariant is "unassigned".
// None of them throws or reports: a value that does not convert gives the default.

// The value's text read as a decimal integer (blanks around it allowed); the default
// when that text is no 32-bit integer ("12x", "3.5", "", unassigned).
int VarToIntDef(const QVariant &value, int defaultValue);

// The value's text read as a number with a decimal point; the default when it is not
// one, or when it is not finite (a NaN or infinity never comes back from here).
double VarToFloatDef(const QVariant &value, double defaultValue);

// The value's text; the default only for a null value (unassigned gives "").
// Dates and times use the fixed forms "yyyy-MM-dd", "HH:mm:ss", "yyyy-MM-dd HH:mm:ss";
// floating-point values are written by FloatToText.
QString VarToStrDef(const QVariant &value, const QString &defaultValue);

// A random whole number from 0 to 56599 as decimal text.
QString RandomNumberText();

// A double as short decimal text: at most 15 significant digits, so binary noise such
// as 0.30000000000000004 reads 0.3; whole numbers without a fraction ("12", not "12.0");
// no exponent below 1e15 in magnitude (from 1e15 on, or below 1e-4, the exponent form
// 1e+15 / 1e-05 is used); negative zero is "0". NaN and infinities give "nan", "inf", "-inf".
QString FloatToText(double value);

// A number typed with a Chinese input method, in the characters the number readers know:
// full-width digits, point, minus and plus ("－１２．５") become their ASCII forms, as does
// the minus sign U+2212; every other character stays as it is.
QString AsciiNumberText(QStringView text);

// One more than a code made of digits, keeping its width ("000099" gives "000100", "99"
// gives "100"); the next number of goods, customer and account codes.
QString IncrementDigits(QString digits);
