/*
 * Edits a report template in a dialog that draws its bands and objects on a graphics scene
 * measured in millimetres. The changes go through a document that holds the template and an undo
 * stack. The toolbar, property panel, band panel and mouse all change the document. Its changed
 * signal makes the scene update or rebuild its items and the dialog refresh its band list,
 * properties and font warning. Object items, corner handles and band edge strips report drags to
 * the scene, which turns each finished drag into one document change. Saving copies the document's
 * template into the report object and calls the save handler, if there is one.
 */
#include "printing/reportdesigner.h"

#include "platform/modal.h"
#include "printing/report.h"
#include "printing/reportbox.h"
#include "printing/reportengine.h"
#include "printing/reportexpr.h"
#include "printing/reportfonts.h"
#include "printing/reportpainter.h"
#include "printing/reporttext.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyleOptionGraphicsItem>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A band starts at its own top or this far below the band before it, whichever is lower.
constexpr double BandGap = 6;        // mm between bands on the designer's page
constexpr double HandleSize = 1.6;   // mm
// The view scales the scene, whose unit is the millimetre, so a 210 mm wide page is 840 pixels
// wide at 100 %.
constexpr double ViewScale = 4;      // pixels per mm at 100 %
constexpr double BandEdgeGrip = 1.5; // mm below a band's lower edge that take the mouse

} // namespace

// One template object on the designer's page, at its band's origin. The printout does not
// cut an object taller than its band: it runs on over what follows. The designer shows the
// part below the band faded, and beneath the objects of the bands below, which stay in
// sight and take the mouse.
class TObjectItem : public QGraphicsRectItem
{
public:
    // ItemSendsGeometryChanges is needed for itemChange to see position changes and snap them to
    // the grid.
    TObjectItem(TDesignerScene &scene, TObjectRef ref, const TReportObject &object, QPointF origin,
                double bandHeight)
        : m_scene(scene), m_ref(ref)
    {
        setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
        update(object, origin, bandHeight);
    }

    TObjectRef ref() const { return m_ref; }
    QPointF origin() const { return m_origin; }

    // Called on every document change with the object's stored values. Positioning here is marked
    // as placing, so itemChange leaves the stored position unsnapped.
    void update(const TReportObject &object, QPointF origin, double bandHeight)
    {
        m_object = object;
        // Whether the text holds expressions is parsed once here rather than on every paint.
        m_textHasExpressions = TTemplateText::Parse(object.text).hasExpressions();
        m_origin = origin;
        m_bandHeight = bandHeight;
        m_placing = true;
        setPos(origin + object.rect.topLeft());
        m_placing = false;
        setRect(QRectF(QPointF(0, 0), object.rect.size()));
        setToolTip(object.name + u'\n' + object.text);
        // An object that runs past its band sits below the other objects, so those of the bands
        // below stay clickable.
        setZValue(runsOn() ? RunOnZ : 0);
        QGraphicsRectItem::update();
    }

    // Shows a resize in progress on screen only; the document gets the new rectangle in
    // handleReleased.
    void showResize(const QRectF &bandRect)
    {
        m_placing = true;
        setPos(m_origin + bandRect.topLeft());
        m_placing = false;
        setRect(QRectF(QPointF(0, 0), bandRect.size()));
    }

    // The object's rectangle in its band as the item now stands.
    QRectF bandRect() const { return QRectF(pos() - m_origin, rect().size()); }
    const TReportObject &object() const { return m_object; }

    // Half a millimetre all round leaves room for frame and selection lines drawn on the
    // rectangle's edge.
    QRectF boundingRect() const override { return rect().adjusted(-0.5, -0.5, 0.5, 0.5); }

    // Whether the object as it now stands reaches below its band's lower edge.
    bool runsOn() const { return bandRect().bottom() > m_bandHeight + 1e-6; }

    // An object within its band is painted once. One that runs past is painted twice, clipped at
    // the band's bottom, with the lower part faded. Example: an object 8 mm tall at 4 mm in a 10
    // mm band has bandBottom 10 − 4 = 6 in its own coordinates, so its last 2 mm are faded.
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = rect();
        const double bandBottom = m_bandHeight - bandRect().top(); // in the item's coordinates
        if (r.bottom() <= bandBottom + 1e-6) {
            paintObject(painter, r);
        } else {
            painter->save();
            // Each clip reaches one millimetre past the sides, so frame lines on the edges are not
            // cut off.
            painter->setClipRect(
                QRectF(r.left() - 1, r.top() - 1, r.width() + 2, bandBottom - r.top() + 1));
            paintObject(painter, r);
            painter->restore();
            painter->save();
            painter->setClipRect(
                QRectF(r.left() - 1, bandBottom, r.width() + 2, r.bottom() - bandBottom + 1));
            painter->setOpacity(RunOnOpacity);
            paintObject(painter, r);
            painter->restore();
        }
        // A pen width of 0 is a cosmetic one-pixel line, so the dashed outline stays thin at any
        // zoom.
        if (isSelected()) {
            painter->setPen(QPen(QColor(0, 90, 220), 0, Qt::DashLine));
            painter->drawRect(r);
        }
    }

protected:
    // Mouse moves are snapped to the document's grid in band coordinates, while moves made by
    // update and showResize pass as given. Only ItemPositionChange can alter the position before
    // it is applied.
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        if (change == ItemPositionChange && !m_placing) {
            const TReportDocument &document = documentOf();
            const QPointF inBand = value.toPointF() - m_origin;
            return m_origin + QPointF(document.snap(inBand.x()), document.snap(inBand.y()));
        }
        // A selection change repaints the item, so the dashed outline appears or goes away.
        if (change == ItemSelectedHasChanged)
            QGraphicsRectItem::update();
        return QGraphicsRectItem::itemChange(change, value);
    }

