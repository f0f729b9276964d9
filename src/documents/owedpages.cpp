/*
 * Builds the two pages of money owed on top of a service query page: the partner statement and the
 * aged debts list, with a side box shared through TOwedQueryForm. Each page sends one service
 * operation in sendQuery, turns the reply to the chosen side in rowsOfReply, and keeps the figures
 * its footer text needs. On a failed answer it empties them in clearFigures. The statement page
 * also prints through a template store and printer it makes on first use, and the debts page opens
 * the statement of a double-clicked row. RegisterOwedPages makes both pages available by class
 * name.
 */
#include "documents/owedpages.h"

#include "documents/daterange.h"
#include "documents/pageservices.h"
#include "grid/datagrid.h"
#include "masterdata/pageopen.h"
#include "masterdata/wndintf.h"
#include "printing/fileasker.h"
#include "printing/report.h"
#include "printing/statementdatasets.h"
#include "service/baseresp.h"
#include "service/curuserinfo.h"
#include "service/tablejson.h"
#include "shell/formmanager.h"
#include "shell/pubfunc.h"
#include "store/templatestore.h"
#include "sync/syncengine.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

using F = TListColumn;
constexpr auto Text = TFieldKind::Text;
constexpr auto Money = TFieldKind::Currency;

// Fixed point with two decimals for the footer texts, so 1234.5 gives "1234.50".
QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// a partner's row of the pick-list: its balance as the service last sent it
double balanceOf(const TMemTable &partner)
{
    // A partner row without a custbal field counts as a zero balance, which DebtSideOfBalance puts
    // on the receivable side.
    return partner.fieldIndex(u"custbal") < 0 ? 0.0 : partner.text(u"custbal").toDouble();
}

} // namespace

// --- the base of the pages of money owed ---

TOwedQueryForm::TOwedQueryForm(Style style, const TDocumentQuery &query,
                               const QList<TListColumn> &columns, TProgramServices services,
                               QWidget *parent)
    : TServiceQueryForm(style, query, columns, services, parent)
{
    choiceBar()->addWidget(new QLabel(u"方向"_s, this));
    m_side = new QComboBox(this);
    m_side->setObjectName(u"cbSide"_s);
    // Each item carries its side as int data, which side() reads back and setSide() looks up.
    m_side->addItem(DebtSideCaption(TDebtSide::Receivable), int(TDebtSide::Receivable));
    m_side->addItem(DebtSideCaption(TDebtSide::Payable), int(TDebtSide::Payable));
    // activated fires only on the person's choice, not on setSide, so a side set in code does not
    // query by itself; its callers query when they need to.
    connect(m_side, &QComboBox::activated, this, [this] {
        showSide();
        Query();
    });
    choiceBar()->addWidget(m_side);
}

TDebtSide TOwedQueryForm::side() const
{
    // With no current item the data reads 0, which is TDebtSide::Receivable.
    return TDebtSide(m_side->currentData().toInt());
}

void TOwedQueryForm::setSide(TDebtSide side)
{
    // A side not found leaves no current item; only the captions follow here, and no query is
    // sent.
    m_side->setCurrentIndex(m_side->findData(int(side)));
    showSide();
}

// --- 对账单 ---

