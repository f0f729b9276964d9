#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// The kinds of values a table field holds and the rules that convert, read and show them:
// what every table, grid, binder and serialiser of the client agrees on.

// Kinds of fields and how each stores its value (null is an invalid QVariant in every kind).
enum class TFieldKind
{
    Text,     // QString, at most `size` bytes in code page 936 (longer values are cut)
    Memo,     // QString without a length limit
    SmallInt, // int, 16-bit range
    Integer,  // int, 32-bit range
    LargeInt, // qlonglong
    Float,    // double
    Currency, // double, shown as money (two decimals)
    Boolean,  // bool
    DateTime, // QDateTime in local time (others are converted); text "yyyy-MM-dd HH:mm:ss"
    Blob,     // QByteArray
};

// The kinds that hold numbers (shown right-aligned, summed, read as numbers on import).
constexpr bool IsNumberKind(TFieldKind kind)
{
    return kind == TFieldKind::SmallInt || kind == TFieldKind::Integer ||
           kind == TFieldKind::LargeInt || kind == TFieldKind::Float ||
           kind == TFieldKind::Currency;
}

// One field of a table. Names are matched without regard to case.
struct TFieldDef
{
    QString name{};
    TFieldKind kind = TFieldKind::Text;
    int size = 0;          // Text only: the limit in code-page-936 bytes; 0 means no limit
    QString label{};       // column caption; empty shows the name
    bool visible = true;   // hidden fields are no grid columns but keep their values
    bool readOnly = false; // inputs (grid, binder) may not change it; code still may

    // The value stored for `value` (conversion rule of the field's kind), std::nullopt when
    // the value cannot be taken: a list or map, an out-of-range integer, NaN or infinity,
    // a text that is no date-time for a DateTime field, a non-truth text for a Boolean.
    // An empty text gives null in every kind but Text and Memo; a text that is no number
    // gives 0 in the number kinds; a double given to an integer kind is rounded to even.
    std::optional<QVariant> convert(const QVariant &value) const;

    // Stricter reading of text typed by a user: as convert(), but a text that is no number
    // is refused in the number kinds instead of becoming 0.
    std::optional<QVariant> parseText(const QString &text) const;

    // The field's text of a stored value ("" for null): numbers in C-locale form with up to
    // 15 significant digits, booleans "True"/"False", date-times "yyyy-MM-dd HH:mm:ss",
    // blobs their bytes read as UTF-8.
    QString text(const QVariant &stored) const;

    // What a grid shows: text(), except currency with two decimals and blobs as "(BLOB)".
    QString displayText(const QVariant &stored) const;

    QString caption() const { return label.isEmpty() ? name : label; }
};

// The text of a stored or given value as a table shows it (as TFieldDef::text, for a value
// of any kind): "" for null.
QString StoredValueText(const QVariant &value);

// Whether a stored value is the one looked for, as a search matches them: numbers by value
// (unless a leading part is wanted), everything else by its text, optionally without regard
// to case or matching only the start. A null on either side matches nothing.
bool SameStoredValue(const QVariant &stored, const QVariant &wanted, bool caseInsensitive,
                     bool partialKey);
