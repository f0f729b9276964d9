/*
 * Edits one bill of goods, whose header row lives in m_batch and whose lines live in the
 * TBillLines table, both bound to the inputs the build methods create. Opening sets the bill kind,
 * then does one of three things: starts a new record, loads a stored header and reads its lines
 * from the service, or fills a return from its source bill's returnable lines. Saving runs in a
 * fixed order: the goodsdetail lines first, the header only once the lines are accepted, then
 * printing, the stock download and change marks in AfterSave. The paid box follows the total until
 * someone types into it (m_paidTyped). The stock check tints lines whose goods would fall below
 * zero and asks before a save.
 */
#include "documents/batchinfoeditform.h"

#include "common/conversions.h"
#include "common/copyfields.h"
#include "common/fieldbinder.h"
#include "common/rowkinds.h"
#include "documents/billfields.h"
#include "documents/billstates.h"
#include "documents/lineinfo.h"
#include "documents/pageservices.h"
#include "grid/gridlayouts.h"
#include "grid/gridsetupform.h"
#include "masterdata/pageopen.h"
#include "masterdata/wndintf.h"
#include "printing/billprinting.h"
#include "printing/report.h"
#include "service/allpages.h"
#include "service/baseresp.h"
#include "service/conditiontext.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "service/tablejson.h"
#include "shell/pubfunc.h"
#include "startup/localconfig.h"
#include "store/billstore.h"
#include "store/busiparams.h"
#include "store/dataintf.h"
#include "store/statusintf.h"
#include "store/storeerror.h"
#include "store/templatestore.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Used in two places: when a customer is picked (CopyListedFields) and when a return takes its
// source bill's customer, which splits this list on commas.
const QString CopiedCustomerFields = u"custno,custname,custtel,custaddr,custlink,custmobile"_s;

// Paints the lines of goods whose stock would fall below zero with a warm tint.
class TShortageTint : public QStyledItemDelegate
{
public:
    // Holds references, not copies, so the lines table and the set must outlive the delegate. The
    // form passes its own m_shortGoods, so the set that checkStock assigns shows on the next
    // repaint.
    TShortageTint(const TMemTable &lines, const QSet<QString> &shortGoods, QObject *parent)
        : QStyledItemDelegate(parent), m_lines(lines), m_short(shortGoods)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base options are set first, so the tint replaces only the background. The empty-set
        // test skips the goodsid lookup for every painted cell when nothing is short.
        if (!m_short.isEmpty() &&
            m_short.contains(m_lines.text(index.row(), m_lines.fieldIndex(u"goodsid"))))
            option->backgroundBrush = QColor(0xFF, 0xD6, 0xCC);
    }

private:
    const TMemTable &m_lines;
    const QSet<QString> &m_short;
};

} // namespace

// The build methods run before attachDataSet and the binder calls because those use the widgets
// the builds create. The spin box gets its value before valueChanged is connected, so the start-up
// value is not saved back to the config.
TBatchInfoEditForm::TBatchInfoEditForm(QWidget *parent) : TBaseInfoEditForm(parent)
{
    m_batch.setObjectName(u"cdsBatch"_s);
    m_batch.setFieldDefs(BillHeaderFields());
    // Every post of the header goes through beforeHeaderPost, which stamps the change flag. Writes
    // that must keep the service's values silence it with THookGuard.
    m_batch.setBeforePost([this](TMemTable &) { return beforeHeaderPost(); });
    pageDataSet = &m_batch;
    tableName = u"goodsbatch"_s;
    syncAfterChange = false;

    m_lines = new TBillLines(m_batch, this);
    connect(m_lines, &TBillLines::warning, this, [](const QString &text) { ShowWarning(text); });
    // Every change to the line totals reruns the stock check, so the tints follow each edited
    // quantity.
    connect(m_lines, &TBillLines::totalsChanged, this, &TBatchInfoEditForm::checkStock);
    const TProgramServices services = DocumentServices();
    // Without the registration checker there is no line reader, and AfterDataLoaded then stops
    // before reading any lines.
    if (services.regCheck)
        m_lineReader = new TAllPagesReader(*services.regCheck, this);
    m_lineInfoProbe = new TLineInfo(services.dataIntf, services.regCheck, this);
    connect(m_lineInfoProbe, &TLineInfo::textChanged, this, &TBatchInfoEditForm::showLineStatus);

    buildHeader();
    buildLines();
    buildFooter();
    buildBottomBar();
    attachDataSet();
    binder()->bind(m_custName, u"custname");
    binder()->bind(m_date, u"busidate");
    binder()->bind(m_batchNo, u"batchno");
    binder()->bind(m_total, u"occuramt");
    binder()->bind(m_capitals, u"occuramttext");
    binder()->bind(m_batchDesc, u"batchdesc");
    binder()->bind(m_note, u"note");

    // Taken from the local config when there is one, otherwise from the lines' default.
    m_detailNum->setValue(services.config ? services.config->goodsDetailNum
                                          : TBillLines::DefaultDetailNum);
    m_lines->setDetailNum(m_detailNum->value());
    connect(m_detailNum, &QSpinBox::valueChanged, this, &TBatchInfoEditForm::detailNumChanged);
    connect(btnSave(), &QPushButton::clicked, this, &TBatchInfoEditForm::btnSaveClick);
    connect(&m_batch, &TMemTable::valueChanged, this, &TBatchInfoEditForm::headerValueChanged);
    connect(m_paid, &QLineEdit::textEdited, this, &TBatchInfoEditForm::paidEdited);

    // The state actions read the bill through this callback. A new or empty bill gives an empty
    // row, and unsaved edits give a blocked reason, so a state change is never made over edits
    // that were not saved.
    m_stateActions = new TBillStateActions(this, tableName, [this]() -> TStatedRow {
        if (m_batch.isEmpty() || !editExisting())
            return {};
        TStatedRow row{.id = m_batch.text(u"id"),
                       .state = m_batch.value(u"billstate").toInt(),
                       .updateTime = baseTime().value_or(0),
                       .label = m_batch.text(u"batchno")};
        if (HasUnsavedWork())
            row.blocked = u"单据有未保存的修改，请先保存。"_s;
        return row;
    });
    connect(m_stateActions, &TBillStateActions::stateChanged, this,
            &TBatchInfoEditForm::stateStored);
    m_returnAction = new QAction(u"退货"_s, this);
    m_returnAction->setObjectName(u"ReturnAction"_s);
    connect(m_returnAction, &QAction::triggered, this, &TBatchInfoEditForm::btnReturnClick);
    // The print button, the state actions and the return action join the bottom row that
    // buildBottomBar filled.
    InsertActionButtons(qobject_cast<QBoxLayout *>(cbContinue()->parentWidget()->layout()),
                        m_btnPrint, m_stateActions->actions() + QList<QAction *>{m_returnAction});
    // Sets the lock and the state label for the page before any record opens.
    ShowBillState();
}

TBatchInfoEditForm::~TBatchInfoEditForm()
{
    // Members are destroyed before the QObject base deletes its children, so leaving this child to
    // its parent would destroy it after m_templates is already gone.
    delete m_printing; // before the template store it reads
}