TStatementForm::TStatementForm(TProgramServices services, QWidget *parent)
    : TOwedQueryForm(
          QueryPage, StatementQuery(),
          {{u"busidate"_s, u"日期"_s, 90, Text, F::FooterTotalText, false, true},
           {u"kindname"_s, u"类型"_s, 80, Text, F::NoFooter, true, false, u"作废冲回"_s},
           {u"batchno"_s, u"单号"_s, 132, Text, F::NoFooter, false, false, u"CG00000000-00000"_s},
           {u"note"_s, u"摘要"_s, 160},
           {u"amount"_s, u"发生额"_s, 96, Money, F::FooterSum},
           {u"balance"_s, u"应收余额"_s, 106, Money}},
          services, parent)
{
    setObjectName(u"StatementForm"_s);
    auto *bar = choiceBar();
    // Indexes 0 and 1 put the partner label and box ahead of the widgets the base placed on the
    // bar, with a gap after them.
    bar->insertWidget(0, new QLabel(u"往来单位"_s, this));
    m_partner = new QLineEdit(this);
    m_partner->setObjectName(u"edtPartner"_s);
    m_partner->setReadOnly(true);
    m_partner->setCursor(Qt::PointingHandCursor);
    m_partner->setPlaceholderText(u"点击选择客户或供应商"_s);
    m_partner->setMinimumWidth(200);
    // The box takes no typing; a press on it opens the customer pick-list through eventFilter.
    m_partner->installEventFilter(this);
    bar->insertWidget(1, m_partner);
    bar->insertSpacing(2, 12);
    bar->addStretch(1);

    auto *design = new QAction(u"打印设计"_s, this);
    design->setObjectName(u"DesignAction"_s);
    connect(design, &QAction::triggered, this, [this] {
        // templateMenu returns null after its warning when there is no local database, and then
        // nothing pops up.
        if (QMenu *menu = templateMenu())
            menu->popup(QCursor::pos());
    });
    toolBar()->addAction(design);
    // The base constructor cannot reach this override, so the balance caption is named for the
    // initial side here.
    showSide();
}

TStatementForm::~TStatementForm()
{
    // m_printing has this form as parent, so QObject would delete it only after the members,
    // m_templates among them, are destroyed; deleting it here puts it first.
    delete m_printing; // before the template store it reads
}

void TStatementForm::AfterPageOpened(const QVariantList &arguments)
{
    // The range is set before the arguments are read, so a page opened without a partner keeps it
    // and one opened with a partner replaces it in ShowPartner.
    const TDateRange month = DateRangeOf(8, QDate::currentDate());
    fromDate()->setDate(month.from);
    toDate()->setDate(month.to);
    // Four arguments are the least for a partner; a missing side reads 0, Receivable, and a
    // missing partner number reads empty.
    if (arguments.size() >= 4)
        ShowPartner(arguments[0].toString(), arguments[1].toString(), arguments[2].toDate(),
                    arguments[3].toDate(), TDebtSide(arguments.value(4).toInt()),
                    arguments.value(5).toString());
}

void TStatementForm::ShowPartner(const QString &custId, const QString &custName, const QDate &from,
                                 const QDate &to, TDebtSide side, const QString &custNo)
{
    m_custId = custId;
    m_custNo = custNo;
    m_partner->setText(custName);
    fromDate()->setDate(from);
    toDate()->setDate(to);
    // setSide does not query, so the statement is asked for once, after every input is in place.
    setSide(side);
    Query();
}

void TStatementForm::OnPartnerPicked(const TMemTable &partner)
{
    // An empty pick leaves the current partner and its statement as they were.
    if (partner.isEmpty())
        return;
    m_custId = partner.text(u"id");
    m_custNo = partner.text(u"custno");
    m_partner->setText(partner.text(u"custname"));
    // A custbal of -150 gives 应付; zero or a positive balance gives 应收.
    setSide(DebtSideOfBalance(balanceOf(partner)));
    Query();
}

void TStatementForm::ShowPartnerPick()
{
    // The pick-list opens at the lower left corner of the partner box, in this form's coordinates,
    // and hands the chosen row to OnPartnerPicked.
    TWndIntf::instance().ShowCustomerPick(
        this, m_partner->mapTo(this, QPoint(0, m_partner->height())), this,
        [this](const TMemTable &row) { OnPartnerPicked(row); });
}

bool TStatementForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_partner && event->type() == QEvent::MouseButtonPress)
        ShowPartnerPick();
    // The press is not consumed, so the box still receives it after the pick-list is asked for.
    return TOwedQueryForm::eventFilter(watched, event);
}

void TStatementForm::QueryActionExecute()
{
    // Only this action warns; sendQuery refuses quietly when no partner is chosen, which is what a
    // date or side change before the pick meets.
    if (m_custId.isEmpty())
        ShowWarning(u"请选择往来单位！"_s);
    else
        Query();
}

bool TStatementForm::sendQuery(TRegCheck &operations, TReplyHandler handler)
{
    // dates chosen before the partner wait for it
    if (m_custId.isEmpty())
        return false;
    // Query has already made the from date no later than the to date.
    operations.getstatement(m_custId, fromDate()->date(), toDate()->date(), std::move(handler));
    return true;
}