private:
    static constexpr double RunOnZ = -0.5; // above the bands' ground, below the other objects
    static constexpr double RunOnOpacity = 0.35;

    const TReportDocument &documentOf() const;

    // The frame width is stored in points and drawn in millimetres. One point is 25.4/72 ≈ 0.35
    // mm, and 0.1 mm is the thinnest line drawn.
    void paintObject(QPainter *painter, const QRectF &r) const
    {
        const QPen thin(Qt::black, qMax(0.1, m_object.frameWidth * 25.4 / 72));
        switch (m_object.kind) {
        case TObjectKind::Line:
            painter->setPen(thin);
            painter->drawLine(r.topLeft(), r.bottomRight());
            break;
        case TObjectKind::Box:
            painter->setPen(thin);
            painter->drawRect(r);
            break;
        case TObjectKind::Barcode:
            painter->setPen(Qt::NoPen);
            painter->setBrush(Qt::black);
            for (double x = r.left(); x < r.right(); x += 1.2)
                painter->drawRect(
                    QRectF(x, r.top(), 0.5 + 0.3 * (int(x * 3) % 2), r.height() * 0.75));
            painter->setBrush(Qt::NoBrush);
            break;
        case TObjectKind::CheckBox:
            painter->setPen(thin);
            // A check box is drawn as a square whose side is the shorter side of the rectangle.
            painter->drawRect(QRectF(
                r.topLeft(), QSizeF(qMin(r.width(), r.height()), qMin(r.width(), r.height()))));
            break;
        case TObjectKind::Text:
            break;
        }
        // Text objects and barcodes both draw their text, a barcode over its bars.
        if (m_object.kind == TObjectKind::Text || m_object.kind == TObjectKind::Barcode)
            paintText(painter, r);
        if (m_object.frame) {
            painter->setPen(thin);
            if (m_object.frame & TFrameSide::Left)
                painter->drawLine(r.topLeft(), r.bottomLeft());
            if (m_object.frame & TFrameSide::Top)
                painter->drawLine(r.topLeft(), r.topRight());
            if (m_object.frame & TFrameSide::Right)
                painter->drawLine(r.topRight(), r.bottomRight());
            if (m_object.frame & TFrameSide::Bottom)
                painter->drawLine(r.bottomLeft(), r.bottomRight());
        } else if (m_object.kind == TObjectKind::Text) {
            painter->setPen(QPen(QColor(170, 170, 170), 0, Qt::DotLine));
            painter->drawRect(r);
        }
    }

    void paintText(QPainter *painter, const QRectF &r) const
    {
        // An expression is shown as written, not as the value it prints: the spacing of its
        // characters is meant for the value (the digit cells of a bill), so it shows unspaced.
        TReportObject shown = m_object;
        if (m_textHasExpressions)
            shown.charSpacing = 0;
        // text is drawn in tenths of a millimetre, so that a font size in points maps onto
        // the page's millimetres whatever the screen
        painter->save();
        // After scaling, one painter unit is a tenth of a millimetre, so the laid-out rectangles
        // are multiplied by 10. 254/72 is the number of tenths of a millimetre in one point.
        painter->scale(0.1, 0.1);
        for (const TDrawItem &item :
             LayOutReportText(shown, r, m_object.text, m_scene.textMeasure())) {
            DrawReportText(*painter, QRectF(item.rect.topLeft() * 10, item.rect.size() * 10),
                           item.flags, item.text, item.font, 254.0 / 72, TFakeBold::Drawn);
        }
        painter->restore();
    }

    TDesignerScene &m_scene;
    TObjectRef m_ref;
    TReportObject m_object;
    bool m_textHasExpressions = false;
    QPointF m_origin;
    // The height of the object's band, used by runsOn and to find where painting starts to fade.
    double m_bandHeight = 0;
    // True while the code itself sets the position, so itemChange does not snap it.
    bool m_placing = false;

    friend class TDesignerScene;
};

