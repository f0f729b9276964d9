#pragma once

#include "common/fieldvalue.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

// TMemTable: the in-memory table every page, the local store, the row JSON and the
// synchronisation work on. It holds field definitions, rows of QVariant values, a cursor,
// a browse/edit/insert state, an optional row filter and hooks around insert, post and
// scroll, much as a data-aware form expects of its dataset.
//
//   TMemTable goods;
//   goods.setFieldDefs({{.name = u"id"_s, .kind = TFieldKind::Text, .size = 36, .visible = false},
//                       {.name = u"goodsname"_s, .kind = TFieldKind::Text, .size = 50,
//                        .label = u"品名"_s},
//                       {.name = u"goodsnum"_s, .kind = TFieldKind::Float, .label = u"库存"_s}});
//   goods.append();                         // insert state, new row current
//   goods.setValue(u"goodsname", name);     // converted and cut by the field's rule
//   if (!goods.post()) qWarning() << goods.errorString();
//   goods.setFilter(fieldNotEqual(u"changeflag"_s, ChangeFlag::Deleted));  // "changeflag<>3"
//   goods.setFiltered(true);
//   for (goods.first(); !goods.eof(); goods.next()) ...
//
// For code written against a client dataset: EmptyDataSet or close-and-create is clear();
// FieldByName(x).AsString / .Value / .Text := are text(x) / value(x) / setText(x, ...);
// Filter and Filtered are setFilter() and setFiltered(); DisableControls/EnableControls is
// TControlsGuard; saving and clearing event handlers is THookGuard; the grid's data source
// is TMemTableModel and the data-aware edits are TFieldBinder.
//
// Row numbers in this interface always count the rows the filter lets through (the rows a
// grid shows), from 0; -1 is "no row". Nothing here throws or asserts on bad input: an
// operation that cannot be done returns false (or an empty value), leaves the table as it
// was and sets lastError()/errorString().
//
// The after-scroll hook runs after first() and last(), after every other move that changed
// the current row, after insert()/append(), deleteRow(), a cancelled insert, a post that hid
// the row, clear(), and a filter change. Hooks may call the table again (an after-post hook
// may edit() again, a set-text hook may cancel()); post() and cursor moves from inside a
// before-post hook are refused (Busy).

enum class TTableState
{
    Browse,
    Edit,
    Insert
};

enum class TTableError
{
    None,
    NoCurrentRow,   // no row there: empty table, row out of range, end reached, not located
    NotEditing,     // a value was set or post() called in browse state
    UnknownField,   // no field of that name or number
    InvalidValue,   // the field's conversion refused the value
    RefusedByHook,  // a before-hook (or set-text hook) returned false
    DuplicateField, // two fields with the same name (without regard to case)
    Busy,           // post() or a cursor move called from inside a before-post hook
};

// The hooks of a table. Before-hooks return false to refuse the operation: the operation
// then returns false with TTableError::RefusedByHook and the table stays as it was before
// the call (a refused post stays in its edit or insert state with the values typed so far).
enum class THook : unsigned
{
    AfterScroll = 0x01,  // the current row changed (see TMemTable for when exactly)
    BeforeInsert = 0x02, // before a new row is made by insert() or append(); may refuse
    AfterInsert = 0x04,  // the new row is current and in insert state (set defaults here)
    BeforePost = 0x08,   // before a row is stored; may change values or refuse
    AfterPost = 0x10,    // the row is stored, the table in browse state
    FieldChange = 0x20,  // per field: after its value was set, from any source
    FieldSetText = 0x40, // per field: replaces the storing of text typed by a user
};
Q_DECLARE_FLAGS(THooks, THook)
Q_DECLARE_OPERATORS_FOR_FLAGS(THooks)

// The five hooks that the row readers detach while they fill a table.
inline constexpr THooks DataHooks{THook::AfterScroll, THook::BeforeInsert, THook::AfterInsert,
                                  THook::BeforePost, THook::AfterPost};
// The two per-field hooks.
inline constexpr THooks FieldHooks{THook::FieldChange, THook::FieldSetText};

enum class TLocateOption : unsigned
{
    CaseInsensitive = 0x1,
    PartialKey = 0x2
};
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

class TMemTable;

// Read access to one row, handed to filter predicates.
class TRowView
{
public:
    TRowView(const TMemTable &table, const QVariantList &values)
        : m_table(&table), m_values(&values)
    {
    }
    QVariant value(int field) const;
    QVariant value(QStringView fieldName) const; // null for an unknown field
    const TMemTable &table() const { return *m_table; }

private:
    const TMemTable *m_table;
    const QVariantList *m_values;
};

// A row filter: true keeps the row visible.
using TRowFilter = std::function<bool(const TRowView &row)>;

// "field = value" and "field<>value". Numbers compare by value whatever their type, other
// values by their text. A null field equals nothing and differs from everything, so
// fieldNotEqual(u"changeflag"_s, ChangeFlag::Deleted) keeps a row whose changeflag is null.
TRowFilter fieldEqual(const QString &field, const QVariant &value);
TRowFilter fieldNotEqual(const QString &field, const QVariant &value);