QJsonArray TStatementForm::rowsOfReply(const TBaseResp &reply)
{
    // The balances are kept turned to the side this reply was asked on; a side change asks again,
    // so they follow it.
    const TShownStatement statement = ShowStatement(reply.data.toObject(), side());
    m_opening = statement.opening;
    m_closing = statement.closing;
    // From here totalText shows figures and PrintStatement agrees to print.
    m_answered = true;
    return statement.rows;
}

void TStatementForm::clearFigures()
{
    // Called on a failed answer, so neither the footer nor a print shows figures from an earlier
    // reply.
    m_opening = m_closing = 0;
    m_answered = false;
}

void TStatementForm::showSide()
{
    if (TDataGrid *rows = dataGrid())
        rows->setTitle(u"balance"_s, DebtSideCaption(side()) + u"余额"_s);
}

QString TStatementForm::totalText() const
{
    if (!m_answered)
        return {};
    const QString caption = DebtSideCaption(side());
    return u"期初%1：%2元　期末%1：%3元"_s.arg(caption, money(m_opening), money(m_closing));
}

QString TStatementForm::outputTitle() const
{
    // A chosen partner's name is added after a dash to the page caption.
    return m_partner->text().isEmpty() ? PageCaption() : PageCaption() + u"-"_s + m_partner->text();
}

TBillPrinting &TStatementForm::printing()
{
    // Made on first use only; templateMenu and PrintStatement check dataIntf before calling this,
    // since the store is built from it.
    if (!m_printing) {
        m_templates = std::make_unique<TTemplateStore>(*services().dataIntf, BuiltinReportTemplate);
        const TCurUserInfo *user = services().curUser;
        // The unit id is read from the current user each time the printer asks, empty when there
        // is no user.
        m_printing = new TBillPrinting(
            *m_templates, [user] { return user ? user->LoginInfo.unitid : QString(); },
            SystemFileAsker(), this);
        // a stored template goes to the service at once, for the unit's other installations
        connect(m_printing, &TBillPrinting::templateSaved, this, [this] {
            // Without a sync engine the saved template is not uploaded.
            if (services().syncEngine)
                services().syncEngine->UploadTable(u"imageinfo"_s);
        });
    }
    return *m_printing;
}

QMenu *TStatementForm::templateMenu()
{
    if (!services().dataIntf) {
        ShowWarning(u"本地数据库没有打开，不能设计打印模板！"_s);
        return nullptr;
    }
    auto *menu = printing().CreateTemplateMenu(StatementPrintedForm(), this);
    // Each call makes a new menu that deletes itself once hidden; the queued connection defers the
    // deletion to the event loop, after the menu's current signal handling.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
    return menu;
}