QString TBatchInfoEditForm::PageCaption(bool existing, int kind)
{
    // For example, a new bill of some kind gets 增加 followed by BillKindName of that kind.
    // OpenReturnOf uses the same form for a return page.
    return (existing ? u"修改"_s : u"增加"_s) + BillKindName(kind);
}

// --- layout ---

void TBatchInfoEditForm::buildHeader()
{
    // The title is bold and eight points larger than the form's font.
    m_title = new QLabel(this);
    m_title->setObjectName(u"lblTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    QFont big = m_title->font();
    big.setPointSize(big.pointSize() + 8);
    big.setBold(true);
    m_title->setFont(big);
    contentLayout()->addWidget(m_title);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(u"客户"_s, this));
    m_custName = new QLineEdit(this);
    m_custName->setObjectName(u"edtCustName"_s);
    m_custName->setReadOnly(true);
    m_custName->setCursor(Qt::PointingHandCursor);
    // The box is read-only but clickable: the event filter turns a press into the customer pick,
    // so the name is only ever set from a picked customer.
    m_custName->installEventFilter(this);
    row->addWidget(m_custName, 2);
    row->addSpacing(12);
    row->addWidget(new QLabel(u"日期"_s, this));
    m_date = new QDateEdit(this);
    m_date->setObjectName(u"dtBusiDate"_s);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(u"yyyy-MM-dd"_s);
    row->addWidget(m_date, 1);
    auto *today = new QToolButton(this);
    today->setObjectName(u"btnToday"_s);
    today->setText(u"今天"_s);
    connect(today, &QToolButton::clicked, this, [this] { m_date->setDate(QDate::currentDate()); });
    row->addWidget(today);
    row->addSpacing(12);
    // NewRecord hides the number label and box and EditRecord shows them, since headerSaved reads
    // the number the service issues on saving.
    m_batchNoLabel = new QLabel(u"单号"_s, this);
    row->addWidget(m_batchNoLabel);
    m_batchNo = new QLineEdit(this);
    m_batchNo->setObjectName(u"edtBatchNo"_s);
    m_batchNo->setReadOnly(true);
    row->addWidget(m_batchNo, 1);
    // a whole number stays in view beside the state
    m_batchNo->setMinimumWidth(m_batchNo->fontMetrics().horizontalAdvance(u"XS00000000-00000"_s) +
                               12);
    m_stateLabel = new QLabel(this);
    m_stateLabel->setObjectName(u"lblBillState"_s);
    row->addWidget(m_stateLabel);
    contentLayout()->addLayout(row);

    m_custInfo = new QLabel(this);
    m_custInfo->setObjectName(u"lblCustInfo"_s);
    contentLayout()->addWidget(m_custInfo);
}

// The button never takes focus, so clicking it leaves the grid's current cell where it was. A null
// slot leaves the button unconnected.
QWidget *TBatchInfoEditForm::lineButton(const QString &text, const QString &name,
                                        void (TBatchInfoEditForm::*slot)())
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    if (slot)
        connect(button, &QPushButton::clicked, this, slot);
    return button;
}

void TBatchInfoEditForm::buildLines()
{
    auto *row = new QHBoxLayout;
    m_grid = new TDataGrid(this);
    m_grid->setObjectName(u"grid"_s);
    // The grid displays the lines' own table, so edits in the grid are edits to what gets saved.
    m_grid->setTable(&m_lines->table());
    m_grid->setColumns(BillLineColumns());
    m_grid->setFooterSum(u"goodsamt"_s);
    m_grid->setMoneyFields({u"goodsprice"_s, u"goodsamt"_s});
    // the text columns take the room the number columns leave, rather than cut their text
    m_grid->setSpareWidthFields({u"goodsname"_s, u"goodsspeci"_s, u"goodsunit"_s, u"goodsno"_s,
                                 u"goodsbarcode"_s, u"goodscolor"_s, u"goodsmodal"_s,
                                 u"goodsplace"_s, u"goodsmaterial"_s, u"goodslevel"_s,
                                 u"goodsnote"_s});
    // The delegate reads m_shortGoods by reference, so checkStock only reassigns the set and
    // repaints the viewport.
    m_grid->setItemDelegate(new TShortageTint(m_lines->table(), m_shortGoods, m_grid));
    // The triggers are kept so that ShowBillState can restore them after a lock sets
    // NoEditTriggers.
    m_editTriggers = QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::SelectedClicked;
    m_grid->setEditTriggers(m_editTriggers);
    // The viewport, not the grid, receives the double-clicks that the event filter turns into a
    // goods pick.
    m_grid->viewport()->installEventFilter(this);
    // Moving to another line refreshes the status probe for the current goods.
    connect(&m_lines->table(), &TMemTable::currentRowChanged, this,
            &TBatchInfoEditForm::currentLineChanged);

    m_gridMenu = new QMenu(m_grid);
    m_gridMenu->addAction(u"增加"_s, this, &TBatchInfoEditForm::btnAddLineClick);
    m_gridMenu->addAction(u"删除"_s, this, &TBatchInfoEditForm::btnDelLineClick);
    m_gridMenu->addAction(u"上移"_s, this, &TBatchInfoEditForm::btnMoveUpClick);
    m_gridMenu->addAction(u"下移"_s, this, &TBatchInfoEditForm::btnMoveDownClick);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport.
    connect(m_grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_gridMenu->popup(m_grid->viewport()->mapToGlobal(at)); });
    row->addWidget(m_grid, 1);

    auto *side = new QVBoxLayout;
    side->addWidget(new QLabel(u"默认表格的行数"_s, this));
    m_detailNum = new QSpinBox(this);
    m_detailNum->setObjectName(u"sbDetailNum"_s);
    // Each change of this value is stored in the local config by detailNumChanged.
    m_detailNum->setRange(1, 100);
    side->addWidget(m_detailNum);
    side->addWidget(
        lineButton(u"增加一行"_s, u"btnAddLine"_s, &TBatchInfoEditForm::btnAddLineClick));
    side->addWidget(
        lineButton(u"删除当前行"_s, u"btnDelLine"_s, &TBatchInfoEditForm::btnDelLineClick));
    side->addWidget(
        lineButton(u"当前行上移"_s, u"btnMoveUp"_s, &TBatchInfoEditForm::btnMoveUpClick));
    side->addWidget(
        lineButton(u"当前行下移"_s, u"btnMoveDown"_s, &TBatchInfoEditForm::btnMoveDownClick));
    side->addWidget(
        lineButton(u"自定义表格"_s, u"btnGridSetup"_s, &TBatchInfoEditForm::btnGridSetupClick));
    side->addWidget(
        lineButton(u"商品选择"_s, u"btnGoodsPick"_s, &TBatchInfoEditForm::ShowGoodsPick));
    side->addWidget(
        lineButton(u"打印设计"_s, u"btnPrintDesign"_s, &TBatchInfoEditForm::btnPrintDesignClick));
    side->addStretch(1);
    row->addLayout(side);
    contentLayout()->addLayout(row, 1);
}