using TTableHook = std::function<void(TMemTable &table)>;
using TBeforeHook = std::function<bool(TMemTable &table)>; // false refuses
using TFieldChangeHook = std::function<void(TMemTable &table, int field)>;
// Called by setText() in place of storing the text; it stores what it wants itself and
// returns false to refuse the input. While it runs, setText() on its own field stores the
// text the normal way (so the hook can check, store and recalculate). It may also cancel().
using TFieldSetTextHook = std::function<bool(TMemTable &table, int field, const QString &text)>;

class TMemTable : public QObject
{
    Q_OBJECT

public:
    explicit TMemTable(QObject *parent = nullptr);
    ~TMemTable() override;

    // --- fields ---
    // Replaces all fields and removes all rows. Refused (false, DuplicateField) when two
    // names are equal without regard to case or a name is empty.
    bool setFieldDefs(const QList<TFieldDef> &defs);
    // Adds a field at the end; existing rows get null in it. Returns its number or -1.
    int addField(const TFieldDef &def);
    int fieldCount() const { return int(m_fields.size()); }
    const QList<TFieldDef> &fieldDefs() const { return m_fields; }
    // The definition of field `field`; a default definition for a bad number.
    const TFieldDef &fieldDef(int field) const;
    // Number of the field named `name` (without regard to case), -1 when there is none.
    int fieldIndex(QStringView name) const;
    bool setFieldVisible(int field, bool visible);
    bool setFieldLabel(int field, const QString &label);
    bool setFieldReadOnly(int field, bool readOnly);

    // --- rows and cursor ---
    int rowCount() const { return int(m_view.size()); } // rows the filter shows
    int totalRowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int currentRow() const { return m_cursor; } // -1 when empty
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }

    // Cursor moves store a pending edit first (see checkBrowseMode()); when that is
    // refused, the cursor stays and the move returns false.
    // They return false (with lastError() NoCurrentRow) when there is no row to go to.
    bool first();
    bool last();
    bool next();  // at the last row: stays, eof() becomes true, returns false
    bool prior(); // at the first row: stays, bof() becomes true, returns false
    bool setCurrentRow(int row);
    // Moves to the first row whose field equals `value` (texts compared by the options).
    bool locate(QStringView field, const QVariant &value, TLocateOptions options = {});

    // --- values (current row unless a row is given) ---
    QVariant value(int field) const;
    QVariant value(QStringView field) const;
    QVariant value(int row, int field) const;
    QString text(int field) const;
    QString text(QStringView field) const;
    QString text(int row, int field) const;
    bool isNull(int field) const { return value(field).isNull(); }
    bool isNull(QStringView field) const { return value(field).isNull(); }
    QVariantList rowValues(int row) const; // empty list for a bad row

    // Setting needs edit or insert state. setValue converts by TFieldDef::convert() and runs
    // the field's change hook; setText is user input: the field's set-text hook when it
    // has one, otherwise TFieldDef::parseText() and then as setValue.
    bool setValue(int field, const QVariant &value);
    bool setValue(QStringView field, const QVariant &value);
    bool setText(int field, const QString &text);
    bool setText(QStringView field, const QString &text);
    // Sets fields 0.. from `values` (a shorter list leaves the rest); false when any field
    // refused its value (the others are set).
    bool setValues(const QVariantList &values);

    // --- state ---
    TTableState state() const { return m_state; }
    bool isEditing() const { return m_state != TTableState::Browse; }
    bool isModified() const { return m_modified; } // a value was set since edit/insert

    // insert() makes a new row before the current one, append() one after the last; both
    // store a pending edit first, run before-insert (may refuse), make the row current in
    // insert state and run after-insert and after-scroll.
    bool insert();
    bool append();
    // Puts the current row into edit state (true at once when already editing). On an
    // empty table it inserts a row instead, as a data-aware input expects.
    bool edit();
    // Stores the row being edited: before-post (may refuse or change values), then the row
    // is kept, the state returns to browse and after-post runs. A stored row that the
    // filter no longer shows disappears from the cursor, which keeps its position (the
    // next row) or moves to the new last row. post() in browse state is an error.
    bool post();
    // Drops the edit: an edited row gets its values back, an inserted row disappears.
    void cancel();
    // Posts when modified, cancels otherwise (what moving away from a row does).
    bool checkBrowseMode();
    // Removes the current row (an inserted row is cancelled instead).
    bool deleteRow();
    // Empties the table; fields, filter and hooks stay.
    void clear();
    // Appends a row with `values`, posts it (hooks run as for append()).
    bool appendRecord(const QVariantList &values);

    // --- filter ---
    // The filter hides rows while filtering is on; the two are set separately, so a table
    // can carry its filter before filtering is switched on. A change that alters what is
    // shown stores a pending edit first and moves to the first row; false when that store
    // was refused (nothing changed then).
    //   table.setFilter(fieldNotEqual(u"changeflag"_s, ChangeFlag::Deleted));
    //   table.setFiltered(true);
    bool setFilter(TRowFilter filter);
    bool setFiltered(bool on);
    bool filtered() const { return m_filtered && m_filter; }
    bool isFilterOn() const { return m_filtered; }

    // --- hooks ---
    void setAfterScroll(TTableHook hook) { m_afterScroll = std::move(hook); }
    void setBeforeInsert(TBeforeHook hook) { m_beforeInsert = std::move(hook); }
    void setAfterInsert(TTableHook hook) { m_afterInsert = std::move(hook); }
    void setBeforePost(TBeforeHook hook) { m_beforePost = std::move(hook); }
    void setAfterPost(TTableHook hook) { m_afterPost = std::move(hook); }
    bool setFieldChangeHook(QStringView field, TFieldChangeHook hook);
    bool setFieldSetTextHook(QStringView field, TFieldSetTextHook hook);
    // Detaching: a suspended hook stays installed but does not run until every suspension
    // is resumed. Prefer THookGuard; these are for detaching across calls. The field hook
    // bits given to suspendHooks()/resumeHooks() apply to every field.
    void suspendHooks(THooks hooks);
    void resumeHooks(THooks hooks);
    void suspendFieldHooks(int field, THooks hooks);
    void resumeFieldHooks(int field, THooks hooks);
    // A field's change hook never runs again from inside itself.

    // --- display updates ---
    // While disabled (calls nest) the table sends no signals: models and inputs are told
    // once, with tableReset(), when the last enableControls() comes. Hooks still run.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_controlsDisabled > 0; }

    TTableError lastError() const { return m_error; }
    QString errorString() const;

