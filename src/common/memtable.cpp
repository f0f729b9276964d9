/*
 * Keeps rows in memory as lists of values. m_view maps each visible row position to its index in
 * m_rows, so filtering and hiding change only the view. A cursor and a Browse/Edit/Insert state
 * drive editing: edit() copies the row into m_backup, setValue and setText convert and store
 * values and run field change hooks, and post() or cancel() return to Browse. Cursor moves first
 * call leaveRow(), which posts a modified edit or cancels an unmodified one. Table hooks, each
 * suspendable by a counter, run around inserting, posting and scrolling.
 */
#include "common/memtable.h"

#include "common/conversions.h"

#include <QDateTime>
#include <bit>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Case-insensitive FNV-1a over the name's characters, so that lookups allocate nothing.
quint32 nameHash(QStringView name)
{
    // FNV-1a offset basis, with the 32-bit FNV prime below. ASCII letters are lowered directly and
    // other characters are case-folded, so names differing only in case hash alike. The hash only
    // pre-filters; fieldIndex still compares the names.
    quint32 h = 2166136261u;
    for (const QChar c : name) {
        char16_t u = c.unicode();
        if (u < 0x80) {
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u + 32);
        } else {
            u = c.toCaseFolded().unicode();
        }
        h = (h ^ u) * 16777619u;
    }
    return h;
}

bool sameValue(const QVariant &stored, const QVariant &wanted, TLocateOptions options = {})
{
    return SameStoredValue(stored, wanted, options.testFlag(TLocateOption::CaseInsensitive),
                           options.testFlag(TLocateOption::PartialKey));
}

int hookBit(THook hook)
{
    // Position of the hook's single flag bit, used as the index into m_suspended; for example,
    // flag value 4 gives 2.
    return std::countr_zero(unsigned(hook));
}

// Number of table-wide hook bits that suspendHooks and resumeHooks scan and count in m_suspended.
constexpr int TableHookCount = 5;

} // namespace

// ---------------------------------------------------------------------------------------
// Filters
// ---------------------------------------------------------------------------------------

QVariant TRowView::value(int field) const
{
    // A negative or too large index, including the -1 an unknown name gives, reads as null.
    if (field < 0 || field >= m_values->size())
        return {};
    return m_values->at(field);
}

QVariant TRowView::value(QStringView fieldName) const
{
    return value(m_table->fieldIndex(fieldName));
}

TRowFilter fieldEqual(const QString &field, const QVariant &value)
{
    // Copies the name and value. The field is looked up by name again for every row the filter
    // tests.
    return [field, value](const TRowView &row) { return sameValue(row.value(field), value); };
}

TRowFilter fieldNotEqual(const QString &field, const QVariant &value)
{
    return [field, value](const TRowView &row) {
        const QVariant stored = row.value(field);
        // A null on either side never matches in sameValue, so a stored null always passes this
        // filter, and so does every row when the wanted value is null.
        return stored.isNull() || !sameValue(stored, value);
    };
}

// ---------------------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------------------

struct TMemTable::FieldHooksEntry
{
    // Per-field hooks, each with its own suspension counter, kept parallel to m_fields by index.
    TFieldChangeHook change;
    TFieldSetTextHook setText;
    int changeSuspended = 0;
    int setTextSuspended = 0;
};

TMemTable::TMemTable(QObject *parent) : QObject(parent) {}

TMemTable::~TMemTable() = default;

bool TMemTable::fail(TTableError error, const QString &detail)
{
    // Always returns false, so callers can write "return fail(...)"; succeed() clears the error
    // the same way and returns true.
    m_error = error;
    m_errorDetail = detail;
    return false;
}

bool TMemTable::succeed()
{
    m_error = TTableError::None;
    m_errorDetail.clear();
    return true;
}