void TBatchInfoEditForm::buildFooter()
{
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(u"金额"_s, this), 0, 0);
    m_total = new QLineEdit(this);
    m_total->setObjectName(u"edtOccurAmt"_s);
    grid->addWidget(m_total, 0, 1);
    // Read-only; the binder fills it from occuramttext.
    m_capitals = new QLineEdit(this);
    m_capitals->setObjectName(u"OccurAmtText"_s);
    m_capitals->setReadOnly(true);
    m_capitals->setToolTip(u"合计(大写)"_s);
    grid->addWidget(m_capitals, 0, 2, 1, 2);
    // SetRepType sets the caption again once the page knows its kind.
    m_paidLabel = new QLabel(BillPaidCaption(m_kind), this);
    m_paidLabel->setObjectName(u"lblPayAmt"_s);
    grid->addWidget(m_paidLabel, 1, 0);
    m_paid = new QLineEdit(this);
    m_paid->setObjectName(u"edtPayAmt"_s);
    grid->addWidget(m_paid, 1, 1);
    // Filled only by showOwed, from the total and the paid box; nothing stores it.
    m_owed = new QLabel(this);
    m_owed->setObjectName(u"lblOwed"_s);
    grid->addWidget(m_owed, 1, 2, 1, 2);
    grid->addWidget(new QLabel(u"描述"_s, this), 2, 0);
    m_batchDesc = new QLineEdit(this);
    m_batchDesc->setObjectName(u"edtBatchDesc"_s);
    grid->addWidget(m_batchDesc, 2, 1, 1, 3);
    grid->addWidget(new QLabel(u"备注"_s, this), 3, 0);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(u"edtNote"_s);
    m_note->setTabChangesFocus(true);
    // Tall enough for two lines of text plus 12 pixels.
    m_note->setFixedHeight(m_note->fontMetrics().height() * 2 + 12);
    grid->addWidget(m_note, 3, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    contentLayout()->addLayout(grid);

    auto *hint = new QLabel(u"提示：下面扫描条码或上面表格双击选择商品"_s, this);
    hint->setObjectName(u"lblHint"_s);
    contentLayout()->addWidget(hint);
    m_lineInfo = new QLabel(this);
    m_lineInfo->setObjectName(u"lblLineInfo"_s);
    contentLayout()->addWidget(m_lineInfo);
    m_savedInfo = new QLabel(this);
    m_savedInfo->setObjectName(u"lblSavedInfo"_s);
    // Selectable, so the issued bill number can be copied.
    m_savedInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLayout()->addWidget(m_savedInfo);
}

void TBatchInfoEditForm::buildBottomBar()
{
    // the goods input and the print button join the editor's own bottom row, before
    // "连续新增", "保存(&S)" and "取消"
    auto *row = qobject_cast<QHBoxLayout *>(cbContinue()->parentWidget()->layout());
    m_goodsInput = new QLineEdit(this);
    m_goodsInput->setObjectName(u"edtGoods"_s);
    AddCueText(m_goodsInput, u"编号，条码或拼音码"_s);
    m_goodsInput->installEventFilter(this);
    // Enter runs ScanGoods, which looks the code up in the local copy and then clears the box.
    connect(m_goodsInput, &QLineEdit::returnPressed, this, &TBatchInfoEditForm::ScanGoods);
    m_btnPrint = new QPushButton(u"打印(&P)"_s, this);
    m_btnPrint->setObjectName(u"btnPrint"_s);
    connect(m_btnPrint, &QPushButton::clicked, this, &TBatchInfoEditForm::btnPrintClick);
    // The label and the input go to the front of the row. The print button's place is read after
    // those two insertions, so it lands directly before save.
    if (row) {
        row->insertWidget(0, new QLabel(u"商品"_s, this));
        row->insertWidget(1, m_goodsInput, 2);
        row->insertWidget(row->indexOf(btnSave()), m_btnPrint);
    }
}

// Returning true consumes the event, so neither the base filter nor the widget sees it.
bool TBatchInfoEditForm::eventFilter(QObject *watched, QEvent *event)
{
    // nothing is picked into a locked bill
    if (m_locked && event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_goodsInput || (m_grid && watched == m_grid->viewport())))
        return true;
    if (watched == m_custName && event->type() == QEvent::MouseButtonPress) {
        ShowCustomerPick();
        return true;
    }
    // (events also arrive while the page is being built, before the grid exists)
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == m_goodsInput || (m_grid && watched == m_grid->viewport()))) {
        ShowGoodsPick();
        return true;
    }
    return TBaseInfoEditForm::eventFilter(watched, event);
}

// --- opening ---

void TBatchInfoEditForm::AfterPageOpened(const QVariantList &arguments)
{
    // Arguments are the kind, then the argument the base takes, then a source id. For example,
    // {kind, id} passes {id} to the base, while {kind, null, sourceId} from OpenReturnOf calls the
    // base with no arguments and starts the return. An unknown kind falls back to a sale bill.
    const int kind = arguments.value(0).toInt();
    SetRepType(BillKindInfo(kind) ? kind : SaleBill);
    const QString sourceId = arguments.value(2).toString();
    if (sourceId.isEmpty()) {
        TBaseInfoEditForm::AfterPageOpened(arguments.mid(1, 1));
        return;
    }
    TBaseInfoEditForm::AfterPageOpened({});
    // a return made from its source is one bill: its page goes once it is saved
    cbContinue()->setChecked(false);
    // The empty page is filled only once the service answers.
    StartReturnOf(sourceId);
}

void TBatchInfoEditForm::OpenReturnOf(int sourceKind, const QString &sourceId)
{
    const int kind = ReturnKindOf(sourceKind);
    // Only kinds that have a return kind open a page, and only for a given source id.
    if (kind == 0 || sourceId.isEmpty())
        return;
    // a page per source bill: "退货" on the same bill again brings its return back
    OpenRecordPageWith(u"TBatchInfoEditForm"_s, PageCaption(false, kind),
                       u"return-of-"_s + sourceId, {kind, QVariant(), sourceId});
}

void TBatchInfoEditForm::btnReturnClick()
{
    // A return needs a stored bill that is not voided and whose kind has a return kind. Unsaved
    // edits block it, since the return is built from what the service holds.
    if (!editExisting() || ReturnKindOf(m_kind) == 0 ||
        m_batch.value(u"billstate").toInt() == BillVoided)
        return;
    if (HasUnsavedWork()) {
        ShowWarning(u"单据有未保存的修改，请先保存。"_s);
        return;
    }
    OpenReturnOf(m_kind, m_batch.text(u"id"));
}

void TBatchInfoEditForm::StartReturnOf(const QString &sourceId)
{
    const TProgramServices services = DocumentServices();
    // Without the checker no request is made and the page stays as the base opened it.
    if (!services.regCheck)
        return;
    BeginWait(u"正在获取原单据....."_s);
    services.regCheck->getreturnable(
        sourceId, TReplyHandler(this, [this, sourceId](const QString &, const QString &,
                                                       const QString &text, int code) {
            returnableLoaded(sourceId, text, code);
        }));
}

void TBatchInfoEditForm::returnableLoaded(const QString &sourceId, const QString &text, int code)
{
    // The reply can arrive after the page closed; it is dropped then.
    if (isClosed())
        return;
    TBaseResp resp;
    if (!CheckResponse(resp, text, code) || resp.status < 0) {
        ClosePageLater(); // nothing to return from: the refusal said why
        return;
    }
    // the source's lines as data (or under "lines") and its header under "bill"
    const QJsonObject returnable = resp.data.toObject();
    const QJsonArray lines =
        resp.data.isArray() ? resp.data.toArray() : returnable.value(u"lines").toArray();
    QJsonObject bill = returnable.value(u"bill").toObject();
    // When the data object carries no bill, the bill at the root of the reply is used.
    if (bill.isEmpty())
        bill = resp.root.value(u"bill").toObject();
    if (!FillReturnOf(sourceId, bill, lines)) {
        ShowWarning(u"该单据已全部退货"_s);
        ClosePageLater(); // untouched, it goes without a question
    }
}

