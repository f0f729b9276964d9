/*
 * Implements the undoable template edits. Each edit copies the current template, changes the copy,
 * and passes it to commit(), which pushes a TTemplateStep holding the templates before and after.
 * QUndoStack::push runs the step's redo() at once, and redo() installs the after template through
 * apply() and emits changed(). undo() installs the before template the same way, so the template
 * is only replaced through apply(). Positions and heights pass through snap() before they are
 * stored.
 */
#include "printing/reportdocument.h"

#include <QUndoCommand>
#include <algorithm>
#include <cmath>

// One edit: the template before and after.
class TTemplateStep : public QUndoCommand
{
public:
    TTemplateStep(TReportDocument &document, TReportTemplate before, TReportTemplate after,
                  const QString &text)
        : QUndoCommand(text), m_document(document), m_before(std::move(before)),
          m_after(std::move(after))
    {
    }
    // The step stores whole templates, so undoing needs no inverse of the edit. Because push calls
    // redo() immediately, an edit takes effect only through this call.
    void undo() override { m_document.apply(m_before); }
    void redo() override { m_document.apply(m_after); }

private:
    TReportDocument &m_document;
    TReportTemplate m_before;
    TReportTemplate m_after;
};

TReportDocument::TReportDocument(TReportTemplate model, QObject *parent)
    : QObject(parent), m_model(std::move(model))
{
}

const TReportObject *TReportDocument::object(TObjectRef ref) const
{
    // An out-of-range band or object index gives null. isValid() and every edit depend on this
    // check before they index into the template.
    if (ref.band < 0 || ref.band >= m_model.bands.size())
        return nullptr;
    const QList<TReportObject> &objects = m_model.bands[ref.band].objects;
    if (ref.object < 0 || ref.object >= objects.size())
        return nullptr;
    return &objects[ref.object];
}

double TReportDocument::snap(double mm) const
{
    if (m_grid <= 0)
        return mm;
    // Rounds to the nearest multiple of the grid. With the default grid of 1, 12.4 becomes 12 and
    // 12.5 becomes 13, since std::round rounds halves away from zero. A grid of 0 or less returns
    // the value unchanged.
    return std::round(mm / m_grid) * m_grid;
}

void TReportDocument::apply(const TReportTemplate &model)
{
    m_model = model;
    emit changed();
}

void TReportDocument::commit(const TReportTemplate &after, const QString &text)
{
    // An edit that leaves the template equal to the current one, such as a move by zero, adds no
    // undo step.
    if (after == m_model)
        return;
    m_undo.push(new TTemplateStep(*this, m_model, after, text));
}

void TReportDocument::moveObjects(const QList<TObjectRef> &refs, QPointF delta)
{
    TReportTemplate after = m_model;
    for (const TObjectRef &ref : refs) {
        if (!isValid(ref))
            continue;
        QRectF &rect = after.bands[ref.band].objects[ref.object].rect;
        // Each moved top-left corner is snapped, so an object that was off the grid lands on it.
        // With grid 1, a left edge of 10.3 moved by 2 becomes 12. Invalid refs are skipped, and if
        // every ref is invalid, commit() drops the unchanged copy.
        rect.moveTopLeft(QPointF(snap(rect.left() + delta.x()), snap(rect.top() + delta.y())));
    }
    commit(after, QStringLiteral("移动"));
}

void TReportDocument::setObjectRect(TObjectRef ref, const QRectF &rect)
{
    if (!isValid(ref))
        return;
    TReportTemplate after = m_model;
    // All four edges are snapped and the rectangle is then normalized. Dragging a corner past the
    // opposite corner therefore still stores a positive width and height.
    after.bands[ref.band].objects[ref.object].rect =
        QRectF(QPointF(snap(rect.left()), snap(rect.top())),
               QPointF(snap(rect.right()), snap(rect.bottom())))
            .normalized();
    commit(after, QStringLiteral("改变大小"));
}

void TReportDocument::setObject(TObjectRef ref, const TReportObject &value)
{
    if (!isValid(ref))
        return;
    TReportTemplate after = m_model;
    after.bands[ref.band].objects[ref.object] = value;
    commit(after, QStringLiteral("修改属性"));
}

TObjectRef TReportDocument::addObject(int band, TReportObject object)
{
    if (band < 0 || band >= m_model.bands.size())
        return {};
    // Only an unnamed object gets a generated name such as Memo3. A name that is already set is
    // kept as it is.
    if (object.name.isEmpty())
        object.name = newObjectName(object.kind);
    TReportTemplate after = m_model;
    after.bands[band].objects.append(std::move(object));
    // The new object is last in its band, so its index is the band's size after appending, minus
    // one. For an out-of-range band the default ref {-1, -1} is returned and no step is added.
    const TObjectRef ref{band, int(after.bands[band].objects.size()) - 1};
    commit(after, QStringLiteral("插入对象"));
    return ref;
}

void TReportDocument::removeObjects(QList<TObjectRef> refs)
{
    // highest positions first, so that the others keep theirs
    std::sort(refs.begin(), refs.end(), [](const TObjectRef &a, const TObjectRef &b) {
        return a.band != b.band ? a.band > b.band : a.object > b.object;
    });
    TReportTemplate after = m_model;
    for (const TObjectRef &ref : refs) {
        if (isValid(ref))
            after.bands[ref.band].objects.removeAt(ref.object);
    }
    commit(after, QStringLiteral("删除"));
}