void TStatementForm::fillHeader(TMemTable &header) const
{
    namespace H = StatementHeader;
    // The fields are defined before the single row is appended and posted; dates are written as
    // yyyy-MM-dd and the balances are the side-turned figures kept from the reply.
    SetStatementHeaderFields(header);
    header.append();
    header.setValue(H::CustNo, m_custNo);
    header.setValue(H::CustName, m_partner->text());
    header.setValue(H::FromDate, fromDate()->date().toString(u"yyyy-MM-dd"_s));
    header.setValue(H::ToDate, toDate()->date().toString(u"yyyy-MM-dd"_s));
    header.setValue(H::Side, DebtSideCaption(side()));
    header.setValue(H::Opening, m_opening);
    header.setValue(H::Closing, m_closing);
    header.setValue(H::PrintDate, QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    header.post();
}

void TStatementForm::PrintList()
{
    // The print action always previews; a PDF needs PrintStatement with a path.
    PrintStatement(TBillOutput::Preview);
}

void TStatementForm::PrintStatement(TBillOutput output, const QString &pdfPath)
{
    // Without a reply there are no balances for the header, so nothing is printed.
    if (!m_answered) {
        ShowWarning(u"请先选择往来单位并查询对账单！"_s);
        return;
    }
    if (!services().dataIntf) {
        ShowWarning(u"本地数据库没有打开，不能打印！"_s);
        return;
    }
    TMemTable header;
    fillHeader(header);
    try {
        // The header row and the grid's rows go to the template as datasets; the output is a
        // preview or the PDF file at pdfPath.
        printing().Print(StatementPrintedForm(), StatementDatasets(header, rows()), output,
                         pdfPath);
    } catch (const std::exception &error) {
        // A failing print shows its message as a warning and the page stays as it was.
        ShowWarning(QString::fromStdString(error.what()));
    }
}

// --- 欠款 ---

TDebtsForm::TDebtsForm(TProgramServices services, QWidget *parent)
    : TOwedQueryForm(DayPage, DebtsQuery(),
                     {{u"custno"_s, u"编号"_s, 80, Text, F::FooterTotalText},
                      {u"custname"_s, u"名称"_s, 160},
                      {u"balance"_s, u"应收余额"_s, 106, Money, F::FooterSum},
                      {u"age0_30"_s, u"0-30天"_s, 96, Money, F::FooterSum},
                      {u"age31_60"_s, u"31-60天"_s, 96, Money, F::FooterSum},
                      {u"age61_90"_s, u"61-90天"_s, 96, Money, F::FooterSum},
                      {u"age90"_s, u"90天以上"_s, 96, Money, F::FooterSum}},
                     services, parent)
{
    setObjectName(u"DebtsForm"_s);
    choiceBar()->addStretch(1);
    // A double-click opens the statement of the grid's current row.
    connect(grid(), &QAbstractItemView::doubleClicked, this, &TDebtsForm::OpenStatement);
    // The base constructor cannot reach this override, so the balance caption is named for the
    // initial side here.
    showSide();
}

void TDebtsForm::AfterPageOpened(const QVariantList &arguments)
{
    // Without an argument the side reads 0, 应收; the base then opens with no arguments.
    setSide(TDebtSide(arguments.value(0).toInt()));
    TDocumentListForm::AfterPageOpened({});
}

bool TDebtsForm::sendQuery(TRegCheck &operations, TReplyHandler handler)
{
    // Always sent: the list is as of the to date, on the side named as the service names it.
    operations.getdebts(toDate()->date(), DebtSideKey(side()), std::move(handler));
    return true;
}

QJsonArray TDebtsForm::rowsOfReply(const TBaseResp &reply)
{
    // The totals come from the reply's root, beside the rows in data, and are turned to the side
    // like the rows.
    m_totals = ShowDebtTotals(reply.root.value(u"totals").toObject(), side());
    return ShowDebtRows(reply.data.toArray(), side());
}

void TDebtsForm::clearFigures()
{
    m_totals = {};
}

void TDebtsForm::showSide()
{
    if (TDataGrid *rows = dataGrid())
        rows->setTitle(u"balance"_s, DebtSideCaption(side()) + u"余额"_s);
}

QString TDebtsForm::totalText() const
{
    // Empty until a reply is taken, and again after a failed one.
    if (m_totals.isEmpty())
        return {};
    return u"%1合计：%2元　%3家"_s
        .arg(DebtSideCaption(side()), money(m_totals.value(u"balance").toDouble()))
        .arg(rows().rowCount());
}

QString TDebtsForm::outputTitle() const
{
    return DebtSideCaption(side()) + u"欠款"_s;
}

void TDebtsForm::OpenStatement()
{
    // Without rows there is no current partner to open.
    if (rows().isEmpty())
        return;
    // The id is the partner's custid, copied there by ShowDebtRows.
    const QString custId = rows().text(u"id");
    const QString custName = rows().text(u"custname");
    const QDate asOf = toDate()->date();
    auto *page = qobject_cast<TStatementForm *>(
        OpenPageWith(u"TStatementForm"_s, TStatementForm::PageCaption()));
    // Only a statement page gets the partner: the 90 days ending on the list's day, on the list's
    // side.
    if (page)
        page->ShowPartner(custId, custName, StatementStart(asOf), asOf, side(),
                          rows().text(u"custno"));
}

void RegisterOwedPages(TPageRegistry &registry)
{
    // the program's services as they stand when the page is made
    registry.add(QString::fromLatin1(TStatementForm::staticMetaObject.className()),
                 [] { return new TStatementForm(DocumentServices()); });
    registry.add(QString::fromLatin1(TDebtsForm::staticMetaObject.className()),
                 [] { return new TDebtsForm(DocumentServices()); });
}