bool TBatchInfoEditForm::FillReturnOf(const QString &sourceId, const QJsonObject &bill,
                                      const QJsonArray &lines)
{
    // For example, lines with returnable 0 and 0 give false and the page closes, while one line
    // with 1.5 fills the page.
    const bool anyLeft = std::any_of(lines.begin(), lines.end(), [](const QJsonValue &line) {
        return line[u"returnable"].toDouble() > 0;
    });
    if (!anyLeft || m_batch.isEmpty())
        return false;
    if (m_batch.edit()) {
        // sourceid ties the return to its source; limitStoredReturn later uses it to cap the
        // quantities of a stored return.
        m_batch.setValue(u"sourceid", sourceId);
        m_batch.setValue(u"custid", bill.value(u"custid").toString());
        for (const QString &field : CopiedCustomerFields.split(u','))
            m_batch.setValue(field, bill.value(field).toString());
        const QString sourceNo = bill.value(u"batchno").toString();
        // The description names the source number only when the source has one.
        if (!sourceNo.isEmpty())
            m_batch.setValue(u"batchdesc", u"原单 %1"_s.arg(sourceNo));
    }
    // LoadReturnLines fills the lines; the stock check and the status line then follow the new
    // lines.
    m_lines->LoadReturnLines(lines);
    ShowCustomerInfo();
    checkStock();
    currentLineChanged();
    return true;
}

void TBatchInfoEditForm::SetRepType(int kind)
{
    // The kind goes everywhere it is read: lines, paid caption and title.
    m_kind = kind;
    m_lines->setBillKind(kind);
    m_paidLabel->setText(BillPaidCaption(kind));
    setTitleText();
    const TProgramServices services = DocumentServices();
    // The grid layout saved for this kind is restored. m_layoutKind being nonzero tells closeEvent
    // there is a layout to write back.
    if (services.config)
        TGridLayouts(services.config->GridFile).restore(*m_grid, layoutSection());
    m_layoutKind = kind;
}

QString TBatchInfoEditForm::layoutSection() const
{
    // The runtime class name followed by the kind number, so each kind keeps its own column
    // layout; for kind 3 the section ends in 3.
    return QString::fromLatin1(metaObject()->className()) + QString::number(m_kind);
}

void TBatchInfoEditForm::closeEvent(QCloseEvent *event)
{
    const TProgramServices services = DocumentServices();
    // Written once: m_layoutKind is reset so a second close event writes nothing.
    if (services.config && m_layoutKind != 0) {
        TGridLayouts(services.config->GridFile).save(*m_grid, layoutSection());
        m_layoutKind = 0;
    }
    TBaseInfoEditForm::closeEvent(event);
}

void TBatchInfoEditForm::ApplyRecordKind()
{
    // Writes the current kind into reptype only when there is a header row that can be edited.
    if (!m_batch.isEmpty() && m_batch.edit())
        m_batch.setValue(u"reptype", m_kind);
}

void TBatchInfoEditForm::setTitleText()
{
    // The info is dereferenced unchecked; AfterPageOpened only sets kinds BillKindInfo knows,
    // falling back to a sale bill.
    m_title->setText(BillKindInfo(m_kind)->title);
}

bool TBatchInfoEditForm::beforeHeaderPost()
{
    // A new row is marked Added with its creation time. An edited row becomes Edited unless it is
    // still Added, so an unsent new bill stays new. updatetime is zeroed on every post, and the
    // hook never refuses a post.
    if (m_batch.state() == TTableState::Insert) {
        m_batch.setValue(u"createdate", QDateTime::currentDateTime());
        m_batch.setValue(u"changeflag", ChangeFlag::Added);
    } else if (m_batch.value(u"changeflag").toInt() != ChangeFlag::Added) {
        m_batch.setValue(u"changeflag", ChangeFlag::Edited);
    }
    m_batch.setValue(u"updatetime", 0);
    return true;
}

void TBatchInfoEditForm::NewRecord()
{
    // Cleared first, so the new bill's paid amount follows its total.
    m_paidTyped = false;
    TBaseInfoEditForm::NewRecord();
    const TProgramServices services = DocumentServices();
    m_batchNoLabel->hide();
    m_batchNo->hide();
    m_custInfo->hide();
    m_batch.setValue(u"busidate", QDate::currentDate());
    m_batch.setValue(u"reptype", m_kind);
    if (services.curUser) {
        m_batch.setValue(u"userid", services.curUser->LoginInfo.userid);
        m_batch.setValue(u"username", services.curUser->LoginInfo.username);
        m_lines->setUnitId(services.curUser->LoginInfo.unitid);
    }
    setTitleText();
    // Both stock caches belong to the previous bill. m_storedOut held what its stored lines
    // already took out.
    m_stock.clear();
    m_storedOut.clear();
    m_lines->ResetLines();
    followTotal();
    m_printPending = false;
    ShowBillState();
    setSaveButtonsEnabled(true);
    checkStock();
    currentLineChanged();
}

void TBatchInfoEditForm::EditRecord(const QString &id)
{
    m_batchNoLabel->show();
    m_batchNo->show();
    m_paidTyped = true; // what the stored bill says was paid stays until it is read
    // The previous bill's lines are dropped before the base loads the header, so they are not
    // shown while AfterDataLoaded fetches the new ones.
    m_lines->table().clear();
    TBaseInfoEditForm::EditRecord(id);
}

void TBatchInfoEditForm::AfterDataLoaded()
{
    // a bill stored before payment was recorded was paid in full; a bill paid in full goes on
    // following its total, one on credit keeps what was paid
    m_paidTyped = false;
    if (!m_batch.isEmpty()) {
        // A null payamt is first set from the total; the difference test below then finds them
        // equal and the box keeps following.
        if (m_batch.value(u"payamt").isNull())
            followTotal();
        // For example, a total of 100.00 and a paid amount of 60.00 differ by 40, so the typed
        // amount stays when the lines change. 100.00 and 100.004 count as equal.
        m_paidTyped = std::abs(m_batch.value(u"payamt").toDouble() -
                               m_batch.value(u"occuramt").toDouble()) >= 0.005;
        m_paid->setText(m_batch.text(u"payamt"));
        showOwed();
    }
    TBaseInfoEditForm::AfterDataLoaded();
    if (m_batch.isEmpty())
        return;
    const TProgramServices services = DocumentServices();
    if (services.curUser)
        m_lines->setUnitId(services.curUser->LoginInfo.unitid);
    setTitleText();
    ShowCustomerInfo();
    ShowBillState();
    // Without the reader the header shows with no lines.
    if (!m_lineReader)
        return;
    BeginWait(u"正在获取数据....."_s);
    // The lines are read by the bill's id through BillLinesWhere, and the reply goes to
    // linesLoaded.
    m_lineReader->start(u"goodsdetail"_s, BillLinesWhere(m_batch.text(u"id")),
                        [this](const std::optional<QJsonArray> &rows, const QString &text,
                               int code) { linesLoaded(rows, text, code); });
}

