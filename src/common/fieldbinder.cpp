/*
 * Keeps bound input properties and the current row of a TMemTable in step in both directions.
 * Table signals lead to writeInput(), which reads the field into the input's USER property. The
 * property's notify signal leads to inputChanged(), which edits the table. m_writing and m_source
 * break the loop between the two directions.
 */
#include "common/fieldbinder.h"

#include <QMetaMethod>

TFieldBinder::TFieldBinder(TMemTable *table, QObject *parent) : QObject(parent), m_table(table)
{
    if (!table)
        return;
    connect(table, &TMemTable::currentRowChanged, this, &TFieldBinder::refresh);
    connect(table, &TMemTable::tableReset, this, &TFieldBinder::refresh);
    connect(table, &TMemTable::stateChanged, this, &TFieldBinder::refresh);
    // field below 0 stands for every field of the row; changes to other rows are ignored.
    connect(table, &TMemTable::valueChanged, this, [this](int row, int field) {
        if (!m_table || row != m_table->currentRow())
            return;
        for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it)
            if (field < 0 || m_table->fieldIndex(it->field) == field)
                writeInput(it.key(), *it);
    });
}

bool TFieldBinder::bind(QObject *input, QStringView field)
{
    if (!input || !m_table || m_table->fieldIndex(field) < 0)
        return false;
    const QMetaProperty property = input->metaObject()->userProperty();
    if (!property.isValid() || !property.hasNotifySignal())
        return false;
    // Dropping an earlier binding first leaves only one pair of connections per input when it is
    // bound again.
    unbind(input);
    Binding binding;
    binding.field = field.toString();
    binding.property = property;
    // The notify signal is known only as a QMetaMethod, so the slot is looked up as one too, for
    // the QMetaMethod form of connect.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("inputChanged()"));
    binding.changed = connect(input, property.notifySignal(), this, slot);
    binding.destroyed =
        connect(input, &QObject::destroyed, this, [this, input] { m_bindings.remove(input); });
    m_bindings.insert(input, binding);
    writeInput(input, binding);
    return true;
}

void TFieldBinder::unbind(QObject *input)
{
    const auto it = m_bindings.constFind(input);
    if (it == m_bindings.cend())
        return;
    disconnect(it->changed);
    disconnect(it->destroyed);
    m_bindings.erase(it);
}

void TFieldBinder::refresh()
{
    if (!m_table)
        return;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it)
        writeInput(it.key(), *it);
}

QList<std::pair<QObject *, QString>> TFieldBinder::inputs() const
{
    QList<std::pair<QObject *, QString>> list;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it)
        list.append({it.key(), it->field});
    return list;
}

void TFieldBinder::writeInput(QObject *input, const Binding &binding)
{
    if (input == m_source)
        return; // never overwrite what the user is typing
    const QMetaType type = binding.property.metaType();
    QVariant value;
    if (m_table && m_table->currentRow() >= 0) {
        const int field = m_table->fieldIndex(binding.field);
        if (type.id() == QMetaType::QString) {
            value = m_table->text(field);
        } else {
            value = m_table->value(field);
            // A value that does not convert to the property's type is shown as the property's
            // empty value rather than left as it was.
            if (!value.isNull() && !value.convert(type))
                value = QVariant();
        }
    }
    if (value.isNull())
        value = QVariant(type); // the property's empty value: "", false, 0, an invalid date
    // Writing only on a real difference keeps the input from emitting its notify signal for
    // nothing.
    if (binding.property.read(input) == value)
        return;
    // The old flag is restored rather than cleared, so a nested write does not end an outer one
    // early.
    const bool wasWriting = m_writing;
    m_writing = true;
    binding.property.write(input, value);
    m_writing = wasWriting;
}

void TFieldBinder::inputChanged()
{
    QObject *input = sender();
    const auto it = m_bindings.constFind(input);
    // m_writing drops the notify signals that the binder's own writes cause.
    if (m_writing || it == m_bindings.cend() || !m_table)
        return;
    const Binding binding = *it;
    TMemTable &table = *m_table;
    const int field = table.fieldIndex(binding.field);
    auto reject = [&](const QString &error) {
        writeInput(input, binding); // show the table's value again
        emit inputRejected(input, error);
    };
    if (field < 0)
        return reject(tr("unknown field %1").arg(binding.field));
    if (table.fieldDef(field).readOnly)
        return reject(tr("field %1 is read-only").arg(binding.field));

    // While this is set, writeInput() skips this input, so the valueChanged caused by the store
    // does not replace what the user typed with the field's text.
    m_source = input;
    bool stored = table.edit();
    if (stored) {
        const QVariant value = binding.property.read(input);
        stored = value.typeId() == QMetaType::QString ? table.setText(field, value.toString())
                                                      : table.setValue(field, value);
    }
    m_source = nullptr;
    if (!stored)
        emit inputRejected(input, table.errorString());
}
