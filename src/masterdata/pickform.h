#pragma once

#include "masterdata/queryrowsmodel.h"
#include "shell/baseinfoform.h"

#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class TMemTable;

// Called with the picked row (the current row of the table; no row when the list was empty).
using TPickCallback = std::function<void(const TMemTable &picked)>;

// What makes one pick-list: caption, texts, size, where it opens and its columns.
struct TPickKind
{
    QString caption;
    QString hint;
    QString cueText;
    QSize size;
    QPoint offset;      // from the caller's point
    bool hideAfterPick; // the customer list hides after a pick, the goods list stays
    QString table;
    QList<TQueryRowsModel::TColumn> columns;
    QList<int> widths; // pixels: the least width of each column
};

// A small popup over the page that narrows the rows of a local table while the user types
// and hands the double-clicked row, or the current row at Enter (in the search box or the
// grid; the arrow keys in the box move the current row), to its caller. Each opening starts
// with an empty search box. The columns widen to their contents (up to a limit) and the list
// with them, within the window. It has no caption bar: a red frame, and it moves when
// dragged by its top panel or grid. It hides when the focus leaves it.
class TPickForm : public TBaseInfoForm
{
    Q_OBJECT

public:
    TPickForm(const TPickKind &kind, QWidget *parent);
    ~TPickForm() override;

    // Opens the list at the point of the calling page with the call-back; closes it when it
    // is open already.
    void Toggle(QWidget *caller, const QPoint &point, QObject *receiver, TPickCallback callback);
    // Runs the query with the filter typed.
    void RunQuery(const QString &filter);

    void inputChange();
    void DBGridEh1DblClick();
    void btnCloseClick();

    const TPickKind &kind() const { return m_kind; }
    QLineEdit *input() const { return m_input; }
    QTableView *grid() const { return m_grid; }
    TQueryRowsModel *rows() const { return m_model; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void focusMoved(QWidget *now);
    // Column widths from the rows shown (at most MaxColumnChars characters a column), and
    // the list as wide as its columns, within the window.
    void fitColumns();
    // The arrow keys typed in the search box move the grid's current row.
    bool moveCurrentRow(int key);

    TPickKind m_kind;
    QWidget *m_panel = nullptr;
    QLineEdit *m_input = nullptr;
    QTableView *m_grid = nullptr;
    TQueryRowsModel *m_model = nullptr;
    QPointer<QObject> m_receiver;
    bool m_hasReceiver = false;
    TPickCallback m_callback;
    QPoint m_dragStart; // where the left button went down, in parent coordinates
    QPoint m_dragOrigin;
    bool m_dragging = false;
};

class TCustSelectForm : public TPickForm
{
    Q_OBJECT
public:
    static const TPickKind &Kind();
    explicit TCustSelectForm(QWidget *parent) : TPickForm(Kind(), parent) {}
};

class TGoodsSelectForm : public TPickForm
{
    Q_OBJECT
public:
    static const TPickKind &Kind();
    explicit TGoodsSelectForm(QWidget *parent) : TPickForm(Kind(), parent) {}
};