namespace {

// A corner of the selected object; dragging it resizes the object.
class THandleItem : public QGraphicsRectItem
{
public:
    // Handles are scene items of their own, not children of the object. Corners 0 and 3 lie on the
    // falling diagonal and take its cursor, while 1 and 2 take the rising one.
    THandleItem(TDesignerScene &scene, int corner) : m_scene(scene), m_corner(corner)
    {
        setRect(-HandleSize / 2, -HandleSize / 2, HandleSize, HandleSize);
        setBrush(QColor(0, 90, 220));
        setPen(Qt::NoPen);
        setFlags(ItemIsMovable | ItemSendsGeometryChanges | ItemIgnoresParentOpacity);
        // Z 10 keeps the handles above every object, band and band edge strip.
        setZValue(10);
        setCursor(corner == 0 || corner == 3 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    }
    // Moves made by the scene are marked as placing, so they are not taken as a drag.
    void place(QPointF at)
    {
        m_placing = true;
        setPos(at);
        m_placing = false;
    }

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override
    {
        // Each move of a dragged handle resizes the object on screen; the document changes only on
        // release.
        if (change == ItemPositionHasChanged && !m_placing)
            m_scene.handleDragged(m_corner, value.toPointF());
        return QGraphicsRectItem::itemChange(change, value);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override
    {
        QGraphicsRectItem::mouseReleaseEvent(event);
        // The base release runs first, so the handle's last position has already reached
        // handleDragged.
        m_scene.handleReleased();
    }

private:
    TDesignerScene &m_scene;
    int m_corner; // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
    bool m_placing = false;
};

// The strip under a band's lower edge. Dragging it up or down changes the band's height;
// it never moves the selected objects, so it does not use the items' own moving.
class TBandEdgeItem : public QGraphicsRectItem
{
public:
    // Z 5 puts the strip above the objects and below the handles. It has no pen, and paint draws a
    // line only while the strip is hovered or dragged.
    TBandEdgeItem(TDesignerScene &scene, int band) : m_scene(scene), m_band(band)
    {
        setPen(Qt::NoPen);
        setZValue(5);
        setAcceptHoverEvents(true);
        setCursor(Qt::SizeVerCursor);
        setToolTip(QStringLiteral("拖动改变带高度"));
    }
    void setBand(int band) { m_band = band; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        if (!m_hovered && !m_dragging)
            return;
        painter->setPen(QPen(QColor(0, 90, 220), 0.4));
        painter->drawLine(rect().topLeft(), rect().topRight());
    }

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *) override { setHovered(true); }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *) override { setHovered(false); }
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        // Other buttons are ignored, so they pass to the items beneath.
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        m_dragging = true;
        m_moved = false;
        // The drag is measured from the press, in scene millimetres.
        m_pressY = event->scenePos().y();
        event->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override
    {
        if (!m_dragging)
            return;
        m_moved = true;
        // The scene previews the new height; the document changes on release.
        m_scene.bandEdgeDragged(m_band, event->scenePos().y() - m_pressY);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override
    {
        if (!m_dragging || event->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        // A press and release without movement changes nothing.
        if (m_moved)
            m_scene.bandEdgeReleased(m_band);
    }

private:
    void setHovered(bool hovered)
    {
        m_hovered = hovered;
        update();
    }

    TDesignerScene &m_scene;
    int m_band;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_moved = false;
    double m_pressY = 0;
};

} // namespace

const TReportDocument &TObjectItem::documentOf() const
{
    return m_scene.document();
}

// --- scene ---

TDesignerScene::TDesignerScene(TReportDocument &document, QObject *parent)
    : QGraphicsScene(parent), m_document(document), m_textMeasure(std::make_unique<TTextMeasure>())
{
    // Every document change reaches syncItems, which updates the items in place or rebuilds them.
    connect(&document, &TReportDocument::changed, this, &TDesignerScene::syncItems);
    connect(this, &QGraphicsScene::selectionChanged, this, [this] {
        // Selection changes made during rebuild or selectObjects are ignored here. Those calls
        // place the handles and emit the signal once, at their end.
        if (m_rebuilding)
            return;
        placeHandles();
        emit selectionOfObjectsChanged();
    });
    // The four handles are made once, hidden, and moved to whichever single object is selected.
    for (int corner = 0; corner < 4; ++corner) {
        auto *handle = new THandleItem(*this, corner);
        handle->setVisible(false);
        addItem(handle);
        m_handles.append(handle);
    }
    rebuild();
}

TDesignerScene::~TDesignerScene()
{
    // the items go before the scene's own signals may reach them
    blockSignals(true);
    // The lists are emptied so nothing points at the items clear() deletes. Blocked signals keep
    // selectionChanged from reaching the lambda while the items go.
    m_items.clear();
    m_handles.clear();
    m_bandEdges.clear();
    m_bandItems.clear();
    clear();
}

QPointF TDesignerScene::bandOrigin(int band) const
{
    // A band number out of range gives the point (0, 0).
    return m_bandOrigins.value(band);
}

QGraphicsRectItem *TDesignerScene::itemFor(TObjectRef ref) const
{
    return objectItem(ref);
}

TObjectItem *TDesignerScene::objectItem(TObjectRef ref) const
{
    // Linear search; a ref is a band and object index as of the last rebuild or sync.
    for (TObjectItem *item : m_items) {
        if (item->ref() == ref)
            return item;
    }
    return nullptr;
}

QList<TObjectRef> TDesignerScene::selectedObjects() const
{
    QList<TObjectRef> refs;
    for (TObjectItem *item : m_items) {
        if (item->isSelected())
            refs.append(item->ref());
    }
    return refs;
}

// Refs that name no item are skipped. The selection signal is held back until all are set, so the
// handles are placed once.
void TDesignerScene::selectObjects(const QList<TObjectRef> &refs)
{
    m_rebuilding = true;
    clearSelection();
    for (const TObjectRef &ref : refs) {
        if (TObjectItem *item = objectItem(ref))
            item->setSelected(true);
    }
    m_rebuilding = false;
    placeHandles();
    emit selectionOfObjectsChanged();
}

QGraphicsRectItem *TDesignerScene::bandEdgeItem(int band) const
{
    return m_bandEdges.value(band);
}

// Deletes and recreates every band and object item from the model, stacking the bands downward.
// Example: a first band with top 0 and height 20 starts at 0 + 6 = 6 and ends at 26; the next
// starts at max(32, its own top).
void TDesignerScene::rebuild()
{
    const TReportTemplate &model = m_document.model();
    // with bands added or removed the references of the selected objects name others
    const QList<TObjectRef> selected =
        m_bandItems.size() == model.bands.size() ? selectedObjects() : QList<TObjectRef>{};
    m_rebuilding = true;
    // Handles and band edge strips survive the rebuild; only the object and band items are
    // recreated.
    for (TObjectItem *item : std::as_const(m_items))
        delete item;
    for (QGraphicsRectItem *band : std::as_const(m_bandItems))
        delete band;
    m_items.clear();
    m_bandItems.clear();
    m_bandOrigins.clear();

    const double width = model.page.paperSize.width();
    double y = 0;
    for (int b = 0; b < model.bands.size(); ++b) {
        const TReportBand &band = model.bands[b];
        y = qMax(y + BandGap, band.top);
        const QPointF origin(0, y);
        m_bandOrigins.append(origin);
        auto *bandItem = addRect(QRectF(0, y, width, band.height), QPen(QColor(200, 200, 200), 0),
                                 QColor(250, 250, 250));
        // Bands lie at Z -1, under run-on objects (-0.5) and the other objects (0).
        bandItem->setZValue(-1);
        auto *caption = addSimpleText(BandKindCaption(band.kind) + u' ' + band.name);
        // The caption is drawn at a quarter of its size in the gap above the band's top edge.
        caption->setScale(0.25);
        caption->setBrush(QColor(120, 120, 120));
        caption->setPos(0, y - 4);
        caption->setParentItem(bandItem);
        caption->setPos(0, y - 4);
        m_bandItems.append(bandItem);
        for (int o = 0; o < band.objects.size(); ++o) {
            auto *item = new TObjectItem(*this, {b, o}, band.objects[o], origin, band.height);
            addItem(item);
            m_items.append(item);
        }
        y += band.height;
    }
    // The scene rectangle adds a 5 mm margin around the page width and the last band's bottom.
    setSceneRect(-5, -5, width + 10, y + 10);
    placeBandEdges();
    m_rebuilding = false;
    // Reselecting after m_rebuilding is cleared places the handles and emits the selection signal.
    selectObjects(selected);
}

// Makes the number of edge strips match the number of bands, then renumbers each strip and lays it
// just below its band's bottom.
void TDesignerScene::placeBandEdges()
{
    while (m_bandEdges.size() < m_bandItems.size()) {
        auto *edge = new TBandEdgeItem(*this, int(m_bandEdges.size()));
        addItem(edge);
        m_bandEdges.append(edge);
    }
    while (m_bandEdges.size() > m_bandItems.size())
        delete m_bandEdges.takeLast();
    for (int b = 0; b < m_bandItems.size(); ++b) {
        const QRectF band = m_bandItems[b]->rect();
        auto *edge = static_cast<TBandEdgeItem *>(m_bandEdges[b]);
        edge->setBand(b);
        edge->setRect(QRectF(band.left(), band.bottom(), band.width(), BandEdgeGrip));
    }
}

// deltaMm is the whole drag since the press and is added to the document's height, not the height
// shown, so repeated moves do not add up. Example: a 20 mm band dragged 3.2 mm down shows
// snap(23.2), and a drag upward stops at 0.
void TDesignerScene::bandEdgeDragged(int band, double deltaMm)
{
    if (band < 0 || band >= m_bandItems.size() || band >= m_document.model().bands.size())
        return;
    QRectF rect = m_bandItems[band]->rect();
    // m_bandHeight keeps the previewed height for bandEdgeReleased.
    m_bandHeight = qMax(0.0, m_document.snap(m_document.model().bands[band].height + deltaMm));
    rect.setHeight(m_bandHeight);
    m_bandItems[band]->setRect(rect);
    m_bandEdges[band]->setRect(QRectF(rect.left(), rect.bottom(), rect.width(), BandEdgeGrip));
}

void TDesignerScene::bandEdgeReleased(int band)
{
    if (band < 0 || band >= m_document.model().bands.size())
        return;
    // A changed height becomes one document step, whose changed signal rebuilds the scene with the
    // bands below moved.
    if (m_document.model().bands[band].height == m_bandHeight)
        rebuild(); // nothing changed: the edge goes back under the band
    else
        m_document.setBandHeight(band, m_bandHeight);
}

// Updates the items in place only when the band count, the object count and every band's height
// match the items. Otherwise it rebuilds, since a height changed from 20 to 25 mm moves every band
// below by 5 mm.
void TDesignerScene::syncItems()
{
    const TReportTemplate &model = m_document.model();
    qsizetype objects = 0;
    for (const TReportBand &band : model.bands)
        objects += band.objects.size();
    bool sameShape = objects == m_items.size() && model.bands.size() == m_bandItems.size();
    for (int b = 0; sameShape && b < model.bands.size(); ++b)
        sameShape = m_bandItems[b]->rect().height() == model.bands[b].height;
    if (!sameShape) {
        rebuild();
        return;
    }
    for (TObjectItem *item : std::as_const(m_items)) {
        const TObjectRef ref = item->ref();
        // The stored origins still hold here, because no band height has changed.
        item->update(model.bands[ref.band].objects[ref.object], m_bandOrigins[ref.band],
                     model.bands[ref.band].height);
    }
    placeHandles();
}

// Shows the handles only when exactly one object is selected, at the corners of its scene
// rectangle. m_resizing starts as that object's band rectangle, ready for a corner drag to change
// it.
void TDesignerScene::placeHandles()
{
    const QList<TObjectRef> selected = selectedObjects();
    TObjectItem *item = selected.size() == 1 ? objectItem(selected.first()) : nullptr;
    for (int corner = 0; corner < 4; ++corner) {
        auto *handle = static_cast<THandleItem *>(m_handles[corner]);
        handle->setVisible(item != nullptr);
        if (!item)
            continue;
        const QRectF r = item->mapRectToScene(item->rect());
        handle->place(corner == 0   ? r.topLeft()
                      : corner == 1 ? r.topRight()
                      : corner == 2 ? r.bottomLeft()
                                    : r.bottomRight());
    }
    m_resizing = item ? item->bandRect() : QRectF();
}

// The dragged corner's two edges move to the snapped point in band coordinates, and the opposite
// corner stays. Normalizing lets a corner cross over: dragging the bottom-right corner left past
// the left edge gives a rectangle of positive width on the other side.
void TDesignerScene::handleDragged(int corner, QPointF scenePos)
{
    const QList<TObjectRef> selected = selectedObjects();
    TObjectItem *item = selected.size() == 1 ? objectItem(selected.first()) : nullptr;
    if (!item)
        return;
    const QPointF p = scenePos - item->origin();
    const QPointF at(m_document.snap(p.x()), m_document.snap(p.y()));
    if (corner == 0 || corner == 2)
        m_resizing.setLeft(at.x());
    else
        m_resizing.setRight(at.x());
    if (corner == 0 || corner == 1)
        m_resizing.setTop(at.y());
    else
        m_resizing.setBottom(at.y());
    item->showResize(m_resizing.normalized());
}

void TDesignerScene::handleReleased()
{
    const QList<TObjectRef> selected = selectedObjects();
    if (selected.size() != 1)
        return;
    // The whole resize becomes one document step.
    m_document.setObjectRect(selected.first(), m_resizing.normalized());
    syncItems(); // also when nothing changed: the handles go back to the corners
}

// After the base class has moved the selected items, the first selected item whose position
// differs from its stored rectangle gives the delta. All selected objects then move by that delta
// in one document step.
void TDesignerScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsScene::mouseReleaseEvent(event);
    // objects dragged with the mouse: one move of all selected ones
    for (TObjectItem *item : std::as_const(m_items)) {
        if (!item->isSelected())
            continue;
        const QRectF was = item->object().rect;
        const QPointF delta = item->bandRect().topLeft() - was.topLeft();
        if (!delta.isNull()) {
            m_document.moveObjects(selectedObjects(), delta);
            return;
        }
    }
}

// --- the designer window ---

TReportDesignerForm::TReportDesignerForm(TReport &report, TFileAsker askFile, QWidget *parent,
                                         QList<QPair<QString, QStringList>> datasets,
                                         QStringList functions)
    : QDialog(parent), m_report(report), m_askFile(std::move(askFile)),
      m_datasets(std::move(datasets)), m_functions(std::move(functions))
{
    setObjectName(QStringLiteral("TReportDesignerForm"));
    // "[*]" shows unsaved edits as "报表设计 - sj1.fr3*"
    setWindowTitle(QStringLiteral("报表设计 - %1[*]").arg(report.fileName()));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1200, 760);

