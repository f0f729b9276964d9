// The designer's page drawn as the printout draws it, and its keys, on the offscreen platform.
#include "printing/report.h"
#include "printing/reportdesigner.h"
#include "printing/reportengine.h"
#include "printing/reportpainter.h"

#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr double PixelsPerMm = 4;

// A template of one band holding one text object, its characters `spacing` mm apart.
QByteArray oneText(double pointSize, bool bold, double spacing = 0,
                   const QString &text = u"商品采购单"_s)
{
    return uR"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" name="t">
 <page width="100" height="60" left="0" top="0" right="0" bottom="0"/>
 <band kind="reporttitle" name="Title" top="0" height="30">
  <object kind="text" name="Memo1" left="5" top="5" width="90" height="20" size="%1" bold="%2" halign="center" wordwrap="0" charspacing="%3">%4</object>
 </band>
</report>)"_s.arg(pointSize)
        .arg(bold ? 1 : 0)
        .arg(spacing)
        .arg(text.toHtmlEscaped())
        .toUtf8();
}

// A page header whose stub mark, like the bill's, is taller than the band and runs on over
// the column header below, where a heading lies under it.
QByteArray runOnText()
{
    return uR"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" name="t">
 <page width="100" height="80" left="0" top="0" right="0" bottom="0"/>
 <band kind="pageheader" name="Header" top="0" height="10">
  <object kind="text" name="Stub" left="60" top="2" width="5" height="30" bold="1">①存根②客户③财务</object>
 </band>
 <band kind="columnheader" name="Columns" top="20" height="20">
  <object kind="text" name="Heading" left="40" top="2" width="40" height="6" frame="ltrb">品名品名品名品名品名</object>
 </band>
</report>)"_s.toUtf8();
}

// The darkest pixel of `image` (0 black, 255 white).
int darkest(const QImage &image)
{
    int least = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            least = qMin(least, qGray(image.pixel(x, y)));
    }
    return least;
}

// How much is drawn in `image`: the darkness of its pixels summed, the band's light ground
// not counted.
qint64 ink(const QImage &image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int gray = qGray(image.pixel(x, y));
            sum += gray < 240 ? 255 - gray : 0;
        }
    }
    return sum;
}

// The first and last column of `image` with dark ink, in mm from its left edge; the light
// dots the designer draws round a frameless text do not count.
QPair<double, double> inkedColumns(const QImage &image, double pixelsPerMm)
{
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                first = qMin(first, x);
                last = qMax(last, x);
            }
        }
    }
    return {first / pixelsPerMm, (last + 1) / pixelsPerMm};
}

// A region of the designer's page (mm) as the view shows it at 100 %.
QImage renderScene(QGraphicsScene &scene, const QRectF &mm)
{
    QImage image((mm.size() * PixelsPerMm).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(image.rect()), mm);
    return image;
}

struct TDesignerFixture
{
    explicit TDesignerFixture(const QByteArray &text)
    {
        report.LoadTemplate(text);
        designer = std::make_unique<TReportDesignerForm>(report, TFileAsker{});
    }
    // The rectangle of an object on the designer's page (mm).
    QRectF onPage(TObjectRef ref) const
    {
        const TReportObject &object = report.reportTemplate().bands[ref.band].objects[ref.object];
        return object.rect.translated(designer->scene().bandOrigin(ref.band));
    }

    TReport report;
    std::unique_ptr<TReportDesignerForm> designer;
};

} // namespace

class TestReportDesigner : public QObject
{
    Q_OBJECT

private slots:
    void boldTextIsBoldAtEverySize_data();
    void boldTextIsBoldAtEverySize();
    void spacedTextIsSpacedAsPrinted_data();
    void spacedTextIsSpacedAsPrinted();
    void expressionIsShownUnspaced();
    void objectTallerThanItsBandRunsOnBelowTheOthers();
    void undoKeyInTheContentLine();
};

void TestReportDesigner::boldTextIsBoldAtEverySize_data()
{
    QTest::addColumn<double>("pointSize");
    QTest::newRow("10 pt") << 10.0;
    QTest::newRow("18 pt, the bill's title") << 18.0;
    QTest::newRow("36 pt") << 36.0;
}

