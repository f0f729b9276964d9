/*
 * Edits one master data record, either new or loaded by id, in a scrollable form with continue,
 * save, cancel and history controls. AfterPageOpened picks NewRecord or EditRecord, and
 * AfterDataLoaded completes a load. Saving runs SaveRecord and SendRecord, which posts the row
 * with "savetable". RecordSaved then ends the save, or first waits through TableSynced for a table
 * download, and AfterSave either starts a fresh record or closes the page. Unsaved work is judged
 * against a snapshot that MarkUnchanged takes of the row's content without its bookkeeping fields,
 * together with a flag that a cancelled or failed save sets.
 */
#include "masterdata/baseinfoeditform.h"

#include "common/fieldbinder.h"
#include "common/gbktext.h"
#include "common/memtable.h"
#include "common/rowid.h"
#include "common/rowkinds.h"
#include "masterdata/historydialog.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "shell/formmanager.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "store/statusintf.h"
#include "sync/syncengine.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returns null when there is no shell instance, so every caller checks it.
const TProgramServices *services()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell ? &shell->services() : nullptr;
}

} // namespace

TBaseInfoEditForm::TBaseInfoEditForm(QWidget *parent) : TBaseInfoForm(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // The record's inputs scroll when the window is too low for them, rather than being
    // squeezed below their height; the save and cancel buttons stay in view underneath.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("contentScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget(scroll);
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("RzPanel1"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 6, 0, 0);
    m_cbContinue = new QCheckBox(QStringLiteral("连续新增"), panel);
    m_cbContinue->setObjectName(QStringLiteral("cbContinue"));
    // Checked by default, so saving a new record starts another one instead of closing.
    m_cbContinue->setChecked(true);
    m_btnSave = new QPushButton(QStringLiteral("保存(&S)"), panel);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnCancel = new QPushButton(QStringLiteral("取消"), panel);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(m_btnCancel, &QPushButton::clicked, this, &TBaseInfoEditForm::btnCancelClick);
    m_btnHistory = new QPushButton(QStringLiteral("修改记录"), panel);
    m_btnHistory->setObjectName(QStringLiteral("btnHistory"));
    // EditRecord shows this button for tables that have a history, and NewRecord hides it again.
    m_btnHistory->hide();
    // The history shown is the current row's, and nothing happens without the operations or the
    // dataset.
    connect(m_btnHistory, &QPushButton::clicked, this, [this] {
        if (TRegCheck *operations = regCheck(); operations && pageDataSet)
            ShowRecordHistory(*this, *operations, tableName, pageDataSet->text(u"id"),
                              RowHistory::TableCaption(tableName));
    });
    row->addWidget(m_btnHistory);
    row->addStretch(1);
    row->addWidget(m_cbContinue);
    row->addWidget(m_btnSave);
    row->addWidget(m_btnCancel);
    layout->addWidget(panel);
}

TBaseInfoEditForm::~TBaseInfoEditForm() = default;

void TBaseInfoEditForm::attachDataSet()
{
    // The binder is created once, on the first call that finds a dataset.
    if (pageDataSet && !m_binder)
        m_binder = new TFieldBinder(pageDataSet, this);
}

void TBaseInfoEditForm::AfterPageOpened(const QVariantList &arguments)
{
    // A missing or empty first argument means a new record. MarkUnchanged comes last, so the
    // baseline includes whatever NewRecord and PrepareInputs put in the row.
    if (arguments.isEmpty() || arguments.first().toString().isEmpty()) {
        NewRecord();
        PrepareInputs();
        MarkUnchanged();
    } else {
        EditRecord(arguments.first().toString());
    }
}

void TBaseInfoEditForm::showEvent(QShowEvent *event)
{
    TBaseInfoForm::showEvent(event);
    // Inputs are prepared again each time the page is shown.
    PrepareInputs();
}