    // The document works on the report's template; btnSaveClick copies the document's model back
    // into the report.
    m_document = new TReportDocument(report.reportTemplate(), this);
    // The scene is a child of the document, so it goes when the document does; the destructor
    // deletes the view before either.
    m_scene = new TDesignerScene(*m_document, m_document);
    m_view = new QGraphicsView(m_scene, this);
    m_view->setObjectName(QStringLiteral("designView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    // Rubber-band dragging selects several objects at once for moving, aligning or deleting.
    m_view->setDragMode(QGraphicsView::RubberBandDrag);
    m_view->scale(ViewScale, ViewScale);
    m_view->setBackgroundBrush(QColor(220, 220, 220));

    m_bandList = new QListWidget(this);
    m_bandList->setObjectName(QStringLiteral("lstBands"));
    m_bandList->setMaximumHeight(140);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolBar"));
    buildToolBar(bar);

    m_fontWarning = new QLabel(this);
    m_fontWarning->setObjectName(QStringLiteral("lblMissingFonts"));
    m_fontWarning->setStyleSheet(QStringLiteral("color: #a04000"));
    m_fontWarning->setWordWrap(true);

    auto *side = new QWidget(this);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(new QLabel(QStringLiteral("报表带"), side));
    sideLayout->addWidget(m_bandList);
    sideLayout->addWidget(buildBandPanel());
    sideLayout->addWidget(buildPropertyPanel(), 1);
    sideLayout->addWidget(m_fontWarning);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_view);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 1);
    splitter->setSizes({850, 330});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(splitter, 1);