QString TMemTable::errorString() const
{
    QString text;
    switch (m_error) {
    case TTableError::None:
        return {};
    case TTableError::NoCurrentRow:
        text = u"no such row"_s;
        break;
    case TTableError::NotEditing:
        text = u"the table is not in edit or insert state"_s;
        break;
    case TTableError::UnknownField:
        text = u"unknown field"_s;
        break;
    case TTableError::InvalidValue:
        text = u"the value does not fit the field"_s;
        break;
    case TTableError::RefusedByHook:
        text = u"refused"_s;
        break;
    case TTableError::DuplicateField:
        text = u"duplicate or empty field name"_s;
        break;
    case TTableError::Busy:
        text = u"not allowed while the row is being stored"_s;
        break;
    }
    // Any detail is appended after a colon, for example "unknown field: Price".
    return m_errorDetail.isEmpty() ? text : text + u": "_s + m_errorDetail;
}

// --- fields ---

bool TMemTable::setFieldDefs(const QList<TFieldDef> &defs)
{
    // The whole list is checked before anything changes: an empty name, or a name equal to an
    // earlier one regardless of case, rejects the call and leaves the table untouched.
    std::vector<quint32> hashes;
    hashes.reserve(defs.size());
    for (qsizetype i = 0; i < defs.size(); ++i) {
        // The detail gives the position, for example #2 for the third definition.
        if (defs[i].name.isEmpty())
            return fail(TTableError::DuplicateField, u"#%1"_s.arg(i));
        for (qsizetype j = 0; j < i; ++j)
            if (defs[j].name.compare(defs[i].name, Qt::CaseInsensitive) == 0)
                return fail(TTableError::DuplicateField, defs[i].name);
        hashes.push_back(nameHash(defs[i].name));
    }
    beginReset();
    m_fields = defs;
    m_nameHashes = std::move(hashes);
    // Every field hook is dropped together with all rows; the cursor and state start over in
    // Browse.
    m_fieldHooks.assign(defs.size(), FieldHooksEntry{});
    m_rows.clear();
    m_view.clear();
    resetCursorAndState();
    endReset();
    return succeed();
}

int TMemTable::addField(const TFieldDef &def)
{
    // Unlike setFieldDefs, adding a field keeps the rows. Each row gets a null in the new column,
    // and so does a pending edit's backup, so cancel() restores a row of the right width. Returns
    // the new index, or -1 on a clash.
    if (def.name.isEmpty() || fieldIndex(def.name) >= 0) {
        fail(TTableError::DuplicateField, def.name);
        return -1;
    }
    beginReset();
    m_fields.append(def);
    m_nameHashes.push_back(nameHash(def.name));
    m_fieldHooks.emplace_back();
    for (QVariantList &row : m_rows)
        row.append(QVariant());
    if (!m_backup.isEmpty())
        m_backup.append(QVariant());
    endReset();
    succeed();
    return fieldCount() - 1;
}

const TFieldDef &TMemTable::fieldDef(int field) const
{
    // An out-of-range index returns a shared default definition instead of failing.
    static const TFieldDef none;
    if (field < 0 || field >= fieldCount())
        return none;
    return m_fields[field];
}