// Resets the controls even without a dataset. Otherwise it drops any pending edit and all rows,
// then appends one row with a new id, the logged-in user's unit and the Added flag. Setting the
// stamp to 0 means baseTime sends none.
void TBaseInfoEditForm::NewRecord()
{
    m_cbContinue->show();
    m_btnHistory->hide();
    m_editExisting = false;
    m_loadedStamp = 0;
    if (!pageDataSet)
        return;
    pageDataSet->cancel();
    pageDataSet->clear();
    pageDataSet->append();
    pageDataSet->setValue(u"id", NewRowId());
    const TProgramServices *shared = services();
    if (shared && shared->curUser)
        pageDataSet->setValue(u"unitid", shared->curUser->LoginInfo.unitid);
    pageDataSet->setValue(u"changeflag", ChangeFlag::Added);
}

void TBaseInfoEditForm::EditRecord(const QString &id)
{
    m_cbContinue->hide();
    m_btnHistory->setVisible(RowHistory::HasHistory(tableName));
    m_editExisting = true;
    queryParam.id = id;
    // Loading continues in AfterDataLoaded.
    LoadTable(queryParam.whereText());
}

void TBaseInfoEditForm::AfterDataLoaded()
{
    if (!pageDataSet || pageDataSet->isEmpty())
        return;
    // The loaded stamp later becomes the base time of the save.
    m_loadedStamp = pageDataSet->value(stampField).toLongLong();
    if (!pageDataSet->isEditing())
        pageDataSet->edit();
    pageDataSet->setValue(u"changeflag", ChangeFlag::Edited);
    MarkUnchanged();
}

QJsonObject TBaseInfoEditForm::SaveMembers() const
{
    return {};
}

// Returns 0 without the services or a sync engine, and otherwise the engine's result.
int TBaseInfoEditForm::UploadPending()
{
    const TProgramServices *shared = services();
    return shared && shared->syncEngine ? shared->syncEngine->UploadTable(tableName) : 0;
}

void TBaseInfoEditForm::SaveRecord()
{
    // The wait begins before sending, and SendRecord ends it itself on the paths where no reply
    // will come.
    BeginWait(QStringLiteral("正在保存"));
    SendRecord();
    // whatever the outcome, open lists of the table reload when they are next shown
    const TProgramServices *shared = services();
    if (shared && shared->statusIntf)
        shared->statusIntf->MarkChanged(tableName);
}

// Returns an empty string when the text is acceptable. Number fields must parse, and text fields
// are measured in GBK bytes. For example, a text field of size 20 holding 11 Chinese characters is
// 22 bytes, so it is refused with "20 bytes (10 characters), now 22". Other field kinds always
// pass.
QString TBaseInfoEditForm::TypedTextRefusal(const TFieldDef &field, const QString &text)
{
    if (IsNumberKind(field.kind)) {
        if (!field.parseText(text))
            return QStringLiteral("[%1]不是有效的数字！").arg(text.trimmed());
        return QString();
    }
    // the local store counts a text column in GBK bytes: a Chinese character takes two
    if (field.kind == TFieldKind::Text && field.size > 0 && gbkByteLength(text) > field.size)
        return QStringLiteral("%1最多%2个字节（%3个汉字），现在是%4个字节！")
            .arg(field.caption())
            .arg(field.size)
            .arg(field.size / 2)
            .arg(gbkByteLength(text));
    return QString();
}

// Only enabled inputs whose user property is a string are checked, and read-only line edits are
// skipped. A refusal on a lower field index replaces an earlier one, so refusals on fields 5 and
// then 2 report field 2. Returns false after focusing that input and warning.
bool TBaseInfoEditForm::CheckTypedInputs()
{
    if (!m_binder || !pageDataSet)
        return true;
    // the first refused input in the row's field order, whatever order the binder keeps
    int firstField = -1;
    QWidget *firstInput = nullptr;
    QString firstRefusal;
    for (const auto &[input, fieldName] : m_binder->inputs()) {
        auto *widget = qobject_cast<QWidget *>(input);
        const QMetaProperty property = input->metaObject()->userProperty();
        if (!widget || !widget->isEnabled() || property.metaType().id() != QMetaType::QString)
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(widget); edit && edit->isReadOnly())
            continue;
        const int field = pageDataSet->fieldIndex(fieldName);
        if (field < 0 || (firstField >= 0 && field > firstField))
            continue;
        const QString refusal =
            TypedTextRefusal(pageDataSet->fieldDef(field), property.read(input).toString());
        if (refusal.isEmpty())
            continue;
        firstField = field;
        firstInput = widget;
        firstRefusal = refusal;
    }
    if (!firstInput)
        return true;
    firstInput->setFocus();
    ShowWarning(firstRefusal);
    return false;
}