    // The undo stack's clean state is the saved state: the title shows "*" while it is not clean.
    connect(&m_document->undoStack(), &QUndoStack::cleanChanged, this,
            [this](bool clean) { setWindowModified(!clean); });
    // Every document change refreshes the band list, the property panel and the font warning
    // together.
    connect(m_document, &TReportDocument::changed, this, [this] {
        refreshBandList();
        showProperties();
        showMissingFonts();
    });
    connect(m_scene, &TDesignerScene::selectionOfObjectsChanged, this, [this] {
        // a newly selected object shows its band in the list; the same selection drawn
        // again after an edit leaves the band the user chose (whose height they may be typing)
        const QList<TObjectRef> selected = m_scene->selectedObjects();
        if (selected != m_lastSelection && selected.size() == 1)
            m_bandList->setCurrentRow(selected.first().band);
        m_lastSelection = selected;
        showProperties();
    });
    refreshBandList();
    showProperties();
    showMissingFonts();
}

TReportDesignerForm::~TReportDesignerForm()
{
    // the scene's items refer to the document: let the scene go first
    delete m_view;
    m_view = nullptr;
}

void TReportDesignerForm::buildToolBar(QToolBar *bar)
{
    // Each toolbar action gets an object name and a handler; the action is returned so a shortcut
    // can be added.
    const auto add = [this, bar](const QString &name, const QString &text, auto &&slot) {
        QAction *action = bar->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("actOpen"), QStringLiteral("打开"), [this] { btnOpenClick(); });
    add(QStringLiteral("actSave"), QStringLiteral("保存"), [this] {
        btnSaveClick();
    })->setShortcut(QKeySequence::Save);
    add(QStringLiteral("actSaveAs"), QStringLiteral("另存为"), [this] { btnSaveAsClick(); });
    add(QStringLiteral("actPageSetup"), QStringLiteral("页面设置"),
        [this] { btnPageSetupClick(); });
    bar->addSeparator();
    // Undo and redo come from the document's stack, which enables them and names the step they
    // would undo or redo.
    QAction *undo = m_document->undoStack().createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction *redo = m_document->undoStack().createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcuts(QKeySequence::Redo);
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();
    add(QStringLiteral("actAddText"), QStringLiteral("文本"),
        [this] { addObject(TObjectKind::Text); });
    add(QStringLiteral("actAddLine"), QStringLiteral("线条"),
        [this] { addObject(TObjectKind::Line); });
    add(QStringLiteral("actAddBox"), QStringLiteral("方框"),
        [this] { addObject(TObjectKind::Box); });
    add(QStringLiteral("actAddBarcode"), QStringLiteral("条码"),
        [this] { addObject(TObjectKind::Barcode); });
    add(QStringLiteral("actAddCheckBox"), QStringLiteral("复选框"),
        [this] { addObject(TObjectKind::CheckBox); });
    add(QStringLiteral("actDelete"), QStringLiteral("删除"), [this] {
        deleteSelected();
    })->setShortcut(QKeySequence::Delete);
    bar->addSeparator();
    add(QStringLiteral("actAlignLeft"), QStringLiteral("左对齐"),
        [this] { align(TAlignment::Lefts); });
    add(QStringLiteral("actAlignRight"), QStringLiteral("右对齐"),
        [this] { align(TAlignment::Rights); });
    add(QStringLiteral("actAlignTop"), QStringLiteral("顶对齐"),
        [this] { align(TAlignment::Tops); });
    add(QStringLiteral("actAlignBottom"), QStringLiteral("底对齐"),
        [this] { align(TAlignment::Bottoms); });
    add(QStringLiteral("actSameWidth"), QStringLiteral("同宽"),
        [this] { align(TAlignment::SameWidth); });
    add(QStringLiteral("actSameHeight"), QStringLiteral("同高"),
        [this] { align(TAlignment::SameHeight); });
    bar->addSeparator();
    auto *grid = new QDoubleSpinBox(bar);
    grid->setObjectName(QStringLiteral("edtGrid"));
    grid->setPrefix(QStringLiteral("网格 "));
    grid->setSuffix(QStringLiteral(" mm"));
    grid->setRange(0, 10);
    grid->setDecimals(1);
    grid->setSingleStep(0.5);
    grid->setValue(m_document->grid());
    connect(grid, &QDoubleSpinBox::valueChanged, this,
            [this](double mm) { m_document->setGrid(mm); });
    bar->addWidget(grid);
}