void TBatchInfoEditForm::linesLoaded(const std::optional<QJsonArray> &rows, const QString &text,
                                     int code)
{
    if (isClosed())
        return;
    TBaseResp resp;
    const bool accepted = CheckResponse(resp, text, code);
    // The stock cache is dropped whatever the outcome. A failed read empties the lines rather than
    // leaving older rows on show.
    m_stock.clear();
    if (!accepted || !rows) {
        m_lines->table().clear();
        return;
    }
    m_lines->LoadLines(*rows);
    // m_storedOut records what the stored lines already take out of stock, so the checks count
    // only the change against it.
    m_storedOut = QuantitiesOut(m_lines->table());
    limitStoredReturn();
    checkStock();
    currentLineChanged();
    // Marked unchanged last, so the loading itself is not taken for an edit.
    MarkUnchanged();
}

void TBatchInfoEditForm::limitStoredReturn()
{
    const QString sourceId = m_batch.text(u"sourceid");
    const TProgramServices services = DocumentServices();
    // Only a stored return is limited: it needs a source id, its kind must be the return of
    // another, and the checker must be present.
    if (sourceId.isEmpty() || BillKindInfo(m_kind)->returnOf == 0 || !services.regCheck)
        return;
    // without an answer only the service holds the return to its source
    services.regCheck->getreturnable(
        sourceId, TReplyHandler(this, [this](const QString &, const QString &, const QString &text,
                                             int code) {
            const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
            // A failed reply or a negative status leaves the lines unlimited.
            if (!isClosed() && code == 200 && reply.value(u"status").toInt(-1) >= 0)
                m_lines->LimitReturns(reply.value(u"data").toArray());
        }));
}

// --- counterpart and goods ---

void TBatchInfoEditForm::ShowCustomerPick()
{
    // The picker opens at the name box's bottom-left corner, in form coordinates.
    TWndIntf::instance().ShowCustomerPick(
        this, m_custName->mapTo(this, QPoint(0, m_custName->height())), this,
        [this](const TMemTable &row) { OnCustomerPicked(row); });
}

void TBatchInfoEditForm::ShowGoodsPick()
{
    // Opens at the grid's top-left corner, and each picked row is added as a line.
    TWndIntf::instance().ShowGoodsPick(this, m_grid->mapTo(this, QPoint(0, 0)), this,
                                       [this](const TMemTable &row) { m_lines->AddGoods(row); });
}

void TBatchInfoEditForm::OnCustomerPicked(const TMemTable &customer)
{
    // An empty pick, or a header that cannot be edited, changes nothing. Otherwise custid comes
    // from the customer's id and the listed fields are copied by name.
    if (customer.isEmpty() || m_batch.isEmpty() || !m_batch.edit())
        return;
    m_batch.setValue(u"custid", customer.value(u"id"));
    CopyListedFields(m_batch, customer, CopiedCustomerFields);
    ShowCustomerInfo();
    currentLineChanged();
}

void TBatchInfoEditForm::ShowCustomerInfo()
{
    // For example, a customer with only a phone gives 电话: followed by the number; the label hides
    // when address, phone and contact are all empty.
    const auto piece = [this](QStringView field, const QString &format) {
        const QString value = m_batch.text(field);
        return value.isEmpty() ? QString() : format.arg(value);
    };
    const QString text =
        u"%1%2%3"_s.arg(piece(u"custaddr", u"地址:%1 "_s), piece(u"custtel", u"电话:%1 "_s),
                        piece(u"custlink", u"联系人:%1 "_s));
    m_custInfo->setText(text);
    m_custInfo->setVisible(!text.trimmed().isEmpty());
}

void TBatchInfoEditForm::ScanGoods()
{
    const QString typed = m_goodsInput->text();
    // The search uses the trimmed text, while the not-found toast names the text as typed.
    const QString code = typed.trimmed();
    const TProgramServices services = DocumentServices();
    TMemTable found;
    // a copy that cannot be read says why (read-only folder, damaged file), not that the
    // goods are missing; a damaged copy is rebuilt, and that tells the person
    if (!code.isEmpty() && services.dataIntf) {
        try {
            services.dataIntf->FindGoods(found, code);
        } catch (const TStoreError &error) {
            if (!error.isDamage())
                ShowWarning(error.message());
            // Either kind of error returns here, before the box is cleared, so the typed code
            // stays.
            return;
        }
    }
    // A row found without a goods number counts as not found.
    if (!found.isEmpty() && !found.text(u"goodsno").isEmpty())
        m_lines->AddGoods(found);
    else
        ShowToast(u"没有找到商品[%1]"_s.arg(typed));
    m_goodsInput->clear();
}

// --- line buttons ---

void TBatchInfoEditForm::btnAddLineClick()
{
    m_lines->AddLine();
}

void TBatchInfoEditForm::btnDelLineClick()
{
    m_lines->DeleteLine();
}

void TBatchInfoEditForm::btnMoveUpClick()
{
    // The direction is passed to MoveRecord as the text UP or DOWN.
    m_lines->MoveRecord(u"UP");
}

void TBatchInfoEditForm::btnMoveDownClick()
{
    m_lines->MoveRecord(u"DOWN");
}

void TBatchInfoEditForm::detailNumChanged(int count)
{
    m_lines->setDetailNum(count);
    const TProgramServices services = DocumentServices();
    // The config is written only when the value differs from the stored one.
    if (services.config && services.config->goodsDetailNum != count) {
        services.config->goodsDetailNum = count;
        services.config->SaveShow();
    }
}

// --- saving ---

void TBatchInfoEditForm::btnSaveClick()
{
    saveBill(false);
}

void TBatchInfoEditForm::btnPrintClick()
{
    // A locked bill, or a stored bill with no unsaved edits, prints as it stands. Anything else is
    // saved first, and AfterSave prints it once the service has answered.
    if (m_locked || printsWithoutSaving()) {
        printBill();
        return;
    }
    saveBill(true);
}

bool TBatchInfoEditForm::printsWithoutSaving() const
{
    // the same comparison that decides whether closing the bill asks
    return editExisting() && !HasUnsavedWork();
}

void TBatchInfoEditForm::setSaveButtonsEnabled(bool enabled)
{
    m_btnPrint->setEnabled(enabled);
    // Save stays off on a locked bill even when enabled is true; print follows enabled alone.
    btnSave()->setEnabled(enabled && !m_locked);
}

