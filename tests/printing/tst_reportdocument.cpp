// The designer's edits on the template model, with undo and redo.
#include "printing/report.h"
#include "printing/reportdocument.h"
#include "printing/reportxml.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Reads the sj1 template without a fallback; the tests below lean on its names and sizes, such as
// Memo4 at (9, 2), 61 by 5.
TReportTemplate sj1()
{
    return ReadReportTemplate(*BuiltinReportTemplate(u"sj1"_s)).report.value();
}

// The reference of the object named `name`.
TObjectRef find(const TReportDocument &document, const QString &name)
{
    const auto &bands = document.model().bands;
    // Searches band by band and object by object, so when two objects share a name the first in
    // band order is returned.
    for (int b = 0; b < bands.size(); ++b) {
        for (int o = 0; o < bands[b].objects.size(); ++o) {
            if (bands[b].objects[o].name == name)
                return {b, o};
        }
    }
    // No match gives a default reference; its band is -1, which is how the tests tell that an
    // object is gone.
    return {};
}

} // namespace

class TestReportDocument : public QObject
{
    Q_OBJECT

private slots:
    void moveAndResizeUndoRedo();
    void movesSnapToTheGrid();
    void alignAndRemove();
    void editsThatChangeNothingAddNoStep();
    void newObjectsGetFreeNames();
    void bandHeightAddAndRemoveUndoRedo();
};

// A move and a resize each add one undo step; undo must restore the template exactly and redo must
// repeat both edits.
void TestReportDocument::moveAndResizeUndoRedo()
{
    const TReportTemplate original = sj1();
    TReportDocument document(original);
    int changes = 0;
    // Counts each changed signal: two edits, two undos and two redos make the six checked at the
    // end.
    connect(&document, &TReportDocument::changed, this, [&changes] { ++changes; });
    const TObjectRef customer = find(document, u"Memo4"_s);
    QCOMPARE(document.object(customer)->rect, QRectF(9, 2, 61, 5));

    // A move of (10, 3) takes Memo4 from (9, 2) to (19, 5) and keeps its size.
    document.moveObjects({customer}, QPointF(10, 3));
    QCOMPARE(document.object(customer)->rect, QRectF(19, 5, 61, 5));
    document.setObjectRect(customer, QRectF(19, 5, 40, 6));
    QCOMPARE(document.object(customer)->rect, QRectF(19, 5, 40, 6));
    QCOMPARE(document.undoStack().count(), 2);

    document.undoStack().undo();
    QCOMPARE(document.object(customer)->rect, QRectF(19, 5, 61, 5));
    document.undoStack().undo();
    // The whole template is compared, not the one object, so undo may leave nothing else behind.
    QVERIFY(document.model() == original);
    document.undoStack().redo();
    document.undoStack().redo();
    QCOMPARE(document.object(customer)->rect, QRectF(19, 5, 40, 6));
    QCOMPARE(changes, 6);
    // the other objects were never touched
    QCOMPARE(document.model().bands[0], original.bands[0]);
}

void TestReportDocument::movesSnapToTheGrid()
{
    TReportDocument document(sj1());
    const TObjectRef title = find(document, u"Memo1"_s);
    // A 0.5 mm grid rounds the moved corner to the nearest multiple of 0.5.
    document.setGrid(0.5);
    document.moveObjects({title}, QPointF(1.3, -0.2)); // 39 + 1.3 → 40.5, 7 - 0.2 → 7
    QCOMPARE(document.object(title)->rect.topLeft(), QPointF(40.5, 7));
    // Grid 0 turns snapping off, so a quarter-mm step stays as given: 40.5 + 0.25 = 40.75.
    document.setGrid(0);
    document.moveObjects({title}, QPointF(0.25, 0));
    QCOMPARE(document.object(title)->rect.left(), 40.75);
    // a rectangle dragged past its opposite corner stays a proper rectangle
    document.setGrid(1);
    // The corners are given bottom-right first; the result is normalized to top-left (40, 4), 10
    // by 6, already on the 1 mm grid.
    document.setObjectRect(title, QRectF(QPointF(50, 10), QPointF(40, 4)));
    QCOMPARE(document.object(title)->rect, QRectF(40, 4, 10, 6));
}

void TestReportDocument::alignAndRemove()
{
    TReportDocument document(sj1());
    const TObjectRef customer = find(document, u"Memo4"_s); // 9, 2, 61 wide
    const TObjectRef phone = find(document, u"Memo5"_s);    // 9, 8, 56 wide
    const TObjectRef address = find(document, u"Memo6"_s);  // 75, 8.8, 95 wide
    // The first reference in the list is the one the others line up to: address takes customer's
    // left of 9.
    document.alignObjects({customer, address}, TAlignment::Lefts);
    QCOMPARE(document.object(address)->rect.left(), 9.0);
    // Phone is listed first here, so customer takes phone's width of 56.
    document.alignObjects({phone, customer}, TAlignment::SameWidth);
    QCOMPARE(document.object(customer)->rect.width(), 56.0);
    // Customer is first again, so phone's bottom moves to customer's bottom, 2 + 5 = 7.
    document.alignObjects({customer, phone}, TAlignment::Bottoms);
    QCOMPARE(document.object(phone)->rect.bottom(), 7.0);

    const int before = int(document.model().bands[customer.band].objects.size());
    // Removing two objects from one band shifts the later indices, so Memo5 is found again by name
    // instead of through the old phone reference.
    document.removeObjects({customer, address});
    QCOMPARE(document.model().bands[customer.band].objects.size(), before - 2);
    QCOMPARE(find(document, u"Memo4"_s).band, -1);
    QCOMPARE(document.object(find(document, u"Memo5"_s))->text, u"电话：[表.\"电话\"]"_s);
    // One undo restores both objects at their old indices, so the old customer reference names
    // Memo4 again.
    document.undoStack().undo();
    QCOMPARE(document.model().bands[customer.band].objects.size(), before);
    QCOMPARE(document.object(customer)->name, u"Memo4"_s);
}

