#pragma once

#include "shell/baseinfoform.h"

class QCheckBox;
class QPushButton;
class QVBoxLayout;
class TFieldBinder;
class TBaseResp;
struct TFieldDef;

// Base of the record editors: one row of its table in an in-memory table of one row, either
// a new record with the row conventions filled in or an existing one loaded by id. Saving
// sends the row with "savetable", marks the table changed for the lists, synchronises the
// local table when the page keeps one, and then starts the next record ("连续新增") or
// closes the page.
class TBaseInfoEditForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    explicit TBaseInfoEditForm(QWidget *parent = nullptr);
    ~TBaseInfoEditForm() override;

    // No arguments: a new record; a row id: that record, loaded from the service.
    void AfterPageOpened(const QVariantList &arguments) override;
    // Puts the loaded row into edit state with "changeflag" 2.
    void AfterDataLoaded() override;

    virtual void ApplyRecordKind() {}
    // Runs right before the row is serialised and sent.
    virtual void BeforeSave() {}
    // Uploads the rows of the table that wait for upload; how many there were.
    virtual int UploadPending();
    // Fills drop-down lists and puts the focus on the first input.
    virtual void PrepareInputs() {}
    // After a save: the next new record (continuous add) or the page closes.
    virtual void AfterSave(const TBaseResp *resp);
    virtual void NewRecord();
    virtual void EditRecord(const QString &id);

    // Saves the row: wait, send, mark the table changed.
    void SaveRecord();
    // Every bound input's text as typed must be what the row stores: a number input holds a
    // number, a text fits its column. Otherwise the first refused input gets the focus, a
    // warning names what is wrong, and false comes back.
    bool CheckTypedInputs();
    // The refusal of a typed text for the field, empty when the field takes it as it is.
    static QString TypedTextRefusal(const TFieldDef &field, const QString &text);
    void btnCancelClick();

    bool editExisting() const { return m_editExisting; }
    QCheckBox *cbContinue() const { return m_cbContinue; }
    QPushButton *btnSave() const { return m_btnSave; }
    QPushButton *btnCancel() const { return m_btnCancel; }
    TFieldBinder *binder() const { return m_binder; }

protected:
    // Binds the inputs to pageDataSet (called by the subclass once it is set).
    void attachDataSet();
    // The area above the bottom panel where the subclass puts its inputs.
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    void showEvent(QShowEvent *event) override;

private:
    void SendRecord();
    void RecordSaved(const QString &busi, const QString &key, const QString &text, int code);
    void TableSynced(const QString &busi, const QString &key, const QString &text, int code);

    QVBoxLayout *m_contentLayout = nullptr;
    QCheckBox *m_cbContinue = nullptr;
    QPushButton *m_btnSave = nullptr;
    QPushButton *m_btnCancel = nullptr;
    TFieldBinder *m_binder = nullptr;
    bool m_editExisting = false;
    quint64 m_saveCount = 0;   // raised by every save, so one save completes only once
    quint64 m_syncWaiting = 0; // the save whose synchronisation is awaited, 0 for none
};