void TBaseInfoEditForm::SendRecord()
{
    // A row already marked Synced has nothing to send, so the save completes at once as if it had
    // succeeded.
    if (!pageDataSet || pageDataSet->value(u"changeflag").toInt() == ChangeFlag::Synced) {
        EndWait();
        AfterSave(nullptr);
        return;
    }
    BeforeSave();
    // a new record leaves its empty inputs out; a loaded one sends them, so that a cleared
    // input clears the stored value
    const QByteArray text = TTableJSon::WithMembers(
        TTableJSon::WithBaseTime(
            TTableJSon::RowsToTableText(*pageDataSet, tableName, !m_editExisting), baseTime()),
        SaveMembers());
    pageDataSet->first();
    TRegCheck *operations = regCheck();
    // Without the operations the wait ends and the page stays as it is.
    if (!operations) {
        EndWait();
        return;
    }
    m_saveInFlight = true;
    operations->savetable(tableName, text, SaveReply(this, &TBaseInfoEditForm::RecordSaved));
}

void TBaseInfoEditForm::RecordSaved(const QString &busi, const QString &key, const QString &text,
                                    int code)
{
    Q_UNUSED(busi);
    Q_UNUSED(key);
    m_saveInFlight = false;
    // A closed page ignores the reply, and a conflict is handled entirely by the reload offer.
    if (isClosed() || OfferReloadOnConflict(code, text))
        return;
    TBaseResp resp;
    if (!CheckResponse(resp, text, code)) {
        // the reply's own message (or the transport's) was shown; a reply that says nothing
        // readable gets one clean line, never the raw text
        if (code != 404 && code != 500 && !text.startsWith(u'{'))
            ShowWarning(QStringLiteral("保存失败：服务器的回复无法识别（HTTP %1）。").arg(code));
        return;
    }
    ShowToast(QStringLiteral("保存成功"));
    MarkSaveFailed(false);
    MarkUnchanged();
    const TProgramServices *shared = services();
    if (syncAfterChange && shared && shared->syncEngine) {
        // A non-zero value means a download is awaited, and TableSynced ignores replies while it
        // is 0.
        m_syncWaiting = ++m_saveCount;
        shared->syncEngine->DownloadTable(tableName,
                                          TReplyHandler::of(this, &TBaseInfoEditForm::TableSynced));
        return;
    }
    // Without a sync after the change, the save completes directly.
    AfterSave(&resp);
}

void TBaseInfoEditForm::TableSynced(const QString &busi, const QString &key, const QString &text,
                                    int code)
{
    Q_UNUSED(busi);
    Q_UNUSED(key);
    // Replies that arrive after the save was completed, or after the page closed, are dropped.
    if (isClosed() || m_syncWaiting == 0)
        return;
    TBaseResp resp;
    if (!CheckResponse(resp, text, code))
        return;
    // the download reports every written part; the last one completes the save, and so does
    // a reply that brings no rows (the saved row may have come with an earlier download)
    const bool rows = resp.data.isArray() && !resp.data.toArray().isEmpty();
    if (rows && resp.root.value(QStringLiteral("more")).toBool())
        return;
    m_syncWaiting = 0;
    AfterSave(&resp);
}

void TBaseInfoEditForm::AfterSave(const TBaseResp *resp)
{
    Q_UNUSED(resp);
    // Only a new record with the continue box checked starts again, and editing an existing record
    // always closes the page.
    if (!m_editExisting && m_cbContinue->isChecked()) {
        NewRecord();
        PrepareInputs();
        MarkUnchanged();
        return;
    }
    ClosePageLater();
}

