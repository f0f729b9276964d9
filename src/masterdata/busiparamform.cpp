/*
 * Builds the business parameters page and keeps it in step with the local "syscfg" table and the
 * service. The constructor builds a tree beside a stack of three pages and then loads the texts,
 * flags and stamps from the local store. Each save button turns its edits into rows that carry the
 * stored id and, where known, the loaded stamp, and sends them in one "savetable" request.
 * paramsSaved then either offers to reload after a conflict or downloads the table so the stamps
 * move on. FormClose uploads the table once, and only if a save succeeded on this page.
 */
#include "masterdata/busiparamform.h"

#include "common/rowid.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "store/busiparams.h"
#include "store/dataintf.h"
#include "store/storeerror.h"
#include "sync/syncengine.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both finance item lists are stored under this one key; the codes "get" and "pay" tell the income
// list from the expense list.
const QString &FinaItem = BusiParams::FinanceItemKey;

const TProgramServices *services()
{
    TShellObjects *shell = TShellObjects::instance();
    // Null when no shell instance exists; every caller checks for that and does nothing.
    return shell ? &shell->services() : nullptr;
}

// The items are kept one per line with CR LF between them.
QString storedText(const QString &memo)
{
    // Line ends are first made LF so that an existing CR LF does not become CR CR LF; for example
    // "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc".
    QString text = memo;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

QString stampKey(const QString &key, const QString &code)
{
    // For example the income items get the stamp key FinaItem followed by "/get".
    return key + QLatin1Char('/') + code;
}

QString memoText(const QString &stored)
{
    // The reverse of storedText, so the editor shows plain LF line ends.
    QString text = stored;
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

TBusiParamForm::TBusiParamForm(QWidget *parent) : TBaseInfoForm(parent)
{
    tableName = QStringLiteral("syscfg");
    resize(560, 380);
    auto *layout = new QHBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tree"));
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(150);
    // Each item's text equals a page's window title, which is what treeChange matches on; the root
    // title has no page, so choosing it leaves the current page as it is.
    auto *root = new QTreeWidgetItem(m_tree, {QStringLiteral("科目定义")});
    root->setFlags(Qt::ItemIsEnabled); // a top-level node cannot be selected
    new QTreeWidgetItem(root, {QStringLiteral("收入科目")});
    new QTreeWidgetItem(root, {QStringLiteral("支出科目")});
    new QTreeWidgetItem(m_tree, {QStringLiteral("业务参数")});
    m_tree->expandAll();
    layout->addWidget(m_tree);

    m_page = new QStackedWidget(this);
    m_page->setObjectName(QStringLiteral("page"));
    // Pages sit in the order income, expense, rules; index 0 is shown first.
    m_page->addWidget(makePage(QStringLiteral("收入科目"), m_finaitemget,
                               QStringLiteral("finaitemget"), QStringLiteral("RzBitBtn4")));
    m_page->addWidget(makePage(QStringLiteral("支出科目"), m_finaitempay,
                               QStringLiteral("finaitempay"), QStringLiteral("RzBitBtn5")));
    m_page->addWidget(makeStockRulePage());
    m_page->setCurrentIndex(0);
    layout->addWidget(m_page, 1);
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current) { treeChange(current); });
    // findChild finds the buttons only by the object names given in makePage, so the pages must be
    // added before these connects.
    connect(findChild<QPushButton *>(QStringLiteral("RzBitBtn4")), &QPushButton::clicked, this,
            &TBusiParamForm::RzBitBtn4Click);
    connect(findChild<QPushButton *>(QStringLiteral("RzBitBtn5")), &QPushButton::clicked, this,
            &TBusiParamForm::RzBitBtn5Click);
    // Runs last, because it fills the editors and check boxes created above.
    loadParams();
}

TBusiParamForm::~TBusiParamForm() = default;

QWidget *TBusiParamForm::makePage(const QString &caption, QPlainTextEdit *&memo,
                                  const QString &memoName, const QString &buttonName)
{
    auto *page = new QWidget(this);
    page->setObjectName(caption);
    page->setWindowTitle(caption);
    auto *column = new QVBoxLayout(page);
    column->addWidget(new QLabel(caption + QStringLiteral("（每行一个）"), page));
    // The member is assigned through the reference, so m_finaitemget or m_finaitempay points at
    // this editor.
    memo = new QPlainTextEdit(page);
    memo->setObjectName(memoName);
    column->addWidget(memo, 1);
    auto *save = new QPushButton(QStringLiteral("保存"), page);
    save->setObjectName(buttonName);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(save);
    column->addLayout(row);
    return page;
}

