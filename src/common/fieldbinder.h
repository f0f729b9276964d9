#pragma once

#include "common/memtable.h"

#include <QHash>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>

// TFieldBinder ties editor inputs to the fields of a TMemTable, the way data-aware inputs
// work, without knowing any widget: an input is any QObject with a USER property that has a
// notify signal (QLineEdit's text, QCheckBox's checked, QDateTimeEdit's dateTime, ...).
//
// Table to input: the current row's value is written into every bound input when the cursor
// moves, a value of the current row changes, the state changes or the table is reset (an
// empty table clears the inputs). String properties get the field's text, other properties
// the value converted to the property's type.
// Input to table: a change of the property puts the table into edit state (insert on an
// empty table) and stores the new value in the field: a string through the table's
// setText() (set-text hook, strict number parsing), anything else through setValue().
// Nothing is posted: the page posts when it saves. A refused value leaves the field as it
// was and is reported with inputRejected(); the input keeps what the user typed.
//
//   TFieldBinder binder(&table);
//   binder.bind(ui->edtGoodsName, u"goodsname");
class TFieldBinder : public QObject
{
    Q_OBJECT

public:
    explicit TFieldBinder(TMemTable *table, QObject *parent = nullptr);

    // False when the input has no USER property with a notify signal or the field is
    // unknown. Binding an input again moves it to the new field. The binding ends by
    // itself when the input is destroyed.
    bool bind(QObject *input, QStringView field);
    void unbind(QObject *input);
    bool isBound(QObject *input) const { return m_bindings.contains(input); }
    // Writes the current row into every input again.
    void refresh();
    // The bound inputs with their fields.
    QList<std::pair<QObject *, QString>> inputs() const;

signals:
    void inputRejected(QObject *input, const QString &error);

private slots:
    void inputChanged();

private:
    struct Binding
    {
        QString field;
        QMetaProperty property;
        QMetaObject::Connection changed;
        QMetaObject::Connection destroyed;
    };

    void writeInput(QObject *input, const Binding &binding);

    QPointer<TMemTable> m_table;
    QHash<QObject *, Binding> m_bindings;
    bool m_writing = false;      // true while the binder itself sets input properties
    QObject *m_source = nullptr; // the input whose change is being stored
};
