#pragma once

#include "common/memtable.h"

#include <QList>
#include <QString>
#include <QStringList>

// How an editor shows a field.
enum class TInputKind
{
    Line,   // single-line edit
    Number, // single-line edit for a number, left-aligned
    Combo,  // editable drop-down list filled from the local table's values
    Memo,   // several lines
    Date,   // a day, with a calendar
};

// One field of a master data table: its kind and size, its list column and editor input.
struct TFamilyField
{
    QString name;
    TFieldKind kind = TFieldKind::Text;
    int size = 0;   // text size in GBK bytes
    QString title;  // list column title and editor label
    int width = 10; // list column width in characters
    TInputKind input = TInputKind::Line;
    int decimals = 3;      // numbers: decimals shown at most
    QString editorLabel{}; // empty: the title

    QString label() const { return editorLabel.isEmpty() ? title : editorLabel; }
};

// The values in which the goods, customer and account pages differ: the pages are one
// family, and each member is one of these.
struct TMasterFamily
{
    QString listClass;     // "TGoodsListForm"
    QString editClass;     // "TGoodsInfoEditForm"
    QString tableName;     // "goodsinfo"
    QString defaultOrder;  // "goodsno"
    QString cueText;       // the search box's cue
    QString printTitle;    // print and export title
    QString importColumns; // the columns an import reads
    QString nameField;     // pinyin source, import filter
    QString pinyinField;
    QString numberField; // next number on a new record
    // The balance the service keeps from the partner's or account's books: shown, never
    // typed (empty: none). An import's balance column becomes the opening balance.
    QString balanceField;
    QString openingField;     // the opening balance a person types (empty: none)
    QString openingDateField; // the day it counts from; today on a new record
    // What an editor's save is held to as the row it loaded ("basetime"): "savetime" where
    // the service also moves the row for its balance, which is no conflict with an edit.
    QString stampField = QStringLiteral("updatetime");
    QStringList zeroFields;  // new record: set to 0
    QStringList comboFields; // drop-down lists from the local table
    QString extraRefresh;    // synchronised as well on "同步(&R)" (empty: none)
    QString missingMessage;  // number or name missing on save
    QString addCaption;      // editor page captions
    QString editCaption;
    QList<TFamilyField> fields; // in table order, which is also the editor's input order
    QStringList listColumns;    // the list's columns in order

    // The in-memory fields of the list and the editor: the family's fields in list column
    // order, the others hidden, then the hidden row-convention fields.
    QList<TFieldDef> fieldDefs() const;
    const TFamilyField *field(QStringView name) const;
};

const TMasterFamily &GoodsFamily();
const TMasterFamily &CustFamily();
const TMasterFamily &FinaFamily();
// The three members, goods first.
QList<const TMasterFamily *> MasterFamilies();
