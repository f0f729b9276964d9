/*
 * A floating frame in the page that lists the target grid's columns in its own TDataGrid, over an
 * in-memory table of field name, title and a visible flag. fill loads the rows with the data hooks
 * held, then sets an after-post handler so that each stored row sets the visibility of the
 * target's column. The caption and the list's viewport are watched, so that dragging with the left
 * button moves the frame. The frame deletes itself when closed.
 */
#include "grid/gridsetupform.h"

#include "common/wirefields.h"
#include "grid/datagrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TGridSetupForm::TGridSetupForm(TDataGrid &target, QWidget *page) : QFrame(page), m_target(&target)
{
    setObjectName(u"gridSetupForm"_s);
    setWindowTitle(u"列自定义"_s);
    // Because of this, the pointer that ShowGridSetup returns must not be used after the frame
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);

    m_caption = new QLabel(u"表格列显示"_s, this);
    m_caption->setObjectName(u"captionLabel"_s);
    m_close = new QToolButton(this);
    m_close->setObjectName(u"closeButton"_s);
    m_close->setText(u"×"_s);
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);

    // FieldName is a hidden key, ColumnName a read-only title, and the Boolean IsVisible is shown
    // as a check box by the grid's model.
    m_columns.setFieldDefs(
        {{.name = u"FieldName"_s, .kind = TFieldKind::Text, .size = 20, .visible = false},
         {.name = u"ColumnName"_s,
          .kind = TFieldKind::Text,
          .size = 20,
          .label = u"列标题"_s,
          .readOnly = true},
         {.name = u"IsVisible"_s, .kind = TFieldKind::Boolean, .label = u"显示"_s}});
    m_table = new TDataGrid(this);
    m_table->setObjectName(u"columnsGrid"_s);
    m_table->setTable(&m_columns);
    m_table->setFieldWidth(u"ColumnName"_s, 110);
    m_table->setFieldWidth(u"IsVisible"_s, 40);
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *titleBar = new QHBoxLayout;
    titleBar->addWidget(m_caption, 1);
    titleBar->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addLayout(titleBar);
    layout->addWidget(m_table);
    resize(220, 300);

    // Presses on the caption or in the list can start moving the frame.
    m_caption->installEventFilter(this);
    m_table->viewport()->installEventFilter(this);
    fill();
}

void TGridSetupForm::fill()
{
    {
        // the store handler waits until every column is listed
        THookGuard quiet(m_columns, DataHooks);
        // Withheld fields are not listed, so this form cannot show them.
        for (const QString &field : m_target->fields())
            if (!IsWithheldField(field)) // not the person's to show
                m_columns.appendRecord(
                    {field, m_target->title(field), m_target->isFieldVisible(field)});
        m_columns.first();
    }
    // The handler is set only after filling, so appending the rows changes nothing on the target.
    m_columns.setAfterPost([this](TMemTable &) { columnStored(); });
}

void TGridSetupForm::columnStored()
{
    // The posted record is current, so its field name and flag give the column and its new
    // visibility.
    if (m_target)
        m_target->setFieldVisible(m_columns.text(u"FieldName"),
                                  m_columns.value(u"IsVisible").toBool());
}

bool TGridSetupForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_caption && watched != m_table->viewport())
        return QFrame::eventFilter(watched, event);
    auto *mouse = dynamic_cast<QMouseEvent *>(event);
    // Events that are not mouse events pass through untouched.
    if (!mouse)
        return false;
    const QPoint global = mouse->globalPosition().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            // The press is recorded but not consumed, so a plain click still reaches the check
            // box.
            m_pressed = global;
            m_grab = global - pos();
            m_dragging = false;
        }
        return false;
    case QEvent::MouseMove:
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        // Movement shorter than the platform's drag distance still counts as a click.
        if (!m_dragging &&
            (global - m_pressed).manhattanLength() < QApplication::startDragDistance())
            return false;
        m_dragging = true;
        // Keeps the offset between the pointer and the frame that was recorded at the press.
        move(global - m_grab);
        return true;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            return true; // a drag is no click on a check box
        }
        return false;
    default:
        return false;
    }
}

TGridSetupForm *ShowGridSetup(QWidget *page, TDataGrid &grid)
{
    auto *form = new TGridSetupForm(grid, page);
    // A fixed spot in the page's coordinates; raise puts the frame above its sibling widgets.
    form->move(150, 50);
    form->show();
    form->raise();
    return form;
}
