/*
 * Implements the record editor shared by goods, customers and accounts. The constructor gives it a
 * one-row TMemTable built from the family's field definitions, makes that table the page's data
 * set, and builds one bound input per visible field. NewRecord fills in the next number, the zero
 * fields and the opening date, while EditRecord locks the stock input before loading.
 * AfterDataLoaded supplies a missing opening date, and PrepareInputs refreshes the drop-down lists
 * from the local store. btnSaveClick checks the number, name, typed inputs and opening stock,
 * posts the pending edit and then calls SaveRecord; meanwhile key releases in the name input keep
 * the pinyin field in step.
 */
#include "masterdata/mastereditform.h"

#include "common/fieldbinder.h"
#include "common/memtable.h"
#include "common/pinyin.h"
#include "common/wirefields.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "store/dataintf.h"
#include "store/storeerror.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// The goods' stock column: typed only as a new goods' opening stock.
const QString StockField = QStringLiteral("goodsnum");

TDataIntf *dataIntf()
{
    TShellObjects *shell = TShellObjects::instance();
    // Null when there is no shell or it holds no data interface, and every caller checks for that.
    return shell ? shell->services().dataIntf : nullptr;
}

QWidget *makeInput(const TFamilyField &field, QWidget *parent)
{
    // Line breaks out to the plain line edit after the switch, which also catches any value
    // outside the listed kinds.
    switch (field.input) {
    case TInputKind::Combo: {
        auto *box = new QComboBox(parent);
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    }
    case TInputKind::Memo: {
        auto *memo = new QPlainTextEdit(parent);
        memo->setTabChangesFocus(true);
        memo->setMaximumHeight(90);
        return memo;
    }
    case TInputKind::Number: {
        auto *edit = new QLineEdit(parent);
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return edit;
    }
    case TInputKind::Date: {
        auto *date = new QDateEdit(parent);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return date;
    }
    case TInputKind::Line:
        break;
    }
    return new QLineEdit(parent);
}

} // namespace

TMasterEditForm::TMasterEditForm(const TMasterFamily &family, QWidget *parent)
    : TBaseInfoEditForm(parent), m_family(family)
{
    m_table = new TMemTable(this);
    m_table->setObjectName(QStringLiteral("editTable"));
    m_table->setFieldDefs(family.fieldDefs());
    pageDataSet = m_table;
    tableName = family.tableName;
    stampField = family.stampField;
    syncAfterChange = true;
    attachDataSet();
    buildInputs();
    // the balance belongs to the books: shown, never typed
    if (auto *balance = qobject_cast<QLineEdit *>(m_inputs.value(family.balanceField))) {
        balance->setReadOnly(true);
        balance->setToolTip(QStringLiteral("余额由期初和单据、收付款计算，不能在这里修改"));
    }
    connect(btnSave(), &QPushButton::clicked, this, &TMasterEditForm::btnSaveClick);
}

TMasterEditForm::~TMasterEditForm() = default;

void TMasterEditForm::buildInputs()
{
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("editPanel"));
    auto *grid = new QGridLayout(area);
    grid->setHorizontalSpacing(10);
    // Each non-memo input takes row position/2 and column (position%2)*2 for its label, with the
    // input one column to the right. For example, inputs 0 and 1 share row 0 with labels in
    // columns 0 and 2, and input 4 starts row 2.
    int position = 0;
    QList<const TFamilyField *> memos;
    for (const TFamilyField &field : m_family.fields) {
        // Withheld fields get no entry in m_inputs, so inputOf returns null for them and inputText
        // returns empty.
        if (IsWithheldField(field.name))
            continue; // a cost the person may not see: no input, and nothing to show
        QWidget *input = makeInput(field, area);
        input->setObjectName(field.name);
        m_inputs.insert(field.name, input);
        binder()->bind(input, field.name);
        if (field.input == TInputKind::Memo) {
            // The pointer refers into m_family.fields, which outlives this loop, so it can be read
            // when the memos are placed below.
            memos << &field;
            continue;
        }
        // two inputs a row, each after its label
        const int row = position / 2;
        const int column = (position % 2) * 2;
        grid->addWidget(new QLabel(field.label(), area), row, column);
        grid->addWidget(input, row, column + 1);
        ++position;
    }
    // Memos start below the paired rows and span columns 1 to 3. For example, 5 plain inputs fill
    // rows 0 to 2, so the first memo goes on row 3, and the stretch on the row after the last memo
    // pushes everything up.
    int row = (position + 1) / 2;
    for (const TFamilyField *field : std::as_const(memos)) {
        grid->addWidget(new QLabel(field->label(), area), row, 0, Qt::AlignTop);
        grid->addWidget(m_inputs.value(field->name), row, 1, 1, 3);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);
    contentLayout()->addWidget(area);
    // Only the name input is watched, and eventFilter compares against that same input.
    if (QWidget *name = m_inputs.value(m_family.nameField))
        name->installEventFilter(this);
}

bool TMasterEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // This fires on every key release, navigation keys included, and the event still goes on to
    // the base filter.
    if (event->type() == QEvent::KeyRelease && watched == m_inputs.value(m_family.nameField))
        nameKeyUp();
    return TBaseInfoEditForm::eventFilter(watched, event);
}