void TBatchInfoEditForm::ShowBillState()
{
    // An empty header counts as entered. Any state other than BillEntered locks every input below.
    const int state = m_batch.isEmpty() ? int(BillEntered) : m_batch.value(u"billstate").toInt();
    const bool stored = editExisting() && !m_batch.isEmpty();
    m_locked = state != BillEntered;
    // The state name shows for a stored or locked bill; a new entered bill shows none.
    m_stateLabel->setText(stored || m_locked ? BillStateName(state) : QString());
    m_stateLabel->setStyleSheet(state == BillVoided ? u"color: #C00000; font-weight: bold;"_s
                                                    : QString());
    // Each widget looked up by name is tested for null, since findChild returns null for a name it
    // cannot find.
    for (QWidget *input : std::initializer_list<QWidget *>{
             m_date, m_goodsInput, m_total, m_paid, m_batchDesc, m_note, cbContinue(),
             findChild<QToolButton *>(u"btnToday"_s), findChild<QPushButton *>(u"btnAddLine"_s),
             findChild<QPushButton *>(u"btnDelLine"_s), findChild<QPushButton *>(u"btnMoveUp"_s),
             findChild<QPushButton *>(u"btnMoveDown"_s),
             findChild<QPushButton *>(u"btnGoodsPick"_s)})
        if (input)
            input->setEnabled(!m_locked);
    m_custName->setEnabled(!m_locked);
    m_gridMenu->setEnabled(!m_locked);
    m_grid->setEditTriggers(m_locked ? QAbstractItemView::NoEditTriggers : m_editTriggers);
    // Save also stays off while m_saving is set, so a state refresh during a save does not
    // re-enable it.
    btnSave()->setEnabled(!m_locked && !m_saving);
    // Return shows only for a stored bill whose kind has a return kind, and it is disabled on a
    // voided bill.
    m_returnAction->setVisible(stored && ReturnKindOf(m_kind) != 0);
    m_returnAction->setEnabled(state != BillVoided);
    m_stateActions->refreshRights();
}

void TBatchInfoEditForm::stateStored(const QJsonObject &row)
{
    {
        // With BeforePost silenced, beforeHeaderPost does not overwrite the service's state and
        // stamp with its change flag and a zero updatetime. The row is posted, then put back in
        // edit for the page.
        THookGuard quiet(m_batch, THook::BeforePost);
        if (m_batch.edit()) {
            m_batch.setValue(u"billstate", row.value(u"billstate").toInt());
            if (row.contains(u"updatetime"))
                m_batch.setValue(u"updatetime", row.value(u"updatetime").toVariant());
            m_batch.post();
            m_batch.edit();
        }
    }
    if (row.contains(u"updatetime"))
        AdoptStoredStamp(row.value(u"updatetime").toVariant().toLongLong());
    // Marked unchanged after the write, so the state change is not counted as an unsaved edit.
    MarkUnchanged();
    ShowBillState();
    const TProgramServices services = DocumentServices();
    if (services.statusIntf)
        services.statusIntf->MarkChanged(tableName);
    if (row.value(u"billstate").toInt() == BillVoided) {
        // the service moved the stock back
        if (services.syncEngine)
            services.syncEngine->DownloadTable(u"goodsnum"_s);
        if (services.statusIntf)
            services.statusIntf->MarkChanged(u"goodsinfo"_s);
        FollowBalances({u"custinfo"_s});
    }
}

// The lines go first; the header follows only when the service has accepted them, so a bill
// is never stored without the lines the user saw.
void TBatchInfoEditForm::saveBill(bool print)
{
    // Ignored while a save runs, with no header, or on a locked bill.
    if (m_saving || m_batch.isEmpty() || m_locked)
        return;
    // Closes any open line edit, so the paid and stock checks see the last typed value.
    m_lines->table().checkBrowseMode();
    if (!checkPaid() || !confirmStockBelowZero())
        return;
    setSaveButtonsEnabled(false);
    m_printPending = print;
    m_saving = true;
    m_lines->table().checkBrowseMode();
    const TProgramServices services = DocumentServices();
    // A save made for printing shows no wait text.
    if (!print)
        BeginWait(u"正在保存"_s);
    // A header already marked Synced has nothing to send. The save finishes at once through
    // AfterSave with no response, which still prints when asked.
    if (m_batch.value(u"changeflag").toInt() == ChangeFlag::Synced) {
        m_saving = false;
        EndWait();
        if (services.statusIntf)
            services.statusIntf->MarkChanged(tableName);
        AfterSave(nullptr);
        return;
    }
    // PrepareLinesForSave builds the goodsdetail body. With no prepared lines the header goes out
    // at once.
    const QByteArray body = m_lines->PrepareLinesForSave(m_kind);
    if (m_lines->preparedCount() == 0) {
        sendHeader();
        return;
    }
    if (!services.regCheck) {
        saveFailed();
        return;
    }
    // the lines of a stored bill carry the bill's stamp: another computer's save of the
    // bill in between refuses them before any stock moves
    const QByteArray sent = baseTime() ? TTableJSon::WithBaseTime(body, baseTime()) : body;
    // The reply goes to linesSaved; the header is sent only from there.
    services.regCheck->savetable(u"goodsdetail"_s, sent,
                                 SaveReply(this, &TBatchInfoEditForm::linesSaved));
}

void TBatchInfoEditForm::linesSaved(const QString &, const QString &, const QString &text, int code)
{
    // A conflict reply fails the save and offers a reload. Any other failure fails it through
    // saveFailed.
    if (isClosed() || refusedAsStale(code, text))
        return;
    TBaseResp resp;
    if (!CheckResponse(resp, text, code) || resp.status < 0) {
        saveFailed();
        return;
    }
    // The wait text is shown again only for a plain save, as in saveBill.
    if (!m_printPending)
        BeginWait(u"正在保存"_s);
    sendHeader();
}

void TBatchInfoEditForm::sendHeader()
{
    const TProgramServices services = DocumentServices();
    if (!services.regCheck) {
        saveFailed();
        return;
    }
    // A header still in edit is posted, through beforeHeaderPost, before it is written out; a
    // refused post fails the save.
    if (m_batch.isEditing() && !m_batch.post()) {
        saveFailed();
        return;
    }
    // a new bill leaves its empty fields out; a stored one sends them, so a cleared input
    // clears the stored value
    const QByteArray body = TTableJSon::WithBaseTime(
        TTableJSon::RowsToTableText(m_batch, tableName, !editExisting()), baseTime());
    m_batch.first();
    // printed or not, the bill is saved: an open bill list shows it when next shown
    if (services.statusIntf)
        services.statusIntf->MarkChanged(tableName);
    // The reply goes to headerSaved.
    services.regCheck->savetable(tableName, body,
                                 SaveReply(this, &TBatchInfoEditForm::headerSaved));
}

void TBatchInfoEditForm::headerSaved(const QString &, const QString &, const QString &text,
                                     int code)
{
    if (isClosed() || refusedAsStale(code, text))
        return;
    // Any code other than 200 that is not a conflict goes to headerFailed, which tells the person
    // that the lines went but the header did not. A 200 that fails the check or has a negative
    // status goes to saveFailed.
    if (code != 200) {
        headerFailed(code, text);
        return;
    }
    TBaseResp resp;
    if (!CheckResponse(resp, text, code) || resp.status < 0) {
        saveFailed();
        return;
    }
    m_saving = false;
    MarkSaveFailed(false);
    MarkUnchanged();
    // the number the service issued shows where the person looks, whatever the window's size
    const QString issued = issuedNumber(&resp);
    ShowToast(issued.isEmpty() ? u"保存成功"_s : u"保存成功：%1"_s.arg(issued));
    // AfterSave receives the response so it can show, and print with, the issued number.
    AfterSave(&resp);
}

