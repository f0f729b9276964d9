/*
 * A dialog that edits one unit record. The constructor builds four line edits keyed by field name
 * and asks the sync engine for the record. When it arrives, unitArrived binds each edit whose
 * field exists in the record. Save posts pending edits, checks the name, and sends the row with
 * its loaded stamp as base; the dialog ends with Accepted only when the reply passes
 * CheckResponse. A conflict reply instead offers to fetch the record again, which rebinds the
 * edits to the fresh record.
 */
#include "masterdata/unitinfoform.h"

#include "common/fieldbinder.h"
#include "common/memtable.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "sync/syncengine.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Null when no shell object exists, so every caller checks the pointer before use.
const TProgramServices *services()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell ? &shell->services() : nullptr;
}

} // namespace

TUnitInfoForm::TUnitInfoForm(QWidget *parent) : TBaseInfoForm(parent)
{
    resize(420, 220);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const QList<std::pair<QString, QString>> inputs{
        {QStringLiteral("unitname"), QStringLiteral("单位名称")},
        {QStringLiteral("tel"), QStringLiteral("电话")},
        {QStringLiteral("qq"), QStringLiteral("QQ")},
        {QStringLiteral("email"), QStringLiteral("邮件")}};
    for (const auto &[field, label] : inputs) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(field);
        edit->setMaxLength(100);
        // room for a whole unit name of 25 Chinese characters
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(25, QChar(0x4E2D))));
        m_inputs.insert(field, edit);
        form->addRow(label, edit);
    }
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    m_btnSave = new QPushButton(QStringLiteral("保存"), this);
    m_btnSave->setObjectName(QStringLiteral("RzBitBtn1"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("RzBitBtn2"));
    row->addWidget(m_btnSave);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(m_btnSave, &QPushButton::clicked, this, &TUnitInfoForm::RzBitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &TUnitInfoForm::RzBitBtn2Click);

    const TProgramServices *shared = services();
    // Without a sync engine no record arrives and m_unit stays null, so Save reports the unit name
    // as missing.
    if (shared && shared->syncEngine)
        shared->syncEngine->FetchUnitInfo(TUnitInfoHandler(
            this, [this](std::unique_ptr<TMemTable> unit) { unitArrived(std::move(unit)); }));
}

TUnitInfoForm::~TUnitInfoForm()
{
    // the inputs go before the record they are bound to
    delete m_binder;
}

void TUnitInfoForm::unitArrived(std::unique_ptr<TMemTable> unit)
{
    // The old binder was built on the previous record's pointer, so it goes before that record is
    // replaced; after a conflict reload the edits are bound to the new record.
    delete m_binder;
    m_binder = nullptr;
    m_unit = std::move(unit);
    // The cursor goes to the first row, the one that is bound and later sent by unitRowWithBase.
    m_unit->first();
    m_binder = new TFieldBinder(m_unit.get());
    // An edit whose field the record lacks stays unbound and is not saved.
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it)
        if (m_unit->fieldIndex(it.key()) >= 0)
            m_binder->bind(it.value(), it.key());
}

void TUnitInfoForm::RzBitBtn1Click()
{
    const TProgramServices *shared = services();
    if (shared && shared->curUser && shared->curUser->IsTestUnit()) {
        ShowWarning(TCurUserInfo::TestUnitText());
        return;
    }
    // The order matters: test units are refused first, then an open edit is posted so the typed
    // text is in the record before the name check and the JSON.
    if (m_unit && m_unit->isEditing() && !m_unit->post()) {
        ShowWarning(m_unit->errorString());
        return;
    }
    // The check reads the edit, not the record, so a name of only spaces is refused.
    if (!m_unit || m_inputs.value(QStringLiteral("unitname"))->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("请输入单位名称"));
        return;
    }
    TRegCheck *operations = regCheck();
    // Without the service object, nothing is sent and no wait is started.
    if (!operations)
        return;
    BeginWait(QStringLiteral("正在保存"));
    TControlsGuard quiet(*m_unit);
    operations->setunitInfo(QStringLiteral("unitinfo"), unitRowWithBase(),
                            TReplyHandler::of(this, &TUnitInfoForm::unitSaved));
}

void TUnitInfoForm::unitSaved(const QString &busi, const QString &key, const QString &text,
                              int code)
{
    Q_UNUSED(busi);
    Q_UNUSED(key);
    // A reply arriving after the form closed is ignored, and conflicts are handled before the
    // general response check.
    if (isClosed() || reloadOnConflict(code, text))
        return;
    TBaseResp resp;
    if (!CheckResponse(resp, text, code))
        return; // the dialog stays open with what was typed
    ShowToast(QStringLiteral("保存数据"));
    // The logged-in unit name takes the typed text only after the service accepted the save.
    if (const TProgramServices *shared = services(); shared && shared->curUser)
        shared->curUser->LoginInfo.unitname = m_inputs.value(QStringLiteral("unitname"))->text();
    setModalResult(QDialog::Accepted);
}

QByteArray TUnitInfoForm::unitRowWithBase()
{
    // the record's stamp as loaded goes along as its base, so that a change another computer
    // saved meanwhile is not overwritten
    const QByteArray rows = TJSONDB::RowsToTextArray(*m_unit);
    // When there are no rows, or the first row has no updatetime, the text goes out exactly as
    // produced.
    QJsonArray array = QJsonDocument::fromJson(rows).array();
    if (array.isEmpty() || !array.first().toObject().contains(QStringLiteral("updatetime")))
        return rows;
    QJsonObject row = array.first().toObject();
    row.insert(QStringLiteral("basetime"), row.value(QStringLiteral("updatetime")));
    array.replace(0, row);
    // Only the first row gains basetime, a copy of its updatetime, so [{..., "updatetime": T}]
    // becomes [{..., "updatetime": T, "basetime": T}], written compact.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

bool TUnitInfoForm::reloadOnConflict(int code, const QString &text)
{
    const std::optional<QString> conflict = ConflictMessage(code, text);
    if (!conflict)
        return false;
    // The wait started by Save ends before the question is shown.
    EndWait();
    const TProgramServices *shared = services();
    // Declining keeps the typed values, and the dialog stays open either way, because true is
    // returned in both cases.
    if (AskQuestion(*conflict +
                    QStringLiteral("\n\n现在重新载入单位信息吗？（本窗口的修改将放弃）")) &&
        shared && shared->syncEngine)
        shared->syncEngine->FetchUnitInfo(TUnitInfoHandler(
            this, [this](std::unique_ptr<TMemTable> unit) { unitArrived(std::move(unit)); }));
    return true;
}

void TUnitInfoForm::RzBitBtn2Click()
{
    // The result is set before closing, so the caller sees Rejected.
    setModalResult(QDialog::Rejected);
    closeForm();
}