// The font engine's own bold of a face without a bold style is lost on large glyphs; the
// designer and the pictures of the pages draw it themselves, so both show the weight.
void TestReportDesigner::boldTextIsBoldAtEverySize()
{
    QFETCH(double, pointSize);
    const auto designerInk = [pointSize](bool bold) {
        TDesignerFixture f(oneText(pointSize, bold));
        return ink(renderScene(f.designer->scene(), f.onPage({0, 0}).adjusted(1, 1, -1, -1)));
    };
    const auto pageInk = [pointSize](bool bold) {
        TReport report;
        report.LoadTemplate(oneText(pointSize, bold));
        const TPreparedReport prepared = TReportEngine(report.reportTemplate(), {}).prepare();
        return ink(RenderReportPage(prepared.pages.value(0), 150));
    };
    const double designerRatio = double(designerInk(true)) / designerInk(false);
    const double pageRatio = double(pageInk(true)) / pageInk(false);
    QVERIFY2(designerRatio > 1.3, qPrintable(QString::number(designerRatio)));
    QVERIFY2(pageRatio > 1.3, qPrintable(QString::number(pageRatio)));
}

void TestReportDesigner::spacedTextIsSpacedAsPrinted_data()
{
    QTest::addColumn<double>("spacing");
    QTest::newRow("unspaced") << 0.0;
    QTest::newRow("the bill's title, 1.5875 mm apart") << 1.5875;
    QTest::newRow("wide apart") << 6.0;
}

// The designer shows the letters of a text as far apart as the printout sets them (the bill's
// title "商 品 采 购 单"), so what is placed in the designer is where it prints.
void TestReportDesigner::spacedTextIsSpacedAsPrinted()
{
    QFETCH(double, spacing);
    TDesignerFixture f(oneText(18, true, spacing));
    const QRectF memo = f.onPage({0, 0});
    const auto [designerLeft, designerRight] = inkedColumns(
        renderScene(f.designer->scene(), memo.adjusted(0.3, 0.3, -0.3, -0.3)), PixelsPerMm);

    constexpr int Dpi = 150;
    const TPreparedReport prepared = TReportEngine(f.report.reportTemplate(), {}).prepare();
    const auto [pageLeft, pageRight] =
        inkedColumns(RenderReportPage(prepared.pages.value(0), Dpi), Dpi / 25.4);

    // both in mm from the object's left edge; a pixel of the designer is a quarter mm
    const double left = designerLeft + 0.3;
    const double right = designerRight + 0.3;
    const double printedLeft = pageLeft - 5;
    const double printedRight = pageRight - 5;
    const QString seen = u"designer %1–%2 mm, printed %3–%4 mm"_s.arg(left)
                             .arg(right)
                             .arg(printedLeft)
                             .arg(printedRight);
    QVERIFY2(qAbs(left - printedLeft) < 0.6 && qAbs(right - printedRight) < 0.6, qPrintable(seen));
    QVERIFY2(right - left > 4 * spacing, qPrintable(seen));
}

// An expression is shown as written, unspaced: the spacing of its characters is for the value
// it prints (the digit cells of a bill), and spread over its source it would run far out of
// the object.
void TestReportDesigner::expressionIsShownUnspaced()
{
    TDesignerFixture f(oneText(11, false, 4.2333, u"[Round(<商品.\"金额\">*100)]"_s));
    const QRectF memo = f.onPage({0, 0});
    const auto [left, right] = inkedColumns(
        renderScene(f.designer->scene(), memo.adjusted(-20, 0.3, 20, -0.3)), PixelsPerMm);
    QVERIFY(left > 20 && right < memo.width() + 20);
}