// Property edits are not applied as typed: btnApplyClick writes all the panel's values to the
// single selected object in one step.
QWidget *TReportDesignerForm::buildPropertyPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("propertyPanel"));
    auto *form = new QFormLayout(m_panel);
    const auto spin = [this](const QString &name, double min, double max, int decimals) {
        auto *box = new QDoubleSpinBox(m_panel);
        box->setObjectName(name);
        box->setRange(min, max);
        box->setDecimals(decimals);
        return box;
    };
    const auto check = [this](const QString &name, const QString &text) {
        auto *box = new QCheckBox(text, m_panel);
        box->setObjectName(name);
        return box;
    };

    m_text = new QLineEdit(m_panel);
    m_text->setObjectName(QStringLiteral("edtText"));
    // Expression errors show while the text is typed, before anything is applied.
    connect(m_text, &QLineEdit::textChanged, this, &TReportDesignerForm::showTextErrors);
    // The filter lets the undo and redo keys reach the designer when the line has nothing of its
    // own to undo or redo.
    m_text->installEventFilter(this);
    m_textErrors = new QLabel(m_panel);
    m_textErrors->setObjectName(QStringLiteral("lblTextErrors"));
    m_textErrors->setStyleSheet(QStringLiteral("color: #c00000"));
    m_textErrors->setWordWrap(true);

    m_fieldPicker = new QComboBox(m_panel);
    m_fieldPicker->setObjectName(QStringLiteral("cbFields"));
    m_fieldPicker->addItem(QStringLiteral("插入数据字段…"));
    // Each alias of each dataset becomes an entry of the form [dataset."alias"], in the order
    // given.
    for (const auto &[dataset, aliases] : std::as_const(m_datasets)) {
        for (const QString &alias : aliases)
            m_fieldPicker->addItem(QStringLiteral("[%1.\"%2\"]").arg(dataset, alias));
    }
    m_functionPicker = new QComboBox(m_panel);
    m_functionPicker->setObjectName(QStringLiteral("cbFunctions"));
    m_functionPicker->addItem(QStringLiteral("插入函数…"));
    for (const QString &function : std::as_const(m_functions))
        m_functionPicker->addItem(u'[' + function + u']');
    for (QComboBox *picker : {m_fieldPicker, m_functionPicker}) {
        // Choosing an entry inserts it at the cursor, and the picker returns to its prompt so the
        // same entry can be chosen again.
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            if (index > 0)
                m_text->insert(picker->itemText(index));
            picker->setCurrentIndex(0);
        });
    }

    m_fontFamily = new QComboBox(m_panel);
    m_fontFamily->setObjectName(QStringLiteral("cbFont"));
    m_fontFamily->setEditable(true);
    m_fontFamily->addItems(
        {QStringLiteral("宋体"), QStringLiteral("楷体"), QStringLiteral("Arial")});
    m_fontSize = spin(QStringLiteral("edtFontSize"), 4, 72, 1);
    m_bold = check(QStringLiteral("chkBold"), QStringLiteral("粗体"));
    auto *frameRow = new QHBoxLayout;
    // The frame boxes follow the order left, top, right, bottom, matched by index in
    // showProperties and propertiesFromPanel.
    for (const auto &[name, text] : {std::pair{u"chkFrameLeft", u"左"},
                                     {u"chkFrameTop", u"上"},
                                     {u"chkFrameRight", u"右"},
                                     {u"chkFrameBottom", u"下"}}) {
        QCheckBox *side = check(QString::fromUtf16(name), QString::fromUtf16(text));
        m_frameSides.append(side);
        frameRow->addWidget(side);
    }
    m_frameWidth = spin(QStringLiteral("edtFrameWidth"), 0, 10, 1);
    m_hAlign = new QComboBox(m_panel);
    m_hAlign->setObjectName(QStringLiteral("cbHAlign"));
    // The combo indices follow the order of THorzAlign and TVertAlign, cast directly both ways.
    m_hAlign->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
    m_vAlign = new QComboBox(m_panel);
    m_vAlign->setObjectName(QStringLiteral("cbVAlign"));
    m_vAlign->addItems({QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")});
    m_format = new QComboBox(m_panel);
    m_format->setObjectName(QStringLiteral("cbFormat"));
    m_format->setEditable(true);
    m_format->addItems({QString(), QStringLiteral("%g"), QStringLiteral("%2.2m"),
                        QStringLiteral("%2.2f"), QStringLiteral("yyyy年m月d日"),
                        QStringLiteral("yyyy-mm-dd")});
    m_hideZeros = check(QStringLiteral("chkHideZeros"), QStringLiteral("隐藏零"));
    m_wordWrap = check(QStringLiteral("chkWordWrap"), QStringLiteral("自动换行"));
    m_autoWidth = check(QStringLiteral("chkAutoWidth"), QStringLiteral("宽度随内容"));
    m_charSpacing = spin(QStringLiteral("edtCharSpacing"), 0, 20, 2);
    auto *geometryRow = new QHBoxLayout;
    for (const QString &name : {QStringLiteral("edtLeft"), QStringLiteral("edtTop"),
                                QStringLiteral("edtWidth"), QStringLiteral("edtHeight")}) {
        // The geometry boxes hold left, top, width and height in millimetres, in that order.
        QDoubleSpinBox *box = spin(name, -1000, 1000, 1);
        m_geometry.append(box);
        geometryRow->addWidget(box);
    }
    auto *apply = new QPushButton(QStringLiteral("应用"), m_panel);
    apply->setObjectName(QStringLiteral("btnApply"));
    apply->setDefault(true); // Enter in the panel applies what was typed
    connect(apply, &QPushButton::clicked, this, &TReportDesignerForm::btnApplyClick);

    form->addRow(QStringLiteral("内容:"), m_text);
    form->addRow(m_textErrors);
    form->addRow(m_fieldPicker);
    form->addRow(m_functionPicker);
    form->addRow(QStringLiteral("字体:"), m_fontFamily);
    form->addRow(QStringLiteral("字号:"), m_fontSize);
    form->addRow(m_bold);
    form->addRow(QStringLiteral("边框:"), frameRow);
    form->addRow(QStringLiteral("线宽(磅):"), m_frameWidth);
    form->addRow(QStringLiteral("水平对齐:"), m_hAlign);
    form->addRow(QStringLiteral("垂直对齐:"), m_vAlign);
    form->addRow(QStringLiteral("显示格式:"), m_format);
    form->addRow(m_hideZeros);
    form->addRow(m_wordWrap);
    form->addRow(m_autoWidth);
    form->addRow(QStringLiteral("字间距(毫米):"), m_charSpacing);
    form->addRow(QStringLiteral("位置大小:"), geometryRow);
    form->addRow(apply);
    return m_panel;
}

QWidget *TReportDesignerForm::buildBandPanel()
{
    auto *panel = new QWidget(this);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    m_bandHeight = new QDoubleSpinBox(panel);
    m_bandHeight->setObjectName(QStringLiteral("edtBandHeight"));
    m_bandHeight->setRange(0, 1000);
    m_bandHeight->setDecimals(1);
    m_bandHeight->setSuffix(QStringLiteral(" 毫米"));
    m_bandHeight->setKeyboardTracking(false); // one step per value the user settles on
    // A value equal to the model's adds no document step.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        const int band = currentBand();
        if (band >= 0 && band < m_document->model().bands.size() &&
            m_document->model().bands[band].height != mm)
            m_document->setBandHeight(band, mm);
    });
    auto *add = new QToolButton(panel);
    add->setObjectName(QStringLiteral("btnAddBand"));
    add->setText(QStringLiteral("添加带"));
    add->setPopupMode(QToolButton::InstantPopup);
    m_addBandMenu = new QMenu(add);
    m_addBandMenu->setObjectName(QStringLiteral("pmAddBand"));
    // The menu is filled again each time it opens, so kinds added since are left out.
    connect(m_addBandMenu, &QMenu::aboutToShow, this, &TReportDesignerForm::fillAddBandMenu);
    add->setMenu(m_addBandMenu);
    auto *remove = new QPushButton(QStringLiteral("删除带"), panel);
    remove->setObjectName(QStringLiteral("btnRemoveBand"));
    remove->setAutoDefault(false); // Enter in the height box must not remove the band
    connect(remove, &QPushButton::clicked, this, &TReportDesignerForm::removeCurrentBand);
    row->addWidget(new QLabel(QStringLiteral("带高度:"), panel));
    row->addWidget(m_bandHeight, 1);
    row->addWidget(add);
    row->addWidget(remove);
    connect(m_bandList, &QListWidget::currentRowChanged, this,
            &TReportDesignerForm::showBandHeight);
    fillAddBandMenu();
    return panel;
}