signals:
    // The structural signals come in pairs around the change, like a model's.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void valueChanged(int row, int field); // field -1: the whole row
    void aboutToReset();                   // fields, filter or all rows are about to change
    void tableReset();
    void currentRowChanged(int row);
    void stateChanged(TTableState state);

private:
    struct FieldHooksEntry;

    bool fail(TTableError error, const QString &detail = {});
    bool succeed();
    int physicalRow(int row) const;
    bool passesFilter(int physical) const;
    bool applyFilterChange(const std::function<void()> &change);
    bool changeFieldDef(int field, const std::function<void(TFieldDef &)> &change);
    bool leaveRow();
    bool makeNewRow(bool atEnd);
    void removeFromView(int row, bool dropRow);
    bool checkSettable(int field);
    void storeValue(int field, QVariant converted);
    void runFieldChange(int field);
    void runAfterScroll();
    bool hookActive(THook hook) const;
    void beginReset();
    void endReset();
    bool signalsOn() const { return m_controlsDisabled == 0; }
    void setState(TTableState state);
    void setCursor(int row);
    void resetCursorAndState();

    QList<TFieldDef> m_fields;
    std::vector<quint32> m_nameHashes; // case-insensitive hash of each field name
    std::vector<QVariantList> m_rows;  // all rows in table order
    std::vector<int> m_view;           // physical numbers of the rows the filter shows
    int m_cursor = -1;                 // position in m_view
    bool m_bof = true;
    bool m_eof = true;

    TTableState m_state = TTableState::Browse;
    bool m_modified = false;
    QVariantList m_backup; // the edited row's values before edit()
    bool m_inBeforePost = false;

    TRowFilter m_filter;
    bool m_filtered = false;

    TTableHook m_afterScroll;
    TBeforeHook m_beforeInsert;
    TTableHook m_afterInsert;
    TBeforeHook m_beforePost;
    TTableHook m_afterPost;
    int m_suspended[5] = {};                   // per table hook, by bit position
    std::vector<FieldHooksEntry> m_fieldHooks; // one per field

    int m_controlsDisabled = 0;
    TTableError m_error = TTableError::None;
    QString m_errorDetail;
};

// Detaches hooks for the guard's lifetime (nesting is fine): table hooks, or the field hooks
// of some fields. Unknown field names are ignored. If the table is destroyed first, the
// guard does nothing.
//
//   { THookGuard quiet(table, DataHooks); ...fill... }          // as the row readers do
//   { THookGuard lines(table, {u"goodsnum"_s, u"goodsprice"_s}); ...recalc... }
class THookGuard
{
public:
    THookGuard(TMemTable &table, THooks hooks);
    THookGuard(TMemTable &table, const QStringList &fields, THooks hooks = FieldHooks);
    ~THookGuard() { release(); }
    THookGuard(const THookGuard &) = delete;
    THookGuard &operator=(const THookGuard &) = delete;
    THookGuard(THookGuard &&other) noexcept;
    THookGuard &operator=(THookGuard &&) = delete;
    // Resumes the hooks now instead of at the end of the scope.
    void release();

private:
    QPointer<TMemTable> m_table;
    THooks m_hooks;
    QList<int> m_fields; // empty: table hooks
    bool m_forFields = false;
};

// Disables the table's controls for its lifetime (see TMemTable::disableControls).
class TControlsGuard
{
public:
    explicit TControlsGuard(TMemTable &table) : m_table(&table) { table.disableControls(); }
    ~TControlsGuard()
    {
        if (m_table)
            m_table->enableControls();
    }
    TControlsGuard(const TControlsGuard &) = delete;
    TControlsGuard &operator=(const TControlsGuard &) = delete;

private:
    QPointer<TMemTable> m_table;
};