void TBatchInfoEditForm::saveFailed()
{
    // Undoes everything saveBill set: the wait text, m_saving, the pending print and the disabled
    // buttons. It then marks the failed save for the base form.
    EndWait();
    m_saving = false;
    m_printPending = false;
    setSaveButtonsEnabled(true);
    MarkSaveFailed(true);
}

bool TBatchInfoEditForm::refusedAsStale(int code, const QString &text)
{
    // Only a reply that ConflictMessage recognises counts; everything else goes back to the
    // caller's own checks.
    if (!ConflictMessage(code, text))
        return false;
    saveFailed();
    OfferReloadOnConflict(code, text);
    return true;
}

void TBatchInfoEditForm::headerFailed(int code, const QString &text)
{
    Q_UNUSED(text);
    saveFailed();
    // Code 500 is reported as no connection and any other code by its number. The message tells
    // the person to save again once connected, and says a repeated save books nothing twice.
    const QString why = code == 500 ? u"无法连接服务器！"_s : u"服务器没有回应（%1）。"_s.arg(code);
    ShowWarning(why + u"\n单据没有保存完成（明细已送出，单据头没有保存），本单据未保存。"
                      u"\n请在连接恢复后再按保存，重复保存不会重复记账。"_s);
}

void TBatchInfoEditForm::SaveCancelled()
{
    // The form's save flags are reset before the base handles the cancel.
    saveFailed();
    TBaseInfoEditForm::SaveCancelled();
}

QList<QStringList> TBatchInfoEditForm::EditedContent() const
{
    // The header rows followed by the line rows, so an edit to either part shows as changed
    // content.
    return TableContent(m_batch) + TableContent(m_lines->table());
}

QString TBatchInfoEditForm::issuedNumber(const TBaseResp *resp)
{
    // The batchno of the first row when data is an array. For example, data [{"batchno":"X1"}]
    // gives X1, while a null response or any other data gives an empty text.
    const QJsonArray rows = resp && resp->data.isArray() ? resp->data.toArray() : QJsonArray();
    return rows.isEmpty() ? QString() : rows.first()[u"batchno"].toString();
}

void TBatchInfoEditForm::showIssuedNumber(const TBaseResp *resp)
{
    const QString issued = issuedNumber(resp);
    // The label keeps the last issued number; an empty one leaves it as it was.
    if (!issued.isEmpty())
        m_savedInfo->setText(u"已保存单据 %1"_s.arg(issued));
}

bool TBatchInfoEditForm::confirmStockBelowZero()
{
    // Bills that put stock in (direction above zero) skip the check.
    if (BillStockDirection(m_kind) > 0)
        return true;
    const TMemTable &lines = m_lines->table();
    const TGoodsQuantities out = QuantitiesOut(lines);
    TGoodsQuantities onHand;
    // Stock on hand is known only for goods the local copy answers for; the others are left out of
    // onHand.
    for (auto it = out.cbegin(); it != out.cend(); ++it)
        if (const std::optional<double> stock = stockOf(it.key()))
            onHand.insert(it.key(), *stock);
    const TGoodsQuantities left = StockLeftBelowZero(onHand, m_storedOut, out);
    if (left.isEmpty())
        return true;
    QHash<QString, QString> names;
    QStringList order;
    // Names and order follow the lines. A goods on several lines keeps the name of its last line,
    // since each insert replaces the one before.
    for (int row = 0; row < lines.rowCount(); ++row) {
        const QString id = lines.text(row, lines.fieldIndex(u"goodsid"));
        names.insert(id, lines.text(row, lines.fieldIndex(u"goodsname")));
        order << id;
    }
    const QString shortage = ShortageTexts(left, names, order).join(u"、"_s);
    const TProgramServices services = DocumentServices();
    bool forbidden = false;
    // Without an open local copy the rule is taken as not set, and the person is asked instead.
    if (services.dataIntf && services.dataIntf->IsOpen()) {
        try {
            forbidden = BusiParams::ForbidsNegativeStock(*services.dataIntf);
        } catch (const TStoreError &) {
            forbidden = false; // the service checks the rule all the same
        }
    }
    // When the business rule forbids negative stock the save is refused outright; otherwise the
    // person may go on.
    if (forbidden) {
        ShowWarning(u"已设置禁止负库存，库存不足：%1"_s.arg(shortage));
        return false;
    }
    return AskQuestion(u"保存后以下商品库存将小于0：%1\n仍要保存吗？"_s.arg(shortage));
}

void TBatchInfoEditForm::AfterSave(const TBaseResp *resp)
{
    setSaveButtonsEnabled(true);
    showIssuedNumber(resp);
    if (m_printPending) {
        m_printPending = false;
        const QString issued = issuedNumber(resp);
        // The issued number is written into the header first, so the printed bill carries it.
        // BeforePost is silenced so the saved change flag stays.
        if (!issued.isEmpty() && m_batch.edit()) {
            THookGuard quiet(m_batch, THook::BeforePost);
            m_batch.setValue(u"batchno", issued);
            m_batch.post();
        }
        // a template that failed ends here: no download, no status mark, no next bill
        if (!printBill())
            return;
    }
    const TProgramServices services = DocumentServices();
    // Stock and the partner's balance moved with the bill, so goodsnum is downloaded and goodsinfo
    // is marked changed.
    if (services.syncEngine)
        services.syncEngine->DownloadTable(u"goodsnum"_s);
    if (services.statusIntf)
        services.statusIntf->MarkChanged(u"goodsinfo"_s);
    FollowBalances({u"custinfo"_s}); // what the partner owes moved with the bill
    TBaseInfoEditForm::AfterSave(resp);
}

int TBatchInfoEditForm::UploadPending()
{
    const int headers = TBaseInfoEditForm::UploadPending();
    const TProgramServices services = DocumentServices();
    // The total is the header count from the base plus whatever UploadTable reports for
    // goodsdetail rows that have a goods id.
    return headers + (services.syncEngine
                          ? services.syncEngine->UploadTable(u"goodsdetail"_s, u"goodsid<>''"_s)
                          : 0);
}

TBillPrinting *TBatchInfoEditForm::printing()
{
    const TProgramServices services = DocumentServices();
    // Created on first use and kept afterwards. Without a data interface it stays null, and
    // printBill and print design do nothing.
    if (m_printing || !services.dataIntf)
        return m_printing;
    m_templates = std::make_unique<TTemplateStore>(*services.dataIntf, BuiltinReportTemplate);
    // The unit id is read through the captured user pointer each time the printing asks for it.
    const TCurUserInfo *user = services.curUser;
    m_printing = new TBillPrinting(
        *m_templates, [user] { return user ? user->LoginInfo.unitid : QString(); },
        SystemFileAsker(), this);
    // A saved template is uploaded with the imageinfo table.
    connect(m_printing, &TBillPrinting::templateSaved, this, &TBatchInfoEditForm::uploadTemplates);
    return m_printing;
}

void TBatchInfoEditForm::uploadTemplates()
{
    const TProgramServices services = DocumentServices();
    if (services.syncEngine)
        services.syncEngine->UploadTable(u"imageinfo"_s);
}

