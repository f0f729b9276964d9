#pragma once

#include "shell/baseinfoform.h"

#include <QJsonObject>
#include <optional>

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
    // Members sent with the row beside its columns (a payment's "settle"); none by default.
    virtual QJsonObject SaveMembers() const;
    // Uploads the rows of the table that wait for upload; how many there were.
    virtual int UploadPending();
    // Fills drop-down lists and puts the focus on the first input.
    virtual void PrepareInputs() {}
    // After a save: the next new record (continuous add) or the page closes.
    virtual void AfterSave(const TBaseResp *resp);
    virtual void NewRecord();
    virtual void EditRecord(const QString &id);

    // Asks before a page with unsaved work goes; asked once, it goes without asking again.
    bool CanDropPage() override;
    // The page holds what was not saved: a changed record, or a save that did not complete.
    bool HasUnsavedWork() const;
    bool lastSaveFailed() const { return m_saveFailed; }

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
    // "修改记录": the stored record's history; shown while the page edits a stored record.
    QPushButton *btnHistory() const { return m_btnHistory; }
    TFieldBinder *binder() const { return m_binder; }

protected:
    // True while a save's request is out.
    virtual bool IsSaving() const { return m_saveInFlight; }
    // The person cancelled the wait of a save: its result is not known, so the page stays
    // open (marked "未保存") to be saved again; a resend stores the same row once more.
    virtual void SaveCancelled();
    void WaitCancelled() override;
    // A reply handler for a step of this page's save; a reply that comes after the person
    // cancelled the wait is dropped.
    template <typename T>
    TReplyHandler SaveReply(T *page, void (T::*step)(const QString &, const QString &,
                                                     const QString &, int)) const
    {
        const quint64 round = m_saveRound;
        return TReplyHandler(page, [page, step, round](const QString &busi, const QString &key,
                                                       const QString &text, int code) {
            if (page->m_saveRound == round)
                (page->*step)(busi, key, text, code);
        });
    }
    // The values the person edits (the bookkeeping fields left out), compared with those
    // of the last load or save.
    virtual QList<QStringList> EditedContent() const;
    static QList<QStringList> TableContent(const TMemTable &table);
    // What the page shows now counts as saved.
    void MarkUnchanged();
    // A save did not complete (or its result is not known): the page stays open, marked
    // "未保存" in its tab, until a save completes.
    void MarkSaveFailed(bool failed);
    // The stored row's stamp as this editor loaded it (its stampField), sent with the save
    // as its base; none for a new record.
    std::optional<qint64> baseTime() const;
    // The field of the loaded row that its save is held to: "updatetime", or "savetime" on
    // rows whose updatetime the service also moves for their balance.
    QString stampField = QStringLiteral("updatetime");
    // The service stored the row outside a save (a change of its state) at this stamp:
    // later saves start from it.
    void AdoptStoredStamp(qint64 stamp) { m_loadedStamp = stamp; }
    // A save refused because another computer saved the row after this editor loaded it:
    // shows the service's message and offers to load the row again (dropping this page's
    // edits). True when the reply was such a refusal.
    bool OfferReloadOnConflict(int code, const QString &text);
    // Loads the stored row again in place of this page's edits.
    virtual void ReloadRecord();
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
    QPushButton *m_btnHistory = nullptr;
    TFieldBinder *m_binder = nullptr;
    bool m_editExisting = false;
    qint64 m_loadedStamp = 0;
    QList<QStringList> m_unchangedContent;
    quint64 m_saveRound = 0; // raised when the person cancels a save's wait
    bool m_saveInFlight = false;
    bool m_saveFailed = false;
    bool m_dropConfirmed = false;
    quint64 m_saveCount = 0;   // raised by every save, so one save completes only once
    quint64 m_syncWaiting = 0; // the save whose synchronisation is awaited, 0 for none
};
