#pragma once

#include "shell/baseinfoform.h"

#include <QHash>
#include <memory>

class QLineEdit;
class QPushButton;
class TFieldBinder;
class TMemTable;

// The unit information dialog: the unit's name and contact data, read from the service and
// saved back. It ends with OK only after the service accepted the save.
class TUnitInfoForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    explicit TUnitInfoForm(QWidget *parent = nullptr);
    ~TUnitInfoForm() override;

    void RzBitBtn1Click(); // save
    void RzBitBtn2Click(); // cancel

    // The delivered unit record, or null while none has arrived.
    TMemTable *unitDataSet() const { return m_unit.get(); }
    QLineEdit *input(const QString &field) const { return m_inputs.value(field); }

private:
    void unitArrived(std::unique_ptr<TMemTable> unit);
    void unitSaved(const QString &busi, const QString &key, const QString &text, int code);
    QByteArray unitRowWithBase();
    // Another computer saved the record after it was loaded: offers to load it again.
    bool reloadOnConflict(int code, const QString &text);

    QHash<QString, QLineEdit *> m_inputs;
    QPushButton *m_btnSave = nullptr;
    std::unique_ptr<TMemTable> m_unit;
    TFieldBinder *m_binder = nullptr;
};