QWidget *TBusiParamForm::makeStockRulePage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("业务参数"));
    page->setWindowTitle(QStringLiteral("业务参数"));
    auto *column = new QVBoxLayout(page);
    m_forbidNegativeStock = new QCheckBox(QStringLiteral("禁止负库存"), page);
    m_forbidNegativeStock->setObjectName(QStringLiteral("cbForbidNegativeStock"));
    column->addWidget(m_forbidNegativeStock);
    // Adds a word-wrapped explanation under the check box just added.
    const auto hint = [page, column](const QString &text) {
        auto *label = new QLabel(text, page);
        label->setWordWrap(true);
        column->addWidget(label);
    };
    hint(QStringLiteral("选中后，使商品库存小于0的销售单不能保存（服务器同样拒绝）。"));
    m_operatorApprove = new QCheckBox(QStringLiteral("操作员可审核"), page);
    m_operatorApprove->setObjectName(QStringLiteral("cbOperatorApprove"));
    column->addWidget(m_operatorApprove);
    hint(QStringLiteral(
        "选中后，操作员也可以审核、反审核和作废单据；管理员总是可以，只读用户不能。"));
    m_autoApprove = new QCheckBox(QStringLiteral("保存后自动审核"), page);
    m_autoApprove->setObjectName(QStringLiteral("cbAutoApprove"));
    column->addWidget(m_autoApprove);
    hint(QStringLiteral("选中后，单据和财务收支保存后即为已审核，不能再修改或删除。"));
    column->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("保存"), page);
    save->setObjectName(QStringLiteral("btnSaveStockRule"));
    connect(save, &QPushButton::clicked, this, &TBusiParamForm::btnSaveStockRuleClick);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(save);
    column->addLayout(row);
    return page;
}

void TBusiParamForm::loadParams()
{
    const TProgramServices *shared = services();
    // Without an open local store the page stays empty and no stamps are loaded, so a later save
    // sends no "basetime".
    if (!shared || !shared->dataIntf || !shared->dataIntf->IsOpen())
        return;
    try {
        const TDataIntf &local = *shared->dataIntf;
        m_finaitemget->setPlainText(
            memoText(BusiParams::Read(local, FinaItem, QStringLiteral("get"))));
        m_finaitempay->setPlainText(
            memoText(BusiParams::Read(local, FinaItem, QStringLiteral("pay"))));
        m_forbidNegativeStock->setChecked(BusiParams::ForbidsNegativeStock(local));
        m_operatorApprove->setChecked(BusiParams::OperatorsMayApprove(local));
        m_autoApprove->setChecked(BusiParams::ApprovesOnSave(local));
    } catch (const TStoreError &error) {
        ShowWarning(error.message());
    }
    // Runs even after a read error, so the stamps for a later save are still collected.
    loadStamps();
}

void TBusiParamForm::loadStamps()
{
    const TProgramServices *shared = services();
    if (!shared || !shared->dataIntf || !shared->dataIntf->IsOpen())
        return;
    // The same five key and code pairs that the save buttons send; each stamp is kept under
    // stampKey(key, code).
    const QList<std::pair<QString, QString>> params{
        {FinaItem, QStringLiteral("get")},
        {FinaItem, QStringLiteral("pay")},
        {BusiParams::StockRuleKey, BusiParams::ForbidNegativeCode},
        {BusiParams::BillRuleKey, BusiParams::OperatorApproveCode},
        {BusiParams::BillRuleKey, BusiParams::AutoApproveCode}};
    try {
        // insert overwrites an older stamp. A store error stops the loop, and the stamps read
        // before the error stay.
        for (const auto &[key, code] : params)
            m_loadedStamps.insert(stampKey(key, code),
                                  BusiParams::Stored(*shared->dataIntf, key, code).stamp);
    } catch (const TStoreError &error) {
        ShowWarning(error.message());
    }
}

void TBusiParamForm::treeChange(QTreeWidgetItem *current)
{
    if (!current)
        return;
    // If two pages had the same title, the last match would win.
    for (int index = 0; index < m_page->count(); ++index)
        if (m_page->widget(index)->windowTitle() == current->text(0))
            m_page->setCurrentIndex(index);
}

void TBusiParamForm::SaveParam(const QString &key, const QString &code, const QString &text)
{
    saveParams({{key, code, text}});
}

void TBusiParamForm::saveParams(const QList<TParamText> &params)
{
    const TProgramServices *shared = services();
    TRegCheck *operations = regCheck();
    if (!shared || !shared->dataIntf || !shared->dataIntf->IsOpen() || !operations)
        return;
    // With no current user the rows carry an empty unit id.
    const QString unitId = shared->curUser ? shared->curUser->LoginInfo.unitid : QString();
    QJsonArray rows;
    try {
        // All stored ids are looked up before anything is sent, so one store error means no row is
        // sent at all.
        for (const TParamText &param : params)
            rows.append(paramRow(param, unitId,
                                 BusiParams::Stored(*shared->dataIntf, param.key, param.code).id));
    } catch (const TStoreError &error) {
        ShowWarning(error.message());
        return;
    }
    // One request carries every row, for example all three rule flags at once.
    const QJsonObject body{{QStringLiteral("table"), tableName}, {QStringLiteral("data"), rows}};
    BeginWait(QStringLiteral("正在保存..."));
    // The wait started here goes with the reply, which is handled by paramsSaved.
    operations->savetable(tableName, QJsonDocument(body).toJson(QJsonDocument::Compact),
                          TReplyHandler::of(this, &TBusiParamForm::paramsSaved));
}

