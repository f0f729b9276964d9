#pragma once

#include "masterdata/baseinfoeditform.h"
#include "masterdata/masterfamily.h"

#include <QHash>

class QComboBox;
class QLineEdit;
class TMemTable;

// The record editor of a master data family: one input per field of the family, bound to
// the editor's own one-row table; the pinyin code follows the name at every key release.
class TMasterEditForm : public TBaseInfoEditForm
{
    Q_OBJECT

public:
    explicit TMasterEditForm(const TMasterFamily &family, QWidget *parent = nullptr);
    ~TMasterEditForm() override;

    const TMasterFamily &family() const { return m_family; }
    // The input bound to the field (named after it), or null.
    QWidget *inputOf(const QString &field) const { return m_inputs.value(field); }
    TMemTable &editTable() const { return *m_table; }

    void NewRecord() override;
    void EditRecord(const QString &id) override;
    void AfterDataLoaded() override;
    void PrepareInputs() override;
    void btnSaveClick();
    // Key release in the name input: the pinyin field follows the name.
    void nameKeyUp();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildInputs();
    QString inputText(const QString &field) const;
    // The stock input (goods only) takes the opening stock of a new goods; an existing
    // goods' stock belongs to its bills and shows read-only.
    void setStockEditable(bool editable);
    // A new goods' opening stock is not below zero; false after the warning.
    bool CheckOpeningStock();

    const TMasterFamily &m_family;
    TMemTable *m_table = nullptr;
    QHash<QString, QWidget *> m_inputs;
};

class TGoodsInfoEditForm : public TMasterEditForm
{
    Q_OBJECT
public:
    explicit TGoodsInfoEditForm(QWidget *parent = nullptr) : TMasterEditForm(GoodsFamily(), parent)
    {
    }
};

class TCustInfoEditForm : public TMasterEditForm
{
    Q_OBJECT
public:
    explicit TCustInfoEditForm(QWidget *parent = nullptr) : TMasterEditForm(CustFamily(), parent) {}
};

class TFinaInfoEditForm : public TMasterEditForm
{
    Q_OBJECT
public:
    explicit TFinaInfoEditForm(QWidget *parent = nullptr) : TMasterEditForm(FinaFamily(), parent) {}
};