// The printout lets an object taller than its band run on over what follows; the designer
// shows that part too, faded and beneath the objects of the bands below, which keep the mouse.
void TestReportDesigner::objectTallerThanItsBandRunsOnBelowTheOthers()
{
    TDesignerFixture f(runOnText());
    const TReportTemplate &model = f.report.reportTemplate();
    const TPreparedReport prepared = TReportEngine(model, {}).prepare();
    double printedBottom = 0;
    for (const TDrawItem &item : prepared.pages.value(0).items) {
        if (item.object == u"Stub")
            printedBottom = qMax(printedBottom, item.rect.bottom());
    }
    QVERIFY(printedBottom > model.bands[0].height + 10); // not cut at the band's edge

    TDesignerScene &scene = f.designer->scene();
    const QRectF stub = f.onPage({0, 0});
    const double bandBottom = scene.bandOrigin(0).y() + model.bands[0].height;
    const QRectF inBand(stub.left(), stub.top(), stub.width(), bandBottom - stub.top());
    const QRectF runOn(stub.left(), bandBottom, stub.width(), stub.bottom() - bandBottom);
    QVERIFY(darkest(renderScene(scene, inBand.adjusted(0.3, 0.3, -0.3, 0))) < 60);
    const QRectF heading = f.onPage({1, 0});
    const QRectF aboveHeading(runOn.left() + 0.3, runOn.top() + 0.5, runOn.width() - 0.6,
                              heading.top() - runOn.top() - 1);
    const int faded = darkest(renderScene(scene, aboveHeading));
    QVERIFY2(faded > 90 && faded < 240, qPrintable(QString::number(faded))); // drawn, faded

    // where the stub runs over the heading of the band below, a click takes the heading
    const QPointF overlap(stub.center().x(), heading.center().y());
    QVERIFY(runOn.contains(overlap) && heading.contains(overlap));
    f.designer->show();
    QGraphicsView *view = f.designer->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(overlap));
    QCOMPARE(scene.selectedObjects(), (QList<TObjectRef>{{1, 0}}));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->mapFromScene(inBand.center()));
    QCOMPARE(scene.selectedObjects(), (QList<TObjectRef>{{0, 0}}));

    // a band made tall enough holds the whole object, drawn in full
    f.designer->document().setBandHeight(0, 40);
    scene.selectObjects({});
    const QRectF whole = f.onPage({0, 0});
    QVERIFY(darkest(renderScene(scene, whole.adjusted(0.3, 12, -0.3, -0.5))) < 60);
}

// Ctrl+Z in the content line takes back what is typed there and not applied yet; with
// nothing of that left it is the designer's undo. Ctrl+Shift+Z alike.
void TestReportDesigner::undoKeyInTheContentLine()
{
    TDesignerFixture f(oneText(10, false));
    TReportDocument &document = f.designer->document();
    const TObjectRef memo{0, 0};
    const auto rect = [&document] { return document.model().bands[0].objects[0].rect; };
    const auto key = [](QWidget *line, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(line, Qt::Key_Z, modifiers);
    };
    f.designer->show();
    f.designer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.designer.get()));
    f.designer->scene().selectObjects({memo});
    document.moveObjects({memo}, QPointF(2, 0)); // the designer's step to take back
    auto *line = f.designer->findChild<QLineEdit *>(u"edtText"_s);
    line->setFocus();
    line->end(false);

    QTest::keyClicks(line, u"X"_s);
    key(line, Qt::ControlModifier); // the typing
    QCOMPARE(line->text(), u"商品采购单"_s);
    QCOMPARE(rect().left(), 7.0);
    key(line, Qt::ControlModifier); // nothing typed is left: the move
    QCOMPARE(rect().left(), 5.0);
    key(line, Qt::ControlModifier | Qt::ShiftModifier); // and the move again
    QCOMPARE(rect().left(), 7.0);

    QTest::keyClicks(line, u"Y"_s);
    QTest::keyClick(line, Qt::Key_Return); // applies the text
    QCOMPARE(document.model().bands[0].objects[0].text, u"商品采购单Y"_s);
    key(line, Qt::ControlModifier); // applied: the designer takes it back
    QCOMPARE(document.model().bands[0].objects[0].text, u"商品采购单"_s);
    QCOMPARE(line->text(), u"商品采购单"_s);
    QCOMPARE(rect().left(), 7.0);
}

QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
