/*
 * Implements the pop-up pick-lists for customers and goods. Each subclass supplies a
 * function-static TPickKind, from which TPickForm builds a search box, a close button and a
 * read-only single-selection grid over a TQueryRowsModel. Toggle opens or hides the list; on
 * opening it stores the receiver and callback, runs an empty search and places the list inside the
 * window. Each change of the box's text reruns RunQuery, which refills the model from the store
 * and refits the columns and width. A pick reloads the chosen row by id into a TMemTable and hands
 * it to the stored callback.
 */
#include "masterdata/pickform.h"

#include "common/memtable.h"
#include "common/wirefields.h"
#include "shell/pubfunc.h"
#include "shell/shellobjects.h"
#include "store/dataintf.h"
#include "store/rowbyid.h"
#include "store/storeerror.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Null without a shell; RunQuery and the pick treat a null or closed store as having no rows.
TDataIntf *dataIntf()
{
    TShellObjects *shell = TShellObjects::instance();
    return shell ? shell->services().dataIntf : nullptr;
}

// where the pick-lists' offsets take a page's corner to be in the main window
const QPoint PageCorner(145, 115);

// the widest a column grows for its contents, in Chinese characters
constexpr int MaxColumnChars = 30;

} // namespace

// Built once, on the first call; the fields follow TPickKind's order and the four widths match the
// four columns. Because the offset equals PageCorner, a list opened from a mapped caller opens
// right at the caller's point, and it hides after a pick.
const TPickKind &TCustSelectForm::Kind()
{
    static const TPickKind kind{QStringLiteral("客户选择"),
                                QStringLiteral("对选中的客户双击即可"),
                                QStringLiteral("输入客户编号，名称或拼音码模糊查找"),
                                QSize(424, 306),
                                QPoint(145, 115),
                                true,
                                QStringLiteral("custinfo"),
                                {{QStringLiteral("custno"), QStringLiteral("编号")},
                                 {QStringLiteral("custname"), QStringLiteral("名称")},
                                 {QStringLiteral("custtel"), QStringLiteral("电话")},
                                 {QStringLiteral("custaddr"), QStringLiteral("地址")}},
                                {72, 94, 83, 102}};
    return kind;
}

// The six widths match the six columns. For a mapped caller the offset less PageCorner leaves
// (300, 31) beside the point, and this list stays open after a pick.
const TPickKind &TGoodsSelectForm::Kind()
{
    static const TPickKind kind{QStringLiteral("商品选择"),
                                QStringLiteral("对选中的商品双击即可"),
                                QStringLiteral("输入商品编号，名称或拼音码模糊查找"),
                                QSize(441, 306),
                                QPoint(445, 146),
                                false,
                                QStringLiteral("goodsinfo"),
                                {{QStringLiteral("goodsno"), QStringLiteral("编号")},
                                 {QStringLiteral("goodsname"), QStringLiteral("名称")},
                                 {QStringLiteral("goodsspeci"), QStringLiteral("规格")},
                                 {QStringLiteral("goodsnum"), QStringLiteral("库存")},
                                 {QStringLiteral("goodspricein"), QStringLiteral("进价")},
                                 {QStringLiteral("goodspriceout"), QStringLiteral("售价")}},
                                {72, 94, 83, 62, 66, 61}};
    return kind;
}

TPickForm::TPickForm(const TPickKind &kind, QWidget *parent) : TBaseInfoForm(parent), m_kind(kind)
{
    setWindowTitle(kind.caption);
    resize(kind.size);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("RzPanel1"));
    auto *top = new QHBoxLayout(m_panel);
    top->setContentsMargins(4, 2, 2, 2);
    auto *hint = new QLabel(kind.hint, m_panel);
    hint->setObjectName(QStringLiteral("lbHint"));
    m_input = new QLineEdit(m_panel);
    m_input->setObjectName(QStringLiteral("input"));
    m_input->setMaxLength(200);
    AddCueText(m_input, kind.cueText);
    auto *close = new QToolButton(m_panel);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    top->addWidget(hint);
    top->addWidget(m_input, 1);
    top->addWidget(close);
    layout->addWidget(m_panel);

    // The widths set here are only a start; fitColumns later uses them as each column's least
    // width.
    m_model = new TQueryRowsModel(kind.columns, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGridEh1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    for (int column = 0; column < kind.widths.size(); ++column)
        m_grid->setColumnWidth(column, kind.widths[column]);
    layout->addWidget(m_grid, 1);

    connect(m_input, &QLineEdit::textChanged, this, &TPickForm::inputChange);
    // Enter in the box picks the current row. The filter lets Return through because
    // moveCurrentRow only claims the four movement keys.
    connect(m_input, &QLineEdit::returnPressed, this, &TPickForm::DBGridEh1DblClick);
    m_input->installEventFilter(this);
    m_grid->installEventFilter(this);
    connect(close, &QToolButton::clicked, this, &TPickForm::btnCloseClick);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { focusMoved(now); });
    // The panel and the grid's viewport are filtered for dragging, and the viewport also for
    // double-clicks.
    m_panel->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    hide();
}

