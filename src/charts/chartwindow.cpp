/*
 * Asks the service for the grouped amounts of a list's range and draws them with Qt Charts as
 * bars, with dashed lines for the period before. ShowFor stores the ask, refills the grouping box
 * and calls Refresh. Refresh sends "getchart" tagged with a counter, and only the reply that
 * matches the latest counter reaches replied. replied either draws the figures through ShowFigures
 * or writes the failure in the note label. ShowFigures builds a new chart each time and deletes
 * the one shown before; printing, PDF and PNG saving all render the chart view's viewport, and the
 * two page forms put the note text under the chart.
 */
#include "charts/chartwindow.h"

#include "platform/modal.h"
#include "service/regcheck.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// bars of one colour per series, the lines of the period before in a darker tone of theirs
const QColor BarColours[] = {QColor(0x4E, 0x79, 0xA7), QColor(0xE1, 0x57, 0x59)};
// Both colour arrays are indexed by the series' position modulo their size, so a third series
// takes the first colour again.
const QColor LineColours[] = {QColor(0xF2, 0x8E, 0x2B), QColor(0x59, 0xA1, 0x4F)};

// More categories than this turn their labels upright so that they do not run together.
constexpr int FlatLabels = 12;

QFont titleFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    return font;
}

// The value axis from zero (or the lowest value below it) to a little above the highest.
QValueAxis *valueAxis(const TChartFigures &figures, const QFont &font)
{
    // Both ends start at zero, so the axis always includes zero: values 20 and 80 give 0 to 84
    // before nice numbers, and values -10 and 50 give -10 to 52.5.
    double low = 0, high = 0;
    for (const auto *group : {&figures.bars, &figures.lines})
        for (const TChartSeries &series : *group)
            for (const double value : series.values) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
    if (high <= low)
        high = low + 1; // nothing to show: an axis still
    auto *axis = new QValueAxis;
    // Only the top end gets the 5% headroom; applyNiceNumbers then widens both ends to round tick
    // values.
    axis->setRange(low, high * 1.05);
    axis->applyNiceNumbers();
    // The label precision follows the unscaled highest value: 100 or more shows whole numbers,
    // anything less shows two decimals.
    axis->setLabelFormat(high >= 100 ? u"%.0f"_s : u"%.2f"_s);
    axis->setLabelsFont(font);
    return axis;
}

} // namespace