// Signals are blocked so that showing a band's height does not write it back to the document.
void TReportDesignerForm::showBandHeight()
{
    const int band = currentBand();
    const bool valid = band >= 0 && band < m_document->model().bands.size();
    m_bandHeight->setEnabled(valid);
    const QSignalBlocker quiet(m_bandHeight);
    m_bandHeight->setValue(valid ? m_document->model().bands[band].height : 0);
}

// Offers only the band kinds the template lacks. A new band is 10 mm high and uses the last
// dataset offered, or none when none is offered.
void TReportDesignerForm::fillAddBandMenu()
{
    m_addBandMenu->clear();
    const TBandKind kinds[] = {TBandKind::ReportTitle,  TBandKind::PageHeader,
                               TBandKind::ColumnHeader, TBandKind::MasterData,
                               TBandKind::Footer,       TBandKind::PageFooter};
    for (const TBandKind kind : kinds) {
        if (m_document->model().band(kind))
            continue; // one band of each kind
        QAction *action = m_addBandMenu->addAction(BandKindCaption(kind));
        action->setObjectName(QStringLiteral("actAdd") + BandKindName(kind));
        connect(action, &QAction::triggered, this, [this, kind] {
            // the rows of a bill are the last dataset offered (the lines)
            const QString dataset = m_datasets.isEmpty() ? QString() : m_datasets.last().first;
            // A negative result means no band was added, and the list is left as it is.
            const int band = m_document->addBand(kind, 10, dataset);
            if (band >= 0)
                m_bandList->setCurrentRow(band);
        });
    }
}

void TReportDesignerForm::removeCurrentBand()
{
    const int band = currentBand();
    if (band < 0 || band >= m_document->model().bands.size())
        return;
    // The selection is cleared first, since the refs of this band's objects and of later bands
    // would name other objects after the removal.
    m_scene->selectObjects({});
    m_document->removeBand(band);
}

// Keeps the current row across the refill, clamped to the new count. Removing the current last
// band of three leaves row 1; an empty list has no current row.
void TReportDesignerForm::refreshBandList()
{
    const int current = qMax(0, m_bandList->currentRow());
    m_bandList->clear();
    for (const TReportBand &band : m_document->model().bands) {
        QString text = QStringLiteral("%1 %2（高 %3 毫米）")
                           .arg(BandKindCaption(band.kind), band.name)
                           .arg(band.height);
        if (!band.dataset.isEmpty())
            text += QStringLiteral(" 数据集: ") + band.dataset;
        m_bandList->addItem(text);
    }
    m_bandList->setCurrentRow(qMin(current, m_bandList->count() - 1));
    showBandHeight();
}

int TReportDesignerForm::currentBand() const
{
    return m_bandList->currentRow();
}

// The panel is enabled only for exactly one selected object; with none or several, the fields keep
// the last values shown.
void TReportDesignerForm::showProperties()
{
    const QList<TObjectRef> selected = m_scene->selectedObjects();
    const TReportObject *object =
        selected.size() == 1 ? m_document->object(selected.first()) : nullptr;
    m_panel->setEnabled(object != nullptr);
    if (!object)
        return;
    m_text->setText(object->text);
    m_fontFamily->setCurrentText(object->font.family);
    m_fontSize->setValue(object->font.pointSize);
    m_bold->setChecked(object->font.bold);
    const TFrameSide sides[] = {TFrameSide::Left, TFrameSide::Top, TFrameSide::Right,
                                TFrameSide::Bottom};
    for (int i = 0; i < 4; ++i)
        m_frameSides[i]->setChecked(object->frame.testFlag(sides[i]));
    m_frameWidth->setValue(object->frameWidth);
    m_hAlign->setCurrentIndex(int(object->hAlign));
    m_vAlign->setCurrentIndex(int(object->vAlign));
    m_format->setCurrentText(object->format);
    m_hideZeros->setChecked(object->hideZeros);
    m_wordWrap->setChecked(object->wordWrap);
    m_autoWidth->setChecked(object->autoWidth);
    m_charSpacing->setValue(object->charSpacing);
    const double geometry[] = {object->rect.left(), object->rect.top(), object->rect.width(),
                               object->rect.height()};
    for (int i = 0; i < 4; ++i)
        m_geometry[i]->setValue(geometry[i]);
    showTextErrors();
}

void TReportDesignerForm::showTextErrors()
{
    const QStringList errors = TTemplateText::Parse(m_text->text()).parseErrors();
    m_textErrors->setText(errors.join(u'\n'));
    m_textErrors->setVisible(!errors.isEmpty());
}

void TReportDesignerForm::showMissingFonts()
{
    // Fonts the template uses that this computer lacks are listed, and the label hides when there
    // are none.
    const QStringList missing = MissingReportFonts(m_document->model().fontFamilies());
    m_fontWarning->setText(missing.isEmpty() ? QString()
                                             : QStringLiteral("本机没有字体：%1（用默认字体代替）")
                                                   .arg(missing.join(QStringLiteral("、"))));
    m_fontWarning->setVisible(!missing.isEmpty());
}

// Starts from the given object, so fields the panel does not show, such as its kind, keep their
// values. A negative width or height from the boxes becomes 0.
TReportObject TReportDesignerForm::propertiesFromPanel(const TReportObject &base) const
{
    TReportObject object = base;
    object.text = m_text->text();
    object.font.family = m_fontFamily->currentText().trimmed();
    object.font.pointSize = m_fontSize->value();
    object.font.bold = m_bold->isChecked();
    const TFrameSide sides[] = {TFrameSide::Left, TFrameSide::Top, TFrameSide::Right,
                                TFrameSide::Bottom};
    object.frame = {};
    for (int i = 0; i < 4; ++i) {
        if (m_frameSides[i]->isChecked())
            object.frame |= sides[i];
    }
    object.frameWidth = m_frameWidth->value();
    object.hAlign = THorzAlign(m_hAlign->currentIndex());
    object.vAlign = TVertAlign(m_vAlign->currentIndex());
    object.format = m_format->currentText().trimmed();
    object.hideZeros = m_hideZeros->isChecked();
    object.wordWrap = m_wordWrap->isChecked();
    object.autoWidth = m_autoWidth->isChecked();
    object.charSpacing = m_charSpacing->value();
    object.rect = QRectF(m_geometry[0]->value(), m_geometry[1]->value(),
                         qMax(0.0, m_geometry[2]->value()), qMax(0.0, m_geometry[3]->value()));
    return object;
}