TPickForm::~TPickForm() = default;

void TPickForm::Toggle(QWidget *caller, const QPoint &point, QObject *receiver,
                       TPickCallback callback)
{
    // A second Toggle on an open list only hides it and keeps the earlier receiver and callback.
    if (isVisible()) {
        hide();
        return;
    }
    m_receiver = receiver;
    // Records whether a receiver was given at all, so a receiver destroyed since, which nulls the
    // QPointer, can be told apart from none.
    m_hasReceiver = receiver != nullptr;
    m_callback = std::move(callback);
    // a new search each time: the text of the last one would narrow this one unseen
    {
        // With the signals blocked, clear() cannot start a query of its own; the single RunQuery
        // below covers it.
        const QSignalBlocker quiet(m_input);
        m_input->clear();
    }
    RunQuery(QString());
    QPoint place = point + m_kind.offset;
    // The offsets are measured from the window's corner for a page whose own corner sits at
    // PageCorner; a caller mapped through the real widgets is already in window coordinates
    // and keeps only the rest (the customer list right below the box, the goods list a little
    // right of the grid's corner, so the names of the lines stay in sight).
    if (caller && parentWidget())
        place = caller->mapTo(parentWidget(), point) + m_kind.offset - PageCorner;
    if (QWidget *host = parentWidget()) {
        // keep the whole list inside the window
        place.setX(qBound(0, place.x(), qMax(0, host->width() - width())));
        place.setY(qBound(0, place.y(), qMax(0, host->height() - height())));
    }
    move(place);
    show();
    raise();
    // Focus goes to the box, so typing narrows the list at once and the arrow keys steer the grid.
    m_input->setFocus();
}

void TPickForm::RunQuery(const QString &filter)
{
    TDataIntf *store = dataIntf();
    if (!store || !store->IsOpen()) {
        m_model->clear();
        return;
    }
    try {
        // Only the table name custinfo selects the customer query; any other kind gets the goods
        // query.
        m_model->setQuery(m_kind.table == QStringLiteral("custinfo")
                              ? store->CustPickQuery(filter)
                              : store->GoodsPickQuery(filter));
    } catch (const TStoreError &error) {
        m_model->clear();
        ShowWarning(error.message());
    }
    // The first row becomes current, so Enter picks it without a click.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
    fitColumns();
}

void TPickForm::fitColumns()
{
    m_grid->resizeColumnsToContents();
    // The cap for any column: the pixel width of MaxColumnChars copies of one fixed character in
    // the grid's font.
    const int most =
        m_grid->fontMetrics().horizontalAdvance(QString(MaxColumnChars, QChar(0x4E2D)));
    int total = 0;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        // the list is shared by the users of the session: a cost shows only to who may see it
        const bool withheld = IsWithheldField(m_kind.columns.value(column).field);
        m_grid->setColumnHidden(column, withheld);
        if (withheld)
            continue;
        // The content width, bounded below by the kind's width and above by the cap (or by the
        // kind's width when that is larger). A name column with least width 94 whose content needs
        // 40 stays 94; content wider than the cap is cut to it.
        const int width = qBound(m_kind.widths.value(column), m_grid->columnWidth(column),
                                 qMax(most, m_kind.widths.value(column)));
        m_grid->setColumnWidth(column, width);
        total += width;
    }
    // the row numbers, the frames and a vertical scroll bar beside the columns
    const int extra = m_grid->verticalHeader()->sizeHint().width() + 2 * m_grid->frameWidth() +
                      m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                      layout()->contentsMargins().left() + layout()->contentsMargins().right();
    // The list is never narrower than the kind's width, and never wider than the host unless the
    // kind's width itself is.
    int wanted = qMax(m_kind.size.width(), total + extra);
    if (QWidget *host = parentWidget())
        wanted = qMin(wanted, qMax(m_kind.size.width(), host->width()));
    if (wanted != width())
        resize(wanted, height());
}