// The grouping box stays empty until ShowFor fills it, and Refresh asks nothing until an ask with
// a source has been given.
TChartWindow::TChartWindow(TRegCheck *operations, TFileAsker askFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_operations(operations), m_askFile(std::move(askFile))
{
    setObjectName(u"chartWindow"_s);
    setAttribute(Qt::WA_DeleteOnClose, false); // the list keeps its window for the next time
    resize(900, 560);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(u"chartToolBar"_s);
    m_toolBar->addWidget(new QLabel(u"统计 "_s, m_toolBar));
    m_grouping = new QComboBox(m_toolBar);
    m_grouping->setObjectName(u"cbGrouping"_s);
    m_toolBar->addWidget(m_grouping);
    // activated is emitted only when a person picks an item, not when ShowFor refills the box or
    // sets its index, so refilling sends no extra request.
    connect(m_grouping, &QComboBox::activated, this, &TChartWindow::Refresh);
    // Each toolbar action gets an object name and is connected to any member slot of the window.
    const auto addAction = [this](const QString &name, const QString &text, auto slot) {
        QAction *action = m_toolBar->addAction(text);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_toolBar->addSeparator();
    addAction(u"RefreshAction"_s, u"刷新(&R)"_s, &TChartWindow::Refresh);
    addAction(u"PrintAction"_s, u"打印(&P)"_s, &TChartWindow::PrintChart);
    addAction(u"SaveAction"_s, u"保存(&S)"_s, &TChartWindow::SaveChart);
    // Closing only hides the window, because it is not deleted on close, so the next ShowFor finds
    // the same widgets.
    addAction(u"CloseAction"_s, u"关闭(&X)"_s, &QWidget::close);

    // An empty chart until the first drawing; the view owns it, and ShowFigures later swaps it out
    // and deletes it.
    m_chart = new QChart;
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(u"chartView"_s);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_note = new QLabel(this);
    m_note->setObjectName(u"lblNote"_s);
    m_note->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_note);
}

TChartWindow::~TChartWindow() = default;

TChartGrouping TChartWindow::grouping() const
{
    // The box's item data holds the grouping's integer value; an empty box gives an invalid value,
    // and toInt turns that into 0, the first enumerator.
    return TChartGrouping(m_grouping->currentData().toInt());
}

void TChartWindow::ShowFor(const TChartAsk &ask)
{
    // The current choice is read before clear, because clearing loses it; an empty box gives an
    // invalid QVariant, which no item's data matches.
    const QVariant chosen = m_grouping->count() > 0 ? m_grouping->currentData() : QVariant();
    m_ask = ask;
    setWindowTitle(u"图表 - %1"_s.arg(ask.subject()));
    m_grouping->clear();
    for (const TChartGrouping grouping : ChartGroupings(ask))
        m_grouping->addItem(GroupingCaption(grouping, ask), int(grouping));
    // A choice of Goods is kept when the new source offers Goods; otherwise the box stays on its
    // first item, the one the range starts with.
    if (const int at = m_grouping->findData(chosen); at >= 0)
        m_grouping->setCurrentIndex(at);
    // A request is sent every time, even for an ask equal to the last one.
    Refresh();
}

void TChartWindow::Refresh()
{
    // Without a service or a source the chart and the note are left as they are.
    if (!m_operations || m_ask.source.isEmpty())
        return;
    m_asking = true;
    // Each request takes the next number; the reply handler holds its own number and compares it
    // with the latest.
    const quint64 asked = ++m_asked;
    showNote(u"正在统计....."_s, false);
    m_operations->getchart(
        m_ask.source, m_ask.kind, m_ask.from, m_ask.to, m_ask.condition, m_ask.filter,
        GroupingKey(grouping()),
        TReplyHandler(
            this, [this, asked](const QString &, const QString &, const QString &text, int code) {
                if (asked == m_asked) // a later choice asked again: its reply is the one shown
                    replied(text, code);
            }));
}

void TChartWindow::replied(const QString &text, int code)
{
    m_asking = false;
    // Text that is not JSON, or not a JSON object, gives an empty object: its status reads -1 and
    // its msg is empty, so the "cannot read" note is shown.
    const QJsonObject reply = QJsonDocument::fromJson(text.toUtf8()).object();
    std::optional<TChartFigures> figures;
    // Figures are read only for HTTP 200 with a status of zero or more; a missing status counts as
    // -1.
    if (code == 200 && reply.value(u"status"_s).toInt(-1) >= 0)
        figures = ReadChartFigures(m_ask, grouping(), reply);
    if (figures) {
        ShowFigures(*figures);
    } else if (code != 200) {
        // Only 404 gets its own message; every other non-200 code shows the connection failure.
        showNote(code == 404 ? u"无法找到指定的服务！"_s : u"无法连接服务器！"_s, true);
    } else {
        const QString message = reply.value(u"msg"_s).toString();
        showNote(message.isEmpty() ? u"服务器的回复无法读取。"_s : message, true);
    }
    // Emitted for every reply that gets past the counter check, whether it was drawn or not.
    emit chartShown();
}

void TChartWindow::showNote(const QString &text, bool failure)
{
    m_note->setText(text);
    // An empty style sheet clears the red of an earlier failure.
    m_note->setStyleSheet(failure ? u"color: #C00000;"_s : QString());
}

void TChartWindow::ShowFigures(const TChartFigures &figures)
{
    auto *chart = new QChart;
    chart->setTitle(figures.title);
    chart->setTitleFont(titleFont(font()));
    chart->legend()->setFont(font());
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);

    auto *categories = new QBarCategoryAxis;
    categories->append(figures.categories);
    categories->setLabelsFont(font());
    // A month by day (31 categories) turns its labels upright; across charts never do, since their
    // names sit on the left.
    if (!figures.across && figures.categories.size() > FlatLabels)
        categories->setLabelsAngle(-90);
    QValueAxis *values = valueAxis(figures, font());

    QAbstractBarSeries *bars = figures.across
                                   ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                   : new QBarSeries;
    for (int i = 0; i < figures.bars.size(); ++i) {
        auto *set = new QBarSet(figures.bars[i].name);
        set->append(figures.bars[i].values);
        set->setColor(BarColours[i % std::size(BarColours)]);
        bars->append(set);
    }
    if (figures.across) {
        // one amount a row: its figure at the bar's end
        bars->setLabelsVisible(true);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
        bars->setLabelsFormat(u"@value"_s);
        chart->legend()->hide();
    }
    chart->addSeries(bars);
    // a top list lays its categories across: its names on the left, its amounts below
    QAbstractAxis *below = values;
    QAbstractAxis *left = categories;
    if (!figures.across)
        std::swap(below, left);
    chart->addAxis(below, Qt::AlignBottom);
    chart->addAxis(left, Qt::AlignLeft);
    // The series is attached only after it and both axes have been added to the chart, which Qt
    // Charts requires before attachAxis.
    bars->attachAxis(categories);
    bars->attachAxis(values);

    // the period before: a line over the same categories
    for (int i = 0; i < figures.lines.size(); ++i) {
        auto *line = new QLineSeries;
        line->setName(figures.lines[i].name);
        QPen pen(LineColours[i % std::size(LineColours)]);
        pen.setWidthF(2);
        pen.setStyle(Qt::DashLine);
        line->setPen(pen);
        // x values 0, 1, 2… fall on the category axis's indexes, so each point stands over the bar
        // of the same category.
        for (int at = 0; at < figures.lines[i].values.size(); ++at)
            line->append(at, figures.lines[i].values[at]);
        chart->addSeries(line);
        line->attachAxis(categories);
        line->attachAxis(values);
    }

    m_view->setChart(chart);
    delete m_chart; // the view no longer owns the chart it showed before
    m_chart = chart;
    QString note = figures.note;
    // A series with no values counts as empty, and so does a chart with no series at all.
    const auto empty = [](const TChartSeries &series) {
        return std::all_of(series.values.cbegin(), series.values.cend(),
                           [](double value) { return value == 0; });
    };
    if (std::all_of(figures.bars.cbegin(), figures.bars.cend(), empty) &&
        std::all_of(figures.lines.cbegin(), figures.lines.cend(), empty))
        note = u"所选范围内没有数据。"_s + note;
    showNote(note, false);
}