void TReportDocument::alignObjects(const QList<TObjectRef> &refs, TAlignment alignment)
{
    // The first ref is the anchor that the others align to. With fewer than two refs, or an
    // invalid anchor, nothing changes and no step is added.
    if (refs.size() < 2 || !isValid(refs.first()))
        return;
    // The anchor is read from the current template and is not moved itself. Aligned positions are
    // not snapped to the grid.
    const QRectF anchor = object(refs.first())->rect;
    TReportTemplate after = m_model;
    for (const TObjectRef &ref : refs.mid(1)) {
        if (!isValid(ref))
            continue;
        QRectF &r = after.bands[ref.band].objects[ref.object].rect;
        switch (alignment) {
        case TAlignment::Lefts:
            r.moveLeft(anchor.left());
            break;
        case TAlignment::Rights:
            r.moveRight(anchor.right());
            break;
        case TAlignment::Tops:
            r.moveTop(anchor.top());
            break;
        case TAlignment::Bottoms:
            r.moveBottom(anchor.bottom());
            break;
        case TAlignment::HorizontalCentres:
            // For example, an anchor at left 10 with width 40 has its centre at 30. An object 20
            // wide then gets left 30 - 20/2 = 20.
            r.moveLeft(anchor.center().x() - r.width() / 2);
            break;
        case TAlignment::VerticalCentres:
            r.moveTop(anchor.center().y() - r.height() / 2);
            break;
        // QRectF::setWidth and setHeight keep the top-left corner, so only the right or bottom
        // edge moves.
        case TAlignment::SameWidth:
            r.setWidth(anchor.width());
            break;
        case TAlignment::SameHeight:
            r.setHeight(anchor.height());
            break;
        }
    }
    commit(after, QStringLiteral("对齐"));
}

void TReportDocument::setBandHeight(int band, double height)
{
    if (band < 0 || band >= m_model.bands.size() || height < 0)
        return;
    TReportTemplate after = m_model;
    // The change is kept as a delta so that every band below shifts by the same amount. Growing a
    // band from 20 to 25 moves the next band's top from 30 to 35. When shrinking, tops are clamped
    // at 0.
    const double delta = snap(height) - after.bands[band].height;
    after.bands[band].height += delta;
    for (int below = band + 1; below < after.bands.size(); ++below)
        after.bands[below].top = qMax(0.0, after.bands[below].top + delta);
    commit(after, QStringLiteral("改变带高度"));
}

int TReportDocument::addBand(TBandKind kind, double height, const QString &dataset)
{
    // A kind the template already has, or a negative height, gives -1 and adds no step.
    if (m_model.band(kind) || height < 0)
        return -1;
    TReportBand band;
    band.kind = kind;
    band.name = BandKindCaption(kind) + u'1'; // "报表标题1": the designer shows it
    band.height = snap(height);
    if (kind == TBandKind::MasterData)
        band.dataset = dataset;
    TReportTemplate after = m_model;
    int at = 0;
    // Stops at the first band whose kind comes later in BandOrder, so bands of equal order stay
    // before the new one.
    while (at < after.bands.size() && BandOrder(after.bands[at].kind) <= BandOrder(kind))
        ++at;
    // on the designer's page the new band sits where the next one was; that one moves down
    band.top = at < after.bands.size() ? after.bands[at].top : 0;
    for (int below = at; below < after.bands.size(); ++below)
        after.bands[below].top += band.height;
    after.bands.insert(at, std::move(band));
    commit(after, QStringLiteral("添加带"));
    return at;
}

void TReportDocument::removeBand(int band)
{
    if (band < 0 || band >= m_model.bands.size())
        return;
    TReportTemplate after = m_model;
    // The tops of the remaining bands are left unchanged.
    after.bands.removeAt(band);
    commit(after, QStringLiteral("删除带"));
}

void TReportDocument::setPageSetup(const TReportPageSetup &page)
{
    TReportTemplate after = m_model;
    after.page = page;
    commit(after, QStringLiteral("页面设置"));
}

void TReportDocument::replaceTemplate(const TReportTemplate &model, const QString &text)
{
    // Opening a file goes through commit() like any other edit. It can therefore be undone, and an
    // identical template adds no step.
    commit(model, text);
}

QString TReportDocument::newObjectName(TObjectKind kind) const
{
    QString prefix = QStringLiteral("Memo");
    switch (kind) {
    case TObjectKind::Line:
        prefix = QStringLiteral("Line");
        break;
    case TObjectKind::Box:
        prefix = QStringLiteral("Shape");
        break;
    case TObjectKind::Barcode:
        prefix = QStringLiteral("Barcode");
        break;
    case TObjectKind::CheckBox:
        prefix = QStringLiteral("CheckBox");
        break;
    case TObjectKind::Text:
        break;
    }
    // The number is one above the highest numeric suffix after the prefix: Memo2 and Memo7 give
    // Memo8. A suffix that is not a number, as in MemoTitle, counts as 0, and with no match at all
    // the name ends in 1.
    int highest = 0;
    for (const TReportBand &band : m_model.bands) {
        for (const TReportObject &object : band.objects) {
            if (object.name.startsWith(prefix))
                highest = qMax(highest, object.name.mid(prefix.size()).toInt());
        }
    }
    return prefix + QString::number(highest + 1);
}