bool TPickForm::moveCurrentRow(int key)
{
    static const QHash<int, int> steps{
        {Qt::Key_Up, -1}, {Qt::Key_Down, 1}, {Qt::Key_PageUp, -10}, {Qt::Key_PageDown, 10}};
    const auto step = steps.constFind(key);
    if (step == steps.cend())
        return false; // every other key is typing, also over a list that found nothing
    const int rows = m_model->rowCount();
    if (rows == 0)
        return true;
    const int current = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    // The new row is clamped to the list: with 5 rows and row 3 current, Page Down selects row 4.
    // With no current row the step counts from row 0.
    m_grid->selectRow(qBound(0, current + *step, rows - 1));
    return true;
}

void TPickForm::inputChange()
{
    RunQuery(m_input->text());
}

void TPickForm::DBGridEh1DblClick()
{
    TMemTable picked;
    // With no current row the first row is taken. When the id is empty, or the store is missing or
    // closed, picked is handed on unfilled and the callback still runs.
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : 0;
    const QString id = m_model->value(row, QStringLiteral("id")).toString();
    if (TDataIntf *store = dataIntf(); store && store->IsOpen() && !id.isEmpty()) {
        try {
            OpenRowById(*store, picked, m_kind.table, id);
        } catch (const TStoreError &error) {
            ShowWarning(error.message());
            // A load failure warns and ends the pick; the list neither hides nor calls back.
            return;
        }
    }
    // Copied before hide(), so the callback called is the one held at the moment of the pick,
    // whatever happens during hiding.
    const TPickCallback callback = m_callback;
    if (m_kind.hideAfterPick)
        hide();
    // With a receiver given, the callback runs only while that receiver still exists; with none
    // given, it always runs.
    if (callback && (!m_hasReceiver || m_receiver))
        callback(picked);
}

void TPickForm::btnCloseClick()
{
    hide();
}

// A null focus widget leaves the list open, as does focus on the list itself or any of its
// children.
void TPickForm::focusMoved(QWidget *now)
{
    // losing the focus to anything outside the list is losing the activation
    if (isVisible() && now && now != this && !isAncestorOf(now))
        hide();
}

bool TPickForm::eventFilter(QObject *watched, QEvent *event)
{
    // Keys are handled only for the box and the grid: Enter in the grid picks, movement keys in
    // the box steer the grid, and everything else passes on.
    if (event->type() == QEvent::KeyPress && (watched == m_input || watched == m_grid)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == m_grid && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            DBGridEh1DblClick();
            return true;
        }
        if (watched == m_input && moveCurrentRow(key))
            return true;
    }
    if (watched == m_panel || watched == m_grid->viewport()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                // Global positions make the drag distance independent of which widget took the
                // press; pos() is kept so the list moves relative to where it started.
                m_dragStart = mouse->globalPosition().toPoint();
                m_dragOrigin = pos();
                m_dragging = true;
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging && (mouse->buttons() & Qt::LeftButton)) {
                const QPoint moved = mouse->globalPosition().toPoint() - m_dragStart;
                // The list only moves once the pointer has passed the platform's drag distance, so
                // a plain click still selects a row. Once the list is moving, the event is
                // consumed so the grid does not extend a selection.
                if (moved.manhattanLength() >= QApplication::startDragDistance()) {
                    move(m_dragOrigin + moved);
                    return true;
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            // A release of any button ends the drag.
            m_dragging = false;
            break;
        case QEvent::MouseButtonDblClick:
            // also on an empty grid: the caller copes with no row
            if (watched == m_grid->viewport() && mouse->button() == Qt::LeftButton) {
                // Also ends the drag begun by the double-click's first press.
                m_dragging = false;
                DBGridEh1DblClick();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return TBaseInfoForm::eventFilter(watched, event);
}

void TPickForm::paintEvent(QPaintEvent *event)
{
    // The base paints first, so the frame lies on top.
    TBaseInfoForm::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(Qt::red, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on the rectangle's edge, so drawing at inset 1 keeps the whole
    // frame inside the widget.
    painter.drawRect(QRectF(1, 1, width() - 2, height() - 2));
}