void TChartWindow::paintChart(QPainter &painter, const QRectF &target) const
{
    // The target gets what the view shows on screen, scaled with its aspect ratio kept, so its
    // proportions follow the window's size.
    m_view->render(&painter, target, m_view->viewport()->rect(), Qt::KeepAspectRatio);
}

bool TChartWindow::paintPage(QPagedPaintDevice &device) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRectF page = painter.viewport();
    const QFontMetricsF metrics(font(), &device);
    // Three lines of the window's font, measured in the device's units, are kept free at the foot
    // of the page for the note.
    const double noteHeight = metrics.height() * 3;
    paintChart(painter, QRectF(page.left(), page.top(), page.width(), page.height() - noteHeight));
    // The font is rebuilt for the device so that its size matches the device's resolution, not the
    // screen's.
    painter.setFont(QFont(font(), &device));
    painter.drawText(QRectF(page.left(), page.bottom() - noteHeight, page.width(), noteHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_note->text());
    return painter.end();
}

void TChartWindow::PrintChart()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    QPrintPreviewDialog dialog(&printer, this);
    dialog.setObjectName(u"chartPrintPreview"_s);
    dialog.setWindowTitle(windowTitle());
    // The preview asks for the page again whenever it repaints; a failed paint only leaves the
    // page blank.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *target) { paintPage(*target); });
    RunModal(dialog);
}

void TChartWindow::SaveChart()
{
    if (!m_askFile)
        return;
    // The asker gets a suggested name such as 销售图表.png; the file written is whatever fileName
    // holds once the asker returns true.
    QString fileName = u"%1图表.png"_s.arg(m_ask.subject());
    if (!m_askFile(TDialogMode::Save, u"CHART"_s, fileName, this, u"保存图表"_s))
        return;
    QString error;
    // SaveTo always sets a reason when it fails, so the note turns red only on failure.
    showNote(SaveTo(fileName, &error) ? u"图表已保存到 %1"_s.arg(fileName)
                                      : u"图表没有保存：%1"_s.arg(error),
             !error.isEmpty());
}

bool TChartWindow::SaveTo(const QString &fileName, QString *error) const
{
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // The suffix check ignores case, so "a.PDF" becomes a PDF page. Any other name goes to QImage,
    // which picks the format from the suffix and fails on a suffix it does not know.
    if (QFileInfo(fileName).suffix().compare(u"pdf"_s, Qt::CaseInsensitive) == 0) {
        QPdfWriter writer(fileName);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setResolution(300);
        writer.setTitle(windowTitle());
        // paintPage is false when the painter cannot begin on the writer or cannot finish.
        return paintPage(writer) || fail(u"无法写入文件 %1"_s.arg(fileName));
    }
    // twice the window's size, for a picture that stays sharp in a document
    const QSize size = m_view->viewport()->size() * 2;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so it is filled white to give the chart its
    // background.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintChart(painter, QRectF(QPointF(0, 0), size));
    }
    return image.save(fileName) || fail(u"无法写入文件 %1"_s.arg(fileName));
}
