#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// How report values become text: the display formats of text objects and the formatting
// functions templates call. Texts are fixed, never the user's locale.

// The text of a value without a format: numbers with up to 15 significant digits, dates
// "yyyy-MM-dd" (with " HH:mm:ss" when the time is not midnight), booleans "True"/"False".
QString ReportValueText(const QVariant &value);

// The value in a display format:
//   "%g"            up to 15 significant digits            1234.5  → 1234.5
//   "%2.2m"         money: "¥", thousands, two decimals    1234.5  → ¥1,234.50
//   "%2.2f" "%.0f"  fixed decimals                         1234.5  → 1234.50
//   "%2.2n"         thousands and fixed decimals           1234.5  → 1,234.50
//   "%d"            a whole number                         1234.5  → 1234
//   a date pattern  (FormatReportDateTime) for dates       "yyyy年m月d日"
//   a number pattern (FormatReportFloat) for numbers       "#,##0.00"
// A value the format does not fit (text under "%g") keeps its plain text; null is empty.
// With `hideZeros` a numeric zero gives the empty text.
QString FormatReportValue(const QVariant &value, const QString &format, bool hideZeros);

// Number patterns: "0" a digit always shown, "#" a digit shown when significant, "." the
// decimal point, "," thousands; other characters are copied; "a;b" uses b for negatives.
// Halves round away from zero.
QString FormatReportFloat(const QString &pattern, double value);

// Date patterns: yyyy yy, m mm (month; minutes after h), d dd, h hh, n nn (minutes), s ss,
// zzz, text in quotes copied as it is; other characters copied.
QString FormatReportDateTime(const QString &pattern, const QDateTime &value);

// A value read as a number, as arithmetic and the numeric formats read it: numbers,
// booleans and texts in C form ("12.5", " 3 "). nullopt for anything else.
std::optional<double> ReportNumber(const QVariant &value);
// A value read as a date-time: date-times, dates and texts in "yyyy-MM-dd[ HH:mm:ss]" form.
QDateTime ReportDateTime(const QVariant &value);
bool IsReportNumber(const QVariant &value);
