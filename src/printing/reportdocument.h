#pragma once

#include "printing/reportmodel.h"

#include <QObject>
#include <QPointF>
#include <QUndoStack>

// Where an object is: its band's and its own position in the template.
struct TObjectRef
{
    int band = -1;
    int object = -1;
    friend bool operator==(const TObjectRef &, const TObjectRef &) = default;
};

enum class TAlignment
{
    Lefts,
    Rights,
    Tops,
    Bottoms,
    HorizontalCentres,
    VerticalCentres,
    SameWidth,
    SameHeight,
};

// The template the designer edits, with undo and redo. Every edit is one step on the undo
// stack and replaces the template as a whole (the parts it did not touch stay shared), so
// undo and redo give exactly the template before and after. The designer's views listen to
// changed() and show model(); they never change the template themselves.
class TReportDocument : public QObject
{
    Q_OBJECT

public:
    explicit TReportDocument(TReportTemplate model, QObject *parent = nullptr);

    const TReportTemplate &model() const { return m_model; }
    QUndoStack &undoStack() { return m_undo; }
    const TReportObject *object(TObjectRef ref) const;
    bool isValid(TObjectRef ref) const { return object(ref) != nullptr; }

    // Positions snap to this grid (mm); 0 switches snapping off.
    void setGrid(double mm) { m_grid = mm; }
    double grid() const { return m_grid; }
    double snap(double mm) const;

    // The edits. Unknown references are ignored; an edit that changes nothing adds no step.
    void moveObjects(const QList<TObjectRef> &refs, QPointF deltaMm);
    void setObjectRect(TObjectRef ref, const QRectF &rectMm);
    void setObject(TObjectRef ref, const TReportObject &value);
    // Adds an object to a band; returns where it is.
    TObjectRef addObject(int band, TReportObject object);
    void removeObjects(QList<TObjectRef> refs);
    void alignObjects(const QList<TObjectRef> &refs, TAlignment alignment);
    // A band's height; the bands below keep their distance to it on the designer's page.
    void setBandHeight(int band, double heightMm);
    // A new band of a kind the template does not have yet, in its place in the band order;
    // returns its position, or -1 when the template already has one. A master data band
    // prints the rows of `dataset`.
    int addBand(TBandKind kind, double heightMm, const QString &dataset = {});
    // Removes a band with its objects.
    void removeBand(int band);
    void setPageSetup(const TReportPageSetup &page);
    // Replaces the whole template (opening a file) as one step.
    void replaceTemplate(const TReportTemplate &model, const QString &text);

    // A name not yet used by any object: "Memo12", "Line3", ...
    QString newObjectName(TObjectKind kind) const;

signals:
    void changed();

private:
    friend class TTemplateStep;
    void apply(const TReportTemplate &model);
    void commit(const TReportTemplate &after, const QString &text);

    TReportTemplate m_model;
    QUndoStack m_undo;
    double m_grid = 1;
};