void TMasterEditForm::nameKeyUp()
{
    // If the row is not being edited, edit() is tried; if that fails, the pinyin is left as it
    // was. The code is made from the input's current text.
    if (!m_table->isEditing() && !m_table->edit())
        return;
    m_table->setValue(m_family.pinyinField, PinYinCode(inputText(m_family.nameField)));
}

QString TMasterEditForm::inputText(const QString &field) const
{
    // Gives empty text for date edits and for any field that has no input.
    QWidget *input = m_inputs.value(field);
    if (auto *edit = qobject_cast<QLineEdit *>(input))
        return edit->text();
    if (auto *box = qobject_cast<QComboBox *>(input))
        return box->currentText();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(input))
        return memo->toPlainText();
    return QString();
}

void TMasterEditForm::NewRecord()
{
    TBaseInfoEditForm::NewRecord();
    // a local copy that could not be opened names its reason (a read-only data folder) here,
    // rather than leaving the number empty for the save to complain about
    if (TDataIntf *store = dataIntf();
        store && (store->IsOpen() || !store->OpenFailure().isEmpty())) {
        try {
            m_table->setValue(m_family.numberField, store->NextNumber(m_family.numberField));
        } catch (const TStoreError &error) {
            ShowWarning(error.message());
        }
    }
    // For goods this sets stock and both prices to 0; customers and accounts have no zero fields.
    for (const QString &field : m_family.zeroFields)
        m_table->setValue(field, 0);
    if (!m_family.openingDateField.isEmpty())
        m_table->setValue(m_family.openingDateField, QDate::currentDate());
    setStockEditable(true);
}

void TMasterEditForm::AfterDataLoaded()
{
    // a row without the day of its opening balance shows the day it was made, as the
    // service counts it
    const QString day = m_family.openingDateField;
    // The fill happens only when the family has a date field, a row is loaded, its date is null,
    // and edit() succeeds. Because of short-circuiting, edit() is tried only when the first three
    // conditions hold. The day is taken from "createdate", or today if that value is not a valid
    // date-time.
    if (!day.isEmpty() && !m_table->isEmpty() && m_table->value(day).isNull() && m_table->edit()) {
        const QDateTime made = m_table->value(QStringLiteral("createdate")).toDateTime();
        m_table->setValue(day, made.isValid() ? made.date() : QDate::currentDate());
    }
    // The base step runs after the fill, so whatever it does on load sees the filled date.
    TBaseInfoEditForm::AfterDataLoaded();
}

void TMasterEditForm::EditRecord(const QString &id)
{
    // The stock input is locked before the base call loads the row, so an existing goods' stock
    // never appears typeable.
    setStockEditable(false);
    TBaseInfoEditForm::EditRecord(id);
}

void TMasterEditForm::setStockEditable(bool editable)
{
    if (auto *stock = qobject_cast<QLineEdit *>(m_inputs.value(StockField))) {
        stock->setReadOnly(!editable);
        stock->setToolTip(editable ? QString() : QStringLiteral("库存由单据计算，不能在这里修改"));
    }
}

bool TMasterEditForm::CheckOpeningStock()
{
    auto *stock = qobject_cast<QLineEdit *>(m_inputs.value(StockField));
    // The check passes when there is no stock input (customers, accounts), when the input is
    // locked, or when an existing record is edited.
    if (!stock || stock->isReadOnly() || editExisting())
        return true;
    // The value is read from the table, so an empty stock converts to 0 and passes, while -1 fails
    // and moves focus to the input.
    if (m_table->value(StockField).toDouble() >= 0)
        return true;
    stock->setFocus();
    ShowWarning(QStringLiteral("期初库存不能小于0！"));
    return false;
}

void TMasterEditForm::PrepareInputs()
{
    TDataIntf *store = dataIntf();
    if (store && store->IsOpen()) {
        // This runs only while the store is open. A TStoreError warns and returns, which leaves
        // the remaining boxes as they were and skips giving focus to the name input.
        for (const QString &field : m_family.comboFields) {
            auto *box = qobject_cast<QComboBox *>(m_inputs.value(field));
            if (!box)
                continue;
            QStringList values;
            try {
                values = store->DistinctValues(m_family.tableName, field);
            } catch (const TStoreError &error) {
                ShowWarning(error.message());
                return;
            }
            // the typed value stays; only the offered items change
            const QSignalBlocker quiet(box);
            const QString typed = box->currentText();
            box->clear();
            box->addItems(values);
            box->setCurrentIndex(-1);
            box->setEditText(typed);
        }
    }
    if (QWidget *name = m_inputs.value(m_family.nameField))
        name->setFocus();
}

void TMasterEditForm::btnSaveClick()
{
    // The checks run in order: number, name, typed inputs, then opening stock, and the first
    // failure warns and stops. The number's warning uses its label, or the raw field name if the
    // family has no such field.
    if (inputText(m_family.numberField).isEmpty()) {
        const TFamilyField *number = m_family.field(m_family.numberField);
        ShowWarning(
            QStringLiteral("请输入%1！").arg(number ? number->label() : m_family.numberField));
        return;
    }
    if (inputText(m_family.nameField).isEmpty()) {
        ShowWarning(m_family.missingMessage);
        return;
    }
    if (!CheckTypedInputs() || !CheckOpeningStock())
        return;
    // A pending edit is posted first so SaveRecord sees the typed values; if the post fails, the
    // table's error is shown and nothing is saved.
    if (m_table->isEditing() && !m_table->post()) {
        ShowWarning(m_table->errorString());
        return;
    }
    SaveRecord();
}
