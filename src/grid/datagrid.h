#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTableView>

class TGridFooter;
class TGridModel;
class TMemTable;

// One column as a page designs it: which field, its title, width in pixels (0 keeps the
// current width), whether it shows and whether it takes input.
struct TGridColumn
{
    QString field;
    QString title{};
    int width = 0;
    bool visible = true;
    bool readOnly = false;
};

// A column's place in the grid as the layout file keeps it.
struct TGridColumnState
{
    QString field;
    int position = 0; // visual position, from 0
    int width = 0;    // pixels
    bool visible = true;
};

// What a column's footer cell shows.
enum class TFooterKind
{
    None,
    Sum,  // the sum of the field over the rows the table's filter shows
    Text, // a fixed text such as "合计"
};

// TDataGrid: the grid every list, editor and import page shows a TMemTable in.
//
//   TDataGrid grid(page);
//   grid.setTable(&cdsDetail);                 // the grid makes and owns its model
//   grid.setColumns({{u"goodsname"_s, u"品名"_s, 87, true, true},
//                    {u"goodsnum"_s, u"数量"_s, 54},
//                    {u"goodsamt"_s, u"金额"_s, 88, true, true},
//                    {u"goodsbarcode"_s, u"条码"_s, 50, false, true}});
//   grid.setFooterText(u"goodsname"_s, u"合计"_s);
//   grid.setFooterSum(u"goodsamt"_s);
//   list.setFooterSum(u"occuramt"_s, u"rowsign"_s); // income +1, expense -1: the net
//   double total = grid.footerSum(u"goodsamt"_s);
//
//   list.setReadOnly(true);                    // a list: whole rows, no input, no tint
//   list.setSortOnTitleClick(true);
//   connect(&list, &TDataGrid::sortMarkingChanged, page, &Page::sortChanged);
//
// Columns are the table's visible fields, addressed by field name (without regard to
// case). setColumns() puts the named columns first in the given order and hides every
// other column. Rows carry their numbers (from 1) in the row header; the grid's current
// row is the table's cursor, both ways. Read-only columns of an editable grid are tinted
// and take no input.
//
// The footer is a row of cells under the rows that stays visible while the rows scroll;
// it shows only when some column has a footer. Sums follow every change of the table.
//
// Sort markers: the grid never sorts rows. With sorting by title click on, a click on a
// title moves the marker (ascending, descending, none) and sortMarkingChanged() tells the
// owner, who sorts (paged lists ask the service). setSortMarker() sets it quietly.
//
// A reset of the table (new fields, a reload) keeps each field's column order, width and
// visibility.
class TDataGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TDataGrid(QWidget *parent = nullptr);
    ~TDataGrid() override;

    void setTable(TMemTable *table);
    TMemTable *table() const;
    TGridModel *gridModel() const { return m_model; }

    // A read-only grid selects whole rows and takes no input (the lists); an editable grid
    // edits cell by cell, except in read-only columns.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // --- columns by field name ---
    void setColumns(const QList<TGridColumn> &columns);
    QStringList fields() const;            // every column's field, in the order shown
    QStringList visibleFields() const;     // the shown ones, in the order shown
    int columnOf(QStringView field) const; // the model column, -1 when none
    QString fieldAt(int column) const;     // the field of a model column
    void setTitle(const QString &field, const QString &title);
    QString title(const QString &field) const;
    void setFieldWidth(const QString &field, int pixels);
    int fieldWidth(const QString &field) const;
    // A withheld field's column (IsWithheldField: a cost the person may not see) stays
    // hidden whatever a page, the layout file or the column setup asks, so that neither the
    // setup window, the print nor the export offers it.
    void setFieldVisible(const QString &field, bool visible);
    bool isFieldVisible(const QString &field) const;
    void setFieldReadOnly(const QString &field, bool readOnly);
    bool isFieldReadOnly(const QString &field) const;
    // Moves the column to a visual position (0 is the left-most).
    void moveField(const QString &field, int position);
    int fieldPosition(const QString &field) const;
    // Pixels for a width given in characters of the grid's font (the designs give widths in
    // characters).
    int widthForChars(int chars) const;

    // Withheld fields are left out: their columns are hidden by right, not by choice.
    QList<TGridColumnState> columnStates() const;
    // Applies the states of the fields it names; others keep their place behind them.
    void applyColumnStates(const QList<TGridColumnState> &states);

    // Money columns show at least two decimals, in their cells and their footer sum.
    void setMoneyFields(const QStringList &fields);
    // Columns that take the grid's spare width: when the columns leave room at the right,
    // each of these that cuts its text is widened, as far as its text needs and the room
    // allows (in the order given), and the first takes what is left. The room is shared out
    // again when the grid or its rows change; the column states leave it out.
    void setSpareWidthFields(const QStringList &fields);

    // --- footer ---
    // The sum of the field; with a sign field, each row's value times that row's sign
    // (+1, -1), so that a list of both directions shows its net.
    void setFooterSum(const QString &field, const QString &signField = {});
    void setFooterText(const QString &field, const QString &text);
    void clearFooter();
    TFooterKind footerKind(const QString &field) const;
    double footerSum(const QString &field) const; // 0 for a field without a sum
    QString footerDisplay(int column) const;      // what the footer cell of a model column shows
    bool hasFooter() const { return !m_footers.isEmpty(); }
    void refreshFooter(); // recomputes now (sums also follow table changes by themselves)

    // --- sort markers ---
    void setSortOnTitleClick(bool on);
    bool sortOnTitleClick() const { return m_sortOnTitleClick; }
    void setSortMarker(const QString &field, Qt::SortOrder order);
    void clearSortMarker();
    QString sortField() const; // empty when no column is marked
    Qt::SortOrder sortOrder() const;

signals:
    // The user moved the sort marker; field is empty when no column is marked any more.
    void sortMarkingChanged(const QString &field, Qt::SortOrder order);

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct TFooterCell
    {
        TFooterKind kind = TFooterKind::None;
        QString text{};      // Text: what the cell shows
        QString signField{}; // Sum: the field of each row's sign; empty: every row counts +1
    };

    static QString key(QStringView field) { return field.toString().toLower(); }
    void setupModel();
    void hideWithheld();
    void invalidateFooter();
    void computeSums() const;
    void applyEditMode();
    void layoutFooter();
    // Widens the spare-width columns that cut their text, soon (after the change that calls
    // it has been laid out), once however often it is called meanwhile.
    void scheduleSpareWidth();
    void giveSpareWidth();

    TGridModel *m_model = nullptr;
    TGridFooter *m_footer = nullptr;
    bool m_readOnly = false;
    bool m_sortOnTitleClick = false;
    bool m_settingMarker = false;
    bool m_inGeometry = false;
    QHash<QString, TFooterCell> m_footers; // by lower-case field name
    mutable QHash<QString, double> m_sums;
    mutable bool m_sumsValid = false;
    QHash<QString, int> m_hiddenWidths; // width a hidden column gets back when shown
    QStringList m_spareWidthFields;
    QHash<QString, int> m_spareGiven; // pixels of spare width each field was given
    bool m_spareWidthPending = false;
    QList<TGridColumnState> m_statesBeforeReset;
    QString m_markerBeforeReset;
};