bool TBatchInfoEditForm::printBill()
{
    TBillPrinting *bills = printing();
    // False when there is no printing object or when printing throws; a thrown error's text is
    // shown.
    if (!bills)
        return false;
    try {
        bills->PrintBill(m_kind, m_batch, m_lines->table());
    } catch (const std::exception &error) {
        ShowWarning(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void TBatchInfoEditForm::btnPrintDesignClick()
{
    TBillPrinting *bills = printing();
    if (!bills)
        return;
    // Built once per form, for the kind the form had at that time.
    if (!m_templateMenu)
        m_templateMenu = bills->CreateTemplateMenu(m_kind, this);
    // below the button, so that the menu never covers the button it came from
    if (auto *button = findChild<QPushButton *>(u"btnPrintDesign"_s))
        m_templateMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
    else
        m_templateMenu->popup(QCursor::pos());
}

void TBatchInfoEditForm::btnGridSetupClick()
{
    ShowGridSetup(this, *m_grid);
}

// --- what the status line tells ---

void TBatchInfoEditForm::currentLineChanged()
{
    const TMemTable &lines = m_lines->table();
    const QString goodsId = lines.isEmpty() ? QString() : lines.text(u"goodsid");
    // The same non-empty goods does not query again; an empty goods always refreshes, which clears
    // the probe.
    if (goodsId == m_shownGoods && !goodsId.isEmpty())
        return;
    m_shownGoods = goodsId;
    m_lineInfoProbe->showGoods(goodsId, lines.isEmpty() ? QString() : lines.text(u"goodsname"),
                               m_batch.text(u"custid"), m_kind, m_batch.text(u"id"));
}

std::optional<double> TBatchInfoEditForm::stockOf(const QString &goodsId)
{
    // Every answer is cached, including an unknown one, so each goods is read from the local copy
    // at most once until a new or reloaded bill clears m_stock.
    const auto known = m_stock.constFind(goodsId);
    if (known != m_stock.cend())
        return *known;
    std::optional<double> stock;
    const TProgramServices services = DocumentServices();
    if (services.dataIntf && services.dataIntf->IsOpen()) {
        try {
            stock = LocalStockOnHand(*services.dataIntf, goodsId);
        } catch (const TStoreError &) {
            stock.reset(); // without the local copy no line is flagged
        }
    }
    m_stock.insert(goodsId, stock);
    return stock;
}

void TBatchInfoEditForm::checkStock()
{
    QSet<QString> shortGoods;
    // Only bills that take stock out (direction below zero) tint lines.
    if (BillStockDirection(m_kind) < 0) {
        const TGoodsQuantities out = QuantitiesOut(m_lines->table());
        TGoodsQuantities onHand;
        for (auto it = out.cbegin(); it != out.cend(); ++it)
            if (const std::optional<double> stock = stockOf(it.key()))
                onHand.insert(it.key(), *stock);
        shortGoods = GoodsBelowZero(onHand, m_storedOut, out);
    }
    // The set is replaced, and the grid repainted, only when it changed.
    if (shortGoods != m_shortGoods) {
        m_shortGoods = shortGoods;
        m_grid->viewport()->update();
    }
    currentLineChanged();
    showLineStatus();
}

void TBatchInfoEditForm::showLineStatus()
{
    // The shortage names are appended after the probe's text, each once and in line order, with a
    // full-width space between the two when both are present.
    QString text = m_lineInfoProbe->text();
    if (!m_shortGoods.isEmpty()) {
        const TMemTable &lines = m_lines->table();
        QStringList names;
        for (int row = 0; row < lines.rowCount(); ++row) {
            const QString id = lines.text(row, lines.fieldIndex(u"goodsid"));
            const QString name = lines.text(row, lines.fieldIndex(u"goodsname"));
            if (m_shortGoods.contains(id) && !names.contains(name))
                names << name;
        }
        text += (text.isEmpty() ? u""_s : u"　"_s) + u"库存不足：%1"_s.arg(names.join(u"、"_s));
    }
    m_lineInfo->setText(text);
}

// --- what was paid ---

void TBatchInfoEditForm::headerValueChanged(int, int field)
{
    // Reacts only to the total, or to a whole-row change (field -1). A typed paid amount stays and
    // only the owed figure is refreshed; otherwise paid follows the total.
    if (m_batch.isEmpty() || (field != -1 && field != m_batch.fieldIndex(u"occuramt")))
        return;
    if (m_paidTyped)
        showOwed();
    else
        followTotal();
}

void TBatchInfoEditForm::followTotal()
{
    if (m_batch.isEmpty())
        return;
    const QVariant total = m_batch.value(u"occuramt");
    // payamt is written only when it differs from the total, and a null total sets it to 0.
    if (m_batch.value(u"payamt") != total && (m_batch.isEditing() || m_batch.edit())) {
        THookGuard quiet(m_batch, THook::BeforePost);
        m_batch.setValue(u"payamt", total.isNull() ? QVariant(0) : total);
    }
    m_paid->setText(m_batch.text(u"payamt"));
    showOwed();
}

void TBatchInfoEditForm::paidEdited(const QString &text)
{
    // From the first keystroke the paid amount no longer follows the total.
    m_paidTyped = true;
    bool isNumber = false;
    const double paid = AsciiNumberText(text.trimmed()).toDouble(&isNumber);
    // a text that is no number stays in the box, for the save to name
    if ((isNumber || text.trimmed().isEmpty()) && (m_batch.isEditing() || m_batch.edit()))
        m_batch.setValue(u"payamt", isNumber ? paid : 0.0);
    showOwed();
}

void TBatchInfoEditForm::showOwed()
{
    const double total = m_batch.isEmpty() ? 0 : m_batch.value(u"occuramt").toDouble();
    bool isNumber = false;
    const QString typed = m_paid->text().trimmed();
    // An empty box counts as 0; text that is not a number shows the owed amount as a dash.
    const double paid = typed.isEmpty() ? 0 : AsciiNumberText(typed).toDouble(&isNumber);
    if (!typed.isEmpty() && !isNumber) {
        m_owed->setText(u"欠款 -"_s);
        return;
    }
    // Rounded to cents. For example, a total of 100 and a paid amount of 33.333 give 66.67, and a
    // total of 10 with 10.001 paid rounds to minus zero, which is shown as 0.00.
    const double owed = std::round((total - paid) * 100) / 100;
    m_owed->setText(u"欠款 %1"_s.arg(QString::number(owed == 0 ? 0.0 : owed, 'f', 2)));
}

bool TBatchInfoEditForm::checkPaid()
{
    const QString caption = BillPaidCaption(m_kind);
    const QString typed = m_paid->text().trimmed();
    // An empty box counts as a valid 0.
    bool isNumber = typed.isEmpty();
    const double paid = typed.isEmpty() ? 0 : AsciiNumberText(typed).toDouble(&isNumber);
    const double total = m_batch.value(u"occuramt").toDouble();
    QString refusal;
    if (!isNumber)
        refusal = u"%1[%2]不是有效的数字！"_s.arg(caption, typed);
    else if (paid < 0)
        refusal = u"%1不能小于0！"_s.arg(caption);
    else if (paid > total + 0.005)
        refusal = u"%1不能大于单据金额%2！"_s.arg(caption, QString::number(total, 'f', 2));
    if (!refusal.isEmpty()) {
        m_paid->setFocus();
        ShowWarning(refusal);
        return false;
    }
    if (m_batch.isEditing() || m_batch.edit())
        m_batch.setValue(u"payamt", std::round(paid * 100) / 100);
    return true;
}