int TMemTable::fieldIndex(QStringView name) const
{
    const quint32 h = nameHash(name);
    // Linear scan; the hash check skips the string compare for nearly every name that does not
    // match.
    for (size_t i = 0; i < m_nameHashes.size(); ++i)
        if (m_nameHashes[i] == h &&
            QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

bool TMemTable::changeFieldDef(int field, const std::function<void(TFieldDef &)> &change)
{
    if (field < 0 || field >= fieldCount())
        return fail(TTableError::UnknownField, QString::number(field));
    // Any definition change is signalled as a full reset (aboutToReset, then tableReset,
    // stateChanged and currentRowChanged).
    beginReset();
    change(m_fields[field]);
    endReset();
    return succeed();
}

bool TMemTable::setFieldVisible(int field, bool visible)
{
    return changeFieldDef(field, [visible](TFieldDef &def) { def.visible = visible; });
}

bool TMemTable::setFieldLabel(int field, const QString &label)
{
    return changeFieldDef(field, [&label](TFieldDef &def) { def.label = label; });
}

bool TMemTable::setFieldReadOnly(int field, bool readOnly)
{
    return changeFieldDef(field, [readOnly](TFieldDef &def) { def.readOnly = readOnly; });
}

// --- signals ---

void TMemTable::beginReset()
{
    if (signalsOn())
        emit aboutToReset();
}

void TMemTable::endReset()
{
    if (!signalsOn())
        return;
    emit tableReset();
    emit stateChanged(m_state);
    emit currentRowChanged(m_cursor);
}

void TMemTable::disableControls()
{
    // Calls nest by count. Only the first one sends aboutToReset, and only the matching last
    // enableControls() runs endReset(); an enableControls() without a pending disable does
    // nothing.
    if (m_controlsDisabled++ == 0)
        emit aboutToReset();
}

void TMemTable::enableControls()
{
    if (m_controlsDisabled == 0)
        return;
    if (--m_controlsDisabled == 0)
        endReset();
}

void TMemTable::setState(TTableState state)
{
    if (m_state == state)
        return;
    m_state = state;
    if (signalsOn())
        emit stateChanged(state);
}

void TMemTable::setCursor(int row)
{
    // Compared before assigning, so a signal goes out only when the position really changes.
    const bool changed = row != m_cursor;
    m_cursor = row;
    if (changed && signalsOn())
        emit currentRowChanged(row);
}

void TMemTable::resetCursorAndState()
{
    // The cursor goes to the first visible row, or -1 when there is none; an empty view sets both
    // bof and eof. Any pending edit is dropped without hooks or signals.
    m_cursor = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    m_state = TTableState::Browse;
    m_modified = false;
    m_backup.clear();
}

// --- hooks ---

bool TMemTable::hookActive(THook hook) const
{
    // A hook runs only while its suspension counter is zero.
    return m_suspended[hookBit(hook)] == 0;
}

void TMemTable::runAfterScroll()
{
    if (m_afterScroll && hookActive(THook::AfterScroll)) {
        const TTableHook hook = m_afterScroll; // the hook may replace itself
        hook(*this);
    }
}

void TMemTable::suspendHooks(THooks hooks)
{
    // These are counters, not flags: nested suspensions need as many resumes, and resume never
    // goes below zero. The same flags also suspend the field hooks of every field present at the
    // call.
    for (int bit = 0; bit < TableHookCount; ++bit)
        if (hooks.testFlag(THook(1u << bit)))
            ++m_suspended[bit];
    for (int field = 0; field < fieldCount(); ++field)
        suspendFieldHooks(field, hooks);
}

void TMemTable::resumeHooks(THooks hooks)
{
    for (int bit = 0; bit < TableHookCount; ++bit)
        if (hooks.testFlag(THook(1u << bit)) && m_suspended[bit] > 0)
            --m_suspended[bit];
    for (int field = 0; field < fieldCount(); ++field)
        resumeFieldHooks(field, hooks);
}

void TMemTable::suspendFieldHooks(int field, THooks hooks)
{
    if (field < 0 || field >= int(m_fieldHooks.size()))
        return;
    FieldHooksEntry &entry = m_fieldHooks[field];
    if (hooks.testFlag(THook::FieldChange))
        ++entry.changeSuspended;
    if (hooks.testFlag(THook::FieldSetText))
        ++entry.setTextSuspended;
}

void TMemTable::resumeFieldHooks(int field, THooks hooks)
{
    if (field < 0 || field >= int(m_fieldHooks.size()))
        return;
    FieldHooksEntry &entry = m_fieldHooks[field];
    if (hooks.testFlag(THook::FieldChange) && entry.changeSuspended > 0)
        --entry.changeSuspended;
    if (hooks.testFlag(THook::FieldSetText) && entry.setTextSuspended > 0)
        --entry.setTextSuspended;
}

bool TMemTable::setFieldChangeHook(QStringView field, TFieldChangeHook hook)
{
    const int index = fieldIndex(field);
    if (index < 0)
        return fail(TTableError::UnknownField, field.toString());
    m_fieldHooks[index].change = std::move(hook);
    return succeed();
}

bool TMemTable::setFieldSetTextHook(QStringView field, TFieldSetTextHook hook)
{
    const int index = fieldIndex(field);
    if (index < 0)
        return fail(TTableError::UnknownField, field.toString());
    m_fieldHooks[index].setText = std::move(hook);
    return succeed();
}

void TMemTable::runFieldChange(int field)
{
    if (field >= int(m_fieldHooks.size()))
        return;
    if (!m_fieldHooks[field].change || m_fieldHooks[field].changeSuspended > 0)
        return;
    // Copied, so the hook may replace itself while it runs.
    const TFieldChangeHook hook = m_fieldHooks[field].change;
    suspendFieldHooks(field, THook::FieldChange); // never from inside itself
    hook(*this, field);
    resumeFieldHooks(field, THook::FieldChange);
}

// --- cursor ---

int TMemTable::physicalRow(int row) const
{
    // Gives -1 for any position outside the view.
    if (row < 0 || row >= rowCount())
        return -1;
    return m_view[row];
}

bool TMemTable::leaveRow()
{
    // Refused with Busy while BeforePost runs. Otherwise a modified edit is posted and an
    // unmodified one cancelled; if posting fails, the caller does not move.
    if (m_inBeforePost)
        return fail(TTableError::Busy);
    return checkBrowseMode();
}

bool TMemTable::first()
{
    if (!leaveRow())
        return false;
    // On an empty table the cursor becomes -1 and the call fails with NoCurrentRow, but
    // AfterScroll still runs.
    setCursor(isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = isEmpty();
    runAfterScroll();
    return isEmpty() ? fail(TTableError::NoCurrentRow) : succeed();
}

bool TMemTable::last()
{
    if (!leaveRow())
        return false;
    // rowCount() - 1 is -1 on an empty table, which again fails after AfterScroll.
    setCursor(rowCount() - 1);
    m_eof = true;
    m_bof = isEmpty();
    runAfterScroll();
    return isEmpty() ? fail(TTableError::NoCurrentRow) : succeed();
}

bool TMemTable::next()
{
    if (!leaveRow())
        return false;
    // At the last row, next() only sets eof and fails; the cursor stays and AfterScroll does not
    // run.
    if (m_cursor + 1 >= rowCount()) {
        m_eof = true;
        return fail(TTableError::NoCurrentRow);
    }
    setCursor(m_cursor + 1);
    m_bof = m_eof = false;
    runAfterScroll();
    return succeed();
}

bool TMemTable::prior()
{
    if (!leaveRow())
        return false;
    // At or before the first row, prior() only sets bof and fails; the cursor stays and
    // AfterScroll does not run.
    if (m_cursor <= 0) {
        m_bof = true;
        return fail(TTableError::NoCurrentRow);
    }
    setCursor(m_cursor - 1);
    m_bof = m_eof = false;
    runAfterScroll();
    return succeed();
}

bool TMemTable::setCurrentRow(int row)
{
    if (row < 0 || row >= rowCount())
        return fail(TTableError::NoCurrentRow, QString::number(row));
    if (row == m_cursor) // staying on the row keeps its edit open
        return succeed();
    if (!leaveRow())
        return false;
    if (row >= rowCount()) // storing the edit hid a row
        return fail(TTableError::NoCurrentRow, QString::number(row));
    // Posting may have hidden the old row and put the cursor on `row` (hiding the last of three
    // rows leaves it on 1). post() has then already run AfterScroll, so it is not run again here.
    const bool changed = row != m_cursor;
    setCursor(row);
    m_bof = m_eof = false;
    if (changed)
        runAfterScroll();
    return succeed();
}

bool TMemTable::locate(QStringView field, const QVariant &value, TLocateOptions options)
{
    const int index = fieldIndex(field);
    if (index < 0)
        return fail(TTableError::UnknownField, field.toString());
    if (!leaveRow())
        return false;
    // Searches the visible rows from the top, not from the cursor, and the first match becomes
    // current. With no match the cursor stays, and the detail shows the wanted value.
    for (int row = 0; row < rowCount(); ++row) {
        if (sameValue(m_rows[m_view[row]][index], value, options)) {
            setCursor(row);
            m_bof = m_eof = false;
            runAfterScroll();
            return succeed();
        }
    }
    return fail(TTableError::NoCurrentRow, StoredValueText(value));
}

// --- values ---

QVariant TMemTable::value(int row, int field) const
{
    // An unknown row or field reads as null rather than failing.
    const int physical = physicalRow(row);
    if (physical < 0 || field < 0 || field >= fieldCount())
        return {};
    return m_rows[physical][field];
}

QVariant TMemTable::value(int field) const
{
    return value(m_cursor, field);
}

QVariant TMemTable::value(QStringView field) const
{
    return value(m_cursor, fieldIndex(field));
}

QString TMemTable::text(int row, int field) const
{
    return StoredValueText(value(row, field));
}

QString TMemTable::text(int field) const
{
    return text(m_cursor, field);
}

QString TMemTable::text(QStringView field) const
{
    return text(m_cursor, fieldIndex(field));
}

QVariantList TMemTable::rowValues(int row) const
{
    const int physical = physicalRow(row);
    return physical < 0 ? QVariantList() : m_rows[physical];
}

bool TMemTable::checkSettable(int field)
{
    // Setting a value requires edit or insert state, and an index outside the fields fails, unlike
    // the getters, which read null.
    if (!isEditing())
        return fail(TTableError::NotEditing);
    if (field < 0 || field >= fieldCount())
        return fail(TTableError::UnknownField, QString::number(field));
    return true;
}

void TMemTable::storeValue(int field, QVariant converted)
{
    // Writes into the current row's physical slot and marks the row modified, so leaveRow() will
    // post it rather than cancel it.
    m_rows[m_view[m_cursor]][field] = std::move(converted);
    m_modified = true;
    if (signalsOn())
        emit valueChanged(m_cursor, field);
}

bool TMemTable::setValue(int field, const QVariant &value)
{
    if (!checkSettable(field))
        return false;
    std::optional<QVariant> converted = m_fields[field].convert(value);
    if (!converted)
        return fail(TTableError::InvalidValue, m_fields[field].name + u" = "_s + StoredValueText(value));
    storeValue(field, std::move(*converted));
    // Success is recorded before the change hook runs, so the hook's own calls may leave a
    // different error state; the method still returns true.
    succeed();
    runFieldChange(field);
    return true;
}

bool TMemTable::setValue(QStringView field, const QVariant &value)
{
    const int index = fieldIndex(field);
    if (index < 0)
        return fail(TTableError::UnknownField, field.toString());
    return setValue(index, value);
}

bool TMemTable::setText(int field, const QString &text)
{
    if (!checkSettable(field))
        return false;
    FieldHooksEntry &entry = m_fieldHooks[field];
    // A SetText hook replaces the built-in parsing: the text is stored only if the hook stores it,
    // and the hook's result alone decides success. The hook is suspended for its field while it
    // runs, so its own setText() on that field parses and stores directly.
    if (entry.setText && entry.setTextSuspended == 0) {
        const TFieldSetTextHook hook = entry.setText;
        suspendFieldHooks(field, THook::FieldSetText);
        const bool accepted = hook(*this, field, text);
        resumeFieldHooks(field, THook::FieldSetText);
        return accepted ? succeed() : fail(TTableError::RefusedByHook, fieldDef(field).name);
    }
    std::optional<QVariant> converted = m_fields[field].parseText(text);
    if (!converted)
        return fail(TTableError::InvalidValue, m_fields[field].name + u" = "_s + text);
    storeValue(field, std::move(*converted));
    succeed();
    runFieldChange(field);
    return true;
}

bool TMemTable::setText(QStringView field, const QString &text)
{
    const int index = fieldIndex(field);
    if (index < 0)
        return fail(TTableError::UnknownField, field.toString());
    return setText(index, text);
}

bool TMemTable::setValues(const QVariantList &values)
{
    if (!isEditing())
        return fail(TTableError::NotEditing);
    bool all = true;
    TTableError firstError = TTableError::None;
    QString firstDetail;
    // Values beyond the field count are ignored, and fields beyond the list keep their values.
    const int count = std::min(int(values.size()), fieldCount());
    // The loop stops if a change hook leaves edit state. After a failure the remaining fields are
    // still tried, and the first failure's error is the one reported.
    for (int field = 0; field < count && isEditing(); ++field) {
        if (!setValue(field, values[field]) && all) {
            all = false;
            firstError = m_error;
            firstDetail = m_errorDetail;
        }
    }
    return all ? succeed() : fail(firstError, firstDetail);
}

// --- state changes ---

bool TMemTable::checkBrowseMode()
{
    if (!isEditing())
        return succeed();
    if (m_modified)
        return post();
    cancel();
    return succeed();
}

bool TMemTable::makeNewRow(bool atEnd)
{
    if (!leaveRow())
        return false;
    // BeforeInsert may refuse; if it opened an edit itself, that edit is closed before the new row
    // is made.
    if (m_beforeInsert && hookActive(THook::BeforeInsert)) {
        const TBeforeHook hook = m_beforeInsert;
        if (!hook(*this))
            return fail(TTableError::RefusedByHook, u"before insert"_s);
        if (!leaveRow()) // the hook left a row in edit state
            return false;
    }
    // insert() puts the row before the current visible row and before its physical row; append()
    // puts it at the end of both. With no current row, both append.
    const bool end = atEnd || m_cursor < 0;
    const int row = end ? rowCount() : m_cursor;
    const int physical = end ? int(m_rows.size()) : m_view[m_cursor];

    if (signalsOn())
        emit rowAboutToBeInserted(row);
    m_rows.insert(m_rows.begin() + physical, QVariantList(fieldCount()));
    // When the new physical row is not the last, every view entry at or above it moves up by one.
    // For example, inserting at physical 2 turns view entries 2 and 3 into 3 and 4 before the new
    // entry 2 is placed.
    if (physical < int(m_rows.size()) - 1)
        for (int &p : m_view)
            if (p >= physical)
                ++p;
    m_view.insert(m_view.begin() + row, physical);
    m_cursor = row;
    m_bof = m_eof = false;
    m_backup.clear();
    m_modified = false;
    // The state is set directly and signalled below together with the row. AfterInsert then runs
    // with the table already in Insert state, followed by AfterScroll.
    m_state = TTableState::Insert;
    if (signalsOn()) {
        emit rowInserted(row);
        emit stateChanged(m_state);
        emit currentRowChanged(row);
    }
    succeed();
    if (m_afterInsert && hookActive(THook::AfterInsert)) {
        const TTableHook hook = m_afterInsert;
        hook(*this);
    }
    runAfterScroll();
    return true;
}

bool TMemTable::insert()
{
    return makeNewRow(false);
}

bool TMemTable::append()
{
    return makeNewRow(true);
}

bool TMemTable::edit()
{
    if (isEditing())
        return succeed();
    // Editing an empty table inserts a new row instead.
    if (isEmpty())
        return insert();
    // The copy cancel() restores. m_modified starts false, so leaving an untouched edit cancels it
    // instead of posting it.
    m_backup = m_rows[m_view[m_cursor]];
    m_modified = false;
    setState(TTableState::Edit);
    return succeed();
}

void TMemTable::removeFromView(int row, bool dropRow)
{
    // With dropRow false the row is only hidden and stays in m_rows. With dropRow true it is
    // deleted, and every higher physical index in the view moves down by one.
    const int physical = m_view[row];
    if (signalsOn())
        emit rowAboutToBeRemoved(row);
    m_view.erase(m_view.begin() + row);
    if (dropRow) {
        m_rows.erase(m_rows.begin() + physical);
        if (physical < int(m_rows.size()))
            for (int &p : m_view)
                if (p > physical)
                    --p;
    }
    if (signalsOn())
        emit rowRemoved(row);
    // the cursor keeps its position (now the next row) or falls back to the new last row
    const int cursor = std::min(row, rowCount() - 1);
    m_cursor = -2; // make setCursor() report the row that moved under the cursor
    setCursor(cursor);
    if (isEmpty())
        m_bof = m_eof = true;
}

bool TMemTable::post()
{
    if (m_inBeforePost)
        return fail(TTableError::Busy);
    if (!isEditing())
        return fail(TTableError::NotEditing);
    // While the hook runs, m_inBeforePost makes post(), cursor moves and deleteRow() fail with
    // Busy, but the hook may still set values of the row.
    if (m_beforePost && hookActive(THook::BeforePost)) {
        const TBeforeHook hook = m_beforePost;
        m_inBeforePost = true;
        const bool accepted = hook(*this);
        m_inBeforePost = false;
        if (!accepted || !isEditing()) // refused, or the hook dropped the row itself
            return fail(TTableError::RefusedByHook, u"before post"_s);
    }
    m_backup.clear();
    m_modified = false;
    setState(TTableState::Browse);
    // A posted row that fails the active filter is hidden but kept. AfterPost then sees the cursor
    // on the row that took its place, and AfterScroll follows.
    const bool hide = filtered() && !passesFilter(m_view[m_cursor]);
    if (hide)
        removeFromView(m_cursor, false);
    succeed();
    if (m_afterPost && hookActive(THook::AfterPost)) {
        const TTableHook hook = m_afterPost;
        hook(*this);
    }
    if (hide)
        runAfterScroll();
    return true;
}

void TMemTable::cancel()
{
    if (!isEditing())
        return;
    // Cancelling an insert deletes the new row, signals Browse after the removal, and runs
    // AfterScroll because the cursor lands on another row.
    if (m_state == TTableState::Insert) {
        m_modified = false;
        m_state = TTableState::Browse;
        removeFromView(m_cursor, true);
        if (signalsOn())
            emit stateChanged(m_state);
        runAfterScroll();
        return;
    }
    // Cancelling an edit restores the backup; valueChanged with field -1 stands for the whole row.
    // The cursor stays, so AfterScroll does not run.
    m_rows[m_view[m_cursor]] = m_backup;
    m_backup.clear();
    m_modified = false;
    if (signalsOn())
        emit valueChanged(m_cursor, -1);
    setState(TTableState::Browse);
}

bool TMemTable::deleteRow()
{
    if (m_inBeforePost)
        return fail(TTableError::Busy);
    // During an insert, deleting only cancels the new row.
    if (m_state == TTableState::Insert) {
        cancel();
        return succeed();
    }
    if (isEmpty())
        return fail(TTableError::NoCurrentRow);
    // A pending edit of the row is discarded without BeforePost, and the row is deleted even if it
    // was modified.
    m_backup.clear();
    m_modified = false;
    setState(TTableState::Browse);
    removeFromView(m_cursor, true);
    runAfterScroll();
    return succeed();
}

void TMemTable::clear()
{
    // The fields stay; the rows, view, edit and cursor go. AfterScroll runs even though no row is
    // left.
    beginReset();
    m_rows.clear();
    m_view.clear();
    resetCursorAndState();
    endReset();
    runAfterScroll();
    succeed();
}

bool TMemTable::appendRecord(const QVariantList &values)
{
    if (!append())
        return false;
    if (!setValues(values)) {
        // The error is saved before cancel(), which may run AfterScroll hooks that change it, and
        // is reported afterwards.
        const TTableError error = m_error;
        const QString detail = m_errorDetail;
        cancel();
        return fail(error, detail);
    }
    if (!post()) {
        const TTableError error = m_error;
        const QString detail = m_errorDetail;
        cancel();
        return fail(error, detail);
    }
    return true;
}

// --- filter ---

bool TMemTable::passesFilter(int physical) const
{
    // The filter sees the physical row through a TRowView, which reads fields by index or name.
    return m_filter(TRowView(*this, m_rows[physical]));
}

bool TMemTable::applyFilterChange(const std::function<void()> &change)
{
    // Any edit is closed first; if that fails, nothing changes. The view is then rebuilt from all
    // physical rows in physical order, so hidden rows that now pass come back, and the cursor
    // returns to the first row.
    if (!leaveRow())
        return false;
    beginReset();
    change();
    m_view.clear();
    m_view.reserve(m_rows.size());
    const bool filtering = filtered();
    for (int physical = 0; physical < int(m_rows.size()); ++physical)
        if (!filtering || passesFilter(physical))
            m_view.push_back(physical);
    resetCursorAndState();
    endReset();
    runAfterScroll();
    return succeed();
}

bool TMemTable::setFilter(TRowFilter filter)
{
    // With filtering off, a new filter is only stored; it takes effect on setFiltered(true).
    if (!m_filtered) {
        m_filter = std::move(filter);
        return succeed();
    }
    return applyFilterChange([this, &filter] { m_filter = std::move(filter); });
}

bool TMemTable::setFiltered(bool on)
{
    if (on == m_filtered)
        return succeed();
    // With no filter set, the switch is only recorded; the view is rebuilt once a filter is set
    // while filtering is on.
    if (!m_filter) {
        m_filtered = on;
        return succeed();
    }
    return applyFilterChange([this, on] { m_filtered = on; });
}

// ---------------------------------------------------------------------------------------
// Guards
// ---------------------------------------------------------------------------------------

THookGuard::THookGuard(TMemTable &table, THooks hooks) : m_table(&table), m_hooks(hooks)
{
    // Suspends in the constructor; release() resumes exactly the same hooks.
    table.suspendHooks(hooks);
}

THookGuard::THookGuard(TMemTable &table, const QStringList &fields, THooks hooks)
    : m_table(&table), m_hooks(hooks & FieldHooks), m_forFields(true)
{
    // Names that match no field are skipped, and only the field hook flags are kept; the guard
    // remembers indexes, not names.
    for (const QString &name : fields) {
        const int field = table.fieldIndex(name);
        if (field >= 0) {
            m_fields.append(field);
            table.suspendFieldHooks(field, m_hooks);
        }
    }
}

THookGuard::THookGuard(THookGuard &&other) noexcept
    : m_table(std::move(other.m_table)), m_hooks(other.m_hooks),
      m_fields(std::move(other.m_fields)), m_forFields(other.m_forFields)
{
    // The moved-from guard releases nothing.
    other.m_table = nullptr;
}

void THookGuard::release()
{
    // A released or moved-from guard does nothing, so a second release() is harmless.
    if (!m_table)
        return;
    if (m_forFields) {
        for (const int field : std::as_const(m_fields))
            m_table->resumeFieldHooks(field, m_hooks);
    } else {
        m_table->resumeHooks(m_hooks);
    }
    m_table = nullptr;
}