QJsonObject TBusiParamForm::paramRow(const TParamText &param, const QString &unitId,
                                     const QString &storedId) const
{
    // A parameter never stored before gets a new row id and is sent as a new row.
    QJsonObject row{{QStringLiteral("id"), storedId.isEmpty() ? NewRowId() : storedId},
                    {QStringLiteral("unitid"), unitId},
                    {QStringLiteral("cfgkey"), param.key},
                    {QStringLiteral("cfgcode"), param.code},
                    {QStringLiteral("cfgtext"), param.text}};
    // the stamp this page loaded: the service refuses the row when another save came since
    const qint64 base = m_loadedStamps.value(stampKey(param.key, param.code));
    // value() gives 0 for a pair with no loaded stamp, so a new row or an unknown stamp is sent
    // without "basetime" and the service has nothing to compare it with.
    if (!storedId.isEmpty() && base > 0)
        row.insert(QStringLiteral("basetime"), base);
    return row;
}

void TBusiParamForm::paramsSaved(const QString &busi, const QString &key, const QString &text,
                                 int code)
{
    Q_UNUSED(busi);
    Q_UNUSED(key);
    // A reply that comes after the page has closed is ignored.
    if (isClosed())
        return;
    // On a conflict the person chooses: reload the stored values and lose the edits here, or keep
    // the page as it is and not save.
    if (const std::optional<QString> conflict = ConflictMessage(code, text)) {
        EndWait();
        if (AskQuestion(*conflict + QStringLiteral("\n\n现在重新载入参数吗？（本页的修改将放弃）")))
            downloadParams(true);
        return;
    }
    TBaseResp resp;
    if (!CheckResponse(resp, text, code))
        return; // the message was shown; what was typed stays on the page
    // FormClose looks at this flag.
    m_paramsChanged = true;
    ShowToast(QStringLiteral("保存成功!"));
    // The texts typed stay on the page; only the stamps are refreshed, so a second save from this
    // page starts from the row just saved rather than from the one loaded before it.
    downloadParams(false);
}

void TBusiParamForm::downloadParams(bool reloadTexts)
{
    const TProgramServices *shared = services();
    if (!shared || !shared->syncEngine)
        return;
    // the texts shown are what was saved, unless the person chose to take the stored ones;
    // the stamps always move on to what the local copy now holds
    shared->syncEngine->DownloadTable(
        tableName, TReplyHandler(this, [this, reloadTexts](const QString &, const QString &,
                                                           const QString &text, int code) {
            TBaseResp resp;
            if (isClosed() || !CheckResponse(resp, text, code))
                return;
            // a download in parts reports each; the last one completes it
            if (resp.root.value(QStringLiteral("more")).toBool())
                return;
            // After a conflict the stored texts replace the page's edits; after a save only the
            // stamps are read again.
            if (reloadTexts)
                loadParams();
            else
                loadStamps();
        }));
}

void TBusiParamForm::btnSaveStockRuleClick()
{
    const auto flag = [](const QCheckBox *box) {
        // The rules are stored as the text "1" or "0".
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    };
    saveParams(
        {{BusiParams::StockRuleKey, BusiParams::ForbidNegativeCode, flag(m_forbidNegativeStock)},
         {BusiParams::BillRuleKey, BusiParams::OperatorApproveCode, flag(m_operatorApprove)},
         {BusiParams::BillRuleKey, BusiParams::AutoApproveCode, flag(m_autoApprove)}});
}

void TBusiParamForm::RzBitBtn4Click()
{
    // Line ends are made CR LF before the text goes to the service.
    SaveParam(FinaItem, QStringLiteral("get"), storedText(m_finaitemget->toPlainText()));
}

void TBusiParamForm::RzBitBtn5Click()
{
    SaveParam(FinaItem, QStringLiteral("pay"), storedText(m_finaitempay->toPlainText()));
}

void TBusiParamForm::showEvent(QShowEvent *event)
{
    TBaseInfoForm::showEvent(event);
    // run as a dialog, the form closes with it
    if (QDialog *dialog = hostDialog())
        connect(dialog, &QDialog::finished, this, &TBusiParamForm::FormClose, Qt::UniqueConnection);
}

void TBusiParamForm::closeEvent(QCloseEvent *event)
{
    TBaseInfoForm::closeEvent(event);
    // A close that was refused does not trigger the upload.
    if (event->isAccepted())
        FormClose();
}

void TBusiParamForm::FormClose()
{
    // every save uploads at once; this sends only rows whose upload failed
    if (!m_paramsChanged || m_uploaded)
        return;
    // Set before the upload, so a second call, for example when the dialog finishes and the form
    // also closes, sends nothing.
    m_uploaded = true;
    const TProgramServices *shared = services();
    if (shared && shared->syncEngine)
        shared->syncEngine->UploadTable(tableName, QStringLiteral("1=1"));
}