// Only a loaded record with a positive stamp sends a base time, and new records never send one.
std::optional<qint64> TBaseInfoEditForm::baseTime() const
{
    if (!m_editExisting || m_loadedStamp <= 0)
        return std::nullopt;
    return m_loadedStamp;
}

// Returns false when the reply is no conflict, so the normal reply handling goes on. Otherwise it
// returns true whether or not the user reloads, and a declined reload keeps the page's edits.
bool TBaseInfoEditForm::OfferReloadOnConflict(int code, const QString &text)
{
    const std::optional<QString> conflict = ConflictMessage(code, text);
    if (!conflict)
        return false;
    EndWait();
    if (AskQuestion(*conflict + QStringLiteral("\n\n现在重新载入该记录吗？（本页的修改将放弃）")))
        ReloadRecord();
    return true;
}

void TBaseInfoEditForm::ReloadRecord()
{
    EditRecord(queryParam.id);
}

void TBaseInfoEditForm::btnCancelClick()
{
    if (!CanDropPage())
        return;
    // Once the drop is confirmed, the button is disabled so the close cannot be requested twice.
    m_btnCancel->setEnabled(false);
    ClosePageLater();
}

void TBaseInfoEditForm::WaitCancelled()
{
    // A cancelled wait matters only while a save is in progress.
    if (!IsSaving())
        return;
    ++m_saveRound;
    SaveCancelled();
}

void TBaseInfoEditForm::SaveCancelled()
{
    m_saveInFlight = false;
    // Marking the save failed keeps HasUnsavedWork true and flags the page as unsaved in the form
    // manager, even when the content matches the snapshot.
    MarkSaveFailed(true);
    ShowWarning(QStringLiteral("已取消等待。保存的结果不知道：服务器可能已经保存，也可能没有。\n"
                               "本页保持打开，请稍后再按保存（重复保存不会出错）。"));
}

// Gives every row as strings, leaving out the three bookkeeping fields by name regardless of case,
// so flag and time changes never count as edits.
QList<QStringList> TBaseInfoEditForm::TableContent(const TMemTable &table)
{
    static const QStringList bookkeeping{QStringLiteral("changeflag"), QStringLiteral("updatetime"),
                                         QStringLiteral("createdate")};
    QList<QStringList> rows;
    for (int row = 0; row < table.rowCount(); ++row) {
        QStringList values;
        for (int field = 0; field < table.fieldCount(); ++field)
            if (!bookkeeping.contains(table.fieldDef(field).name, Qt::CaseInsensitive))
                values.append(table.value(row, field).toString());
        rows.append(values);
    }
    return rows;
}

QList<QStringList> TBaseInfoEditForm::EditedContent() const
{
    return pageDataSet ? TableContent(*pageDataSet) : QList<QStringList>();
}

void TBaseInfoEditForm::MarkUnchanged()
{
    m_unchangedContent = EditedContent();
    // A new baseline also resets the drop confirmation, so later edits ask again.
    m_dropConfirmed = false;
}

void TBaseInfoEditForm::MarkSaveFailed(bool failed)
{
    m_saveFailed = failed;
    if (TShellObjects *shell = TShellObjects::instance())
        shell->formManager().MarkPageUnsaved(this, failed);
}

bool TBaseInfoEditForm::HasUnsavedWork() const
{
    return m_saveFailed || EditedContent() != m_unchangedContent;
}

bool TBaseInfoEditForm::CanDropPage()
{
    // After one confirmation it returns true without asking again until MarkUnchanged resets the
    // flag.
    if (m_dropConfirmed || isClosed() || !HasUnsavedWork())
        return true;
    const QString what = m_saveFailed ? QStringLiteral("本页的保存没有完成，数据未保存。")
                                      : QStringLiteral("本页的修改还没有保存。");
    m_dropConfirmed = AskQuestion(what + QStringLiteral("确定要放弃吗？"));
    return m_dropConfirmed;
}