// Each call either changes nothing (a zero move, the same object, aligning a single object) or
// names a band or object that does not exist; none of them may add an undo step.
void TestReportDocument::editsThatChangeNothingAddNoStep()
{
    TReportDocument document(sj1());
    const TObjectRef title = find(document, u"Memo1"_s);
    document.moveObjects({title}, QPointF(0, 0));
    document.moveObjects({{99, 0}}, QPointF(5, 5));
    document.setObject(title, *document.object(title));
    document.setObjectRect({0, 99}, QRectF(0, 0, 1, 1));
    document.alignObjects({title}, TAlignment::Lefts);
    QCOMPARE(document.undoStack().count(), 0);
}

void TestReportDocument::newObjectsGetFreeNames()
{
    TReportDocument document(sj1());
    // A barcode gets the name Barcode1, and a default text object gets Memo45, numbered on from
    // the Memo names that sj1 already uses.
    const TObjectRef added = document.addObject(0, TReportObject{.kind = TObjectKind::Barcode});
    QCOMPARE(document.object(added)->name, u"Barcode1"_s);
    const TObjectRef memo = document.addObject(0, TReportObject{});
    QCOMPARE(document.object(memo)->name, u"Memo45"_s);
    // Band 42 does not exist, so the object is refused and the returned reference has band -1.
    QCOMPARE(document.addObject(42, TReportObject{}).band, -1);
}

void TestReportDocument::bandHeightAddAndRemoveUndoRedo()
{
    const TReportTemplate original = sj1();
    TReportDocument document(original);
    // Lists the band kinds in model order, to check where added and removed bands end up.
    const auto kinds = [&document] {
        QList<TBandKind> list;
        for (const TReportBand &band : document.model().bands)
            list.append(band.kind);
        return list;
    };

    // the title grows by 6 mm: the bands below keep their distance on the designer's page
    document.setBandHeight(0, 25.2); // snaps to the 1 mm grid
    QCOMPARE(document.model().bands[0].height, 25.0);
    // 25.2 snaps to 25, which is 6 more than the title's 19, so bands 1 and 4 both move down by
    // that 6.
    QCOMPARE(document.model().bands[1].top, original.bands[1].top + 6);
    QCOMPARE(document.model().bands[4].top, original.bands[4].top + 6);
    document.setBandHeight(0, 25);  // no change, no step
    document.setBandHeight(0, -1);  // refused
    document.setBandHeight(99, 10); // no such band
    QCOMPARE(document.undoStack().count(), 1);

    // one band of each kind, in its place in the band order
    QCOMPARE(document.addBand(TBandKind::MasterData, 10, u"商品"_s), -1);
    // The page footer goes after sj1's five bands at index 5; its height of 8.4 snaps to 8, and it
    // gets a name but no dataset.
    QCOMPARE(document.addBand(TBandKind::PageFooter, 8.4), 5);
    QCOMPARE(document.model().bands[5].name, u"页脚1"_s);
    QCOMPARE(document.model().bands[5].height, 8.0);
    QVERIFY(document.model().bands[5].dataset.isEmpty());
    const TReportTemplate withPageFooter = document.model();

    // Band 3 is the MasterData band and its objects go with it; a new MasterData band then lands
    // back at index 3, empty and bound to the dataset given.
    document.removeBand(3); // the data rows, with their objects
    QCOMPARE(kinds(), (QList{TBandKind::ReportTitle, TBandKind::PageHeader, TBandKind::ColumnHeader,
                             TBandKind::Footer, TBandKind::PageFooter}));
    QCOMPARE(document.addBand(TBandKind::MasterData, 7, u"商品"_s), 3);
    QCOMPARE(document.model().bands[3].dataset, u"商品"_s);
    QVERIFY(document.model().bands[3].objects.isEmpty());

    // undo gives back exactly the template before each step
    document.undoStack().undo();
    document.undoStack().undo();
    QCOMPARE(document.model(), withPageFooter);
    // There are four steps in all; after the first two undos (the add and the remove) the model
    // equals withPageFooter, and two more undos reach the original.
    document.undoStack().undo();
    document.undoStack().undo();
    QCOMPARE(document.model(), original);
    // Redo repeats the first step, the title's change of height.
    document.undoStack().redo();
    QCOMPARE(document.model().bands[0].height, 25.0);
}

QTEST_GUILESS_MAIN(TestReportDocument)
#include "tst_reportdocument.moc"