void TReportDesignerForm::btnApplyClick()
{
    const QList<TObjectRef> selected = m_scene->selectedObjects();
    if (selected.size() != 1)
        return;
    const TObjectRef ref = selected.first();
    // The document change rebuilds or updates the items, and reselecting keeps the handles and
    // panel on the edited object.
    m_document->setObject(ref, propertiesFromPanel(*m_document->object(ref)));
    m_scene->selectObjects({ref});
}

// The new object goes into the current band, or the first band when none is current; with no bands
// nothing is added. It starts 5 mm from the left, at the band's top, with a size and text by kind.
void TReportDesignerForm::addObject(TObjectKind kind)
{
    const int band = qMax(0, currentBand());
    if (band >= m_document->model().bands.size())
        return;
    TReportObject object;
    object.kind = kind;
    switch (kind) {
    case TObjectKind::Text:
        object.rect = QRectF(5, 0, 30, 5);
        object.text = QStringLiteral("文本");
        break;
    case TObjectKind::Line:
        object.rect = QRectF(5, 0, 40, 0);
        break;
    case TObjectKind::Box:
        object.rect = QRectF(5, 0, 20, 10);
        break;
    case TObjectKind::Barcode:
        object.rect = QRectF(5, 0, 40, 10);
        object.text = QStringLiteral("[表.\"单号\"]");
        break;
    case TObjectKind::CheckBox:
        object.rect = QRectF(5, 0, 4, 4);
        object.text = QStringLiteral("1");
        break;
    }
    const TObjectRef ref = m_document->addObject(band, object);
    m_scene->selectObjects({ref});
}

void TReportDesignerForm::deleteSelected()
{
    m_document->removeObjects(m_scene->selectedObjects());
}

// The same objects are reselected, so the handles follow the aligned rectangles.
void TReportDesignerForm::align(TAlignment alignment)
{
    const QList<TObjectRef> selected = m_scene->selectedObjects();
    m_document->alignObjects(selected, alignment);
    m_scene->selectObjects(selected);
}

// Edits the paper size and margins in a modal dialog and applies them as one document change.
// Cancel leaves the page as it was, and a paper side under 10 mm is raised to 10.
void TReportDesignerForm::btnPageSetupClick()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    auto *form = new QFormLayout(&dialog);
    const TReportPageSetup page = m_document->model().page;
    QList<QDoubleSpinBox *> boxes;
    const std::pair<const char16_t *, double> fields[] = {
        {u"纸张宽度(毫米):", page.paperSize.width()},
        {u"纸张高度(毫米):", page.paperSize.height()},
        {u"左边距:", page.marginLeft},
        {u"上边距:", page.marginTop},
        {u"右边距:", page.marginRight},
        {u"下边距:", page.marginBottom}};
    for (const auto &[label, value] : fields) {
        auto *box = new QDoubleSpinBox(&dialog);
        box->setObjectName(QStringLiteral("edtPage%1").arg(boxes.size()));
        box->setRange(0, 2000);
        box->setDecimals(1);
        box->setValue(value);
        boxes.append(box);
        form->addRow(QString::fromUtf16(label), box);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    TReportPageSetup changed;
    changed.paperSize = QSizeF(qMax(10.0, boxes[0]->value()), qMax(10.0, boxes[1]->value()));
    changed.marginLeft = boxes[2]->value();
    changed.marginTop = boxes[3]->value();
    changed.marginRight = boxes[4]->value();
    changed.marginBottom = boxes[5]->value();
    m_document->setPageSetup(changed);
}

// Copies the document's model into the report, then calls the save handler if one was given. An
// exception shows its message and leaves the stack unclean, and reject relies on that. Without a
// handler, the copy alone counts as saved.
void TReportDesignerForm::btnSaveClick()
{
    m_report.setTemplate(m_document->model());
    if (m_saveHandler) {
        try {
            m_saveHandler(m_report);
        } catch (const std::exception &e) {
            RunReportBox(this, QMessageBox::Warning, QStringLiteral("警告"),
                         QString::fromStdString(e.what()));
            return;
        }
    }
    m_document->undoStack().setClean();
}

// Writes a copy of the current design to a chosen file. The report object, its file name and the
// clean state stay as they were.
void TReportDesignerForm::btnSaveAsClick()
{
    QString fileName = m_report.fileName();
    if (!m_askFile || !m_askFile(TDialogMode::Save, QStringLiteral("Report"), fileName, this,
                                 QStringLiteral("保存文件")))
        return;
    TReport copy;
    copy.setTemplate(m_document->model());
    try {
        copy.SaveToFile(fileName);
    } catch (const TReportError &e) {
        RunReportBox(this, QMessageBox::Warning, QStringLiteral("警告"), e.message());
    }
}

// A file that loads replaces the document's template under the name 打开. One that fails is reported
// and leaves the design as it was.
void TReportDesignerForm::btnOpenClick()
{
    QString fileName;
    if (!m_askFile || !m_askFile(TDialogMode::Open, QStringLiteral("Report"), fileName, this,
                                 QStringLiteral("打开文件")))
        return;
    TReport opened;
    try {
        opened.LoadFromFile(fileName);
    } catch (const TReportError &e) {
        RunReportBox(this, QMessageBox::Warning, QStringLiteral("警告"), e.message());
        return;
    }
    m_document->replaceTemplate(opened.reportTemplate(), QStringLiteral("打开"));
}

// In the text line, the undo key goes to the designer unless the line holds unapplied typing it
// can undo; the redo key goes to the designer unless the line can redo. Ignoring the
// ShortcutOverride lets the window's shortcut take the key.
bool TReportDesignerForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QList<TObjectRef> selected = m_scene->selectedObjects();
        const TReportObject *object =
            selected.size() == 1 ? m_document->object(selected.first()) : nullptr;
        const bool typing = object && m_text->text() != object->text;
        const bool designersUndo =
            key->matches(QKeySequence::Undo) && !(typing && m_text->isUndoAvailable());
        const bool designersRedo = key->matches(QKeySequence::Redo) && !m_text->isRedoAvailable();
        if (designersUndo || designersRedo) {
            event->ignore(); // the line leaves the key to the designer's shortcut
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Closing with unsaved edits asks first. Yes saves and closes only if the save left the stack
// clean, No closes without saving, and Cancel keeps the designer open.
void TReportDesignerForm::reject()
{
    if (!m_document->undoStack().isClean()) {
        const auto answer = RunReportBox(this, QMessageBox::Question, QStringLiteral("询问"),
                                         QStringLiteral("报表已修改，是否保存？"),
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                         QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes) {
            btnSaveClick();
            if (!m_document->undoStack().isClean())
                return; // the save failed and said why
        }
    }
    QDialog::reject();
}
