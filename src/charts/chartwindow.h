#pragma once

#include "charts/chartfigures.h"
#include "printing/fileasker.h"

#include <QWidget>

class QAction;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPagedPaintDevice;
class QPainter;
class QToolBar;
class TRegCheck;

// "图表": a list's range and condition as a chart in a window of its own, owned by the list.
// The grouping box asks the service again ("getchart"); the chart is drawn in the window's
// font, printed through the print preview and saved as a PNG picture or a PDF file. A
// refusal or a failed request is shown in the window's note line, over the last chart.
class TChartWindow : public QWidget
{
    Q_OBJECT

public:
    TChartWindow(TRegCheck *operations, TFileAsker askFile, QWidget *parent = nullptr);
    ~TChartWindow() override;

    // Shows the chart of the list's range and condition, keeping the grouping chosen when
    // the source offers it.
    void ShowFor(const TChartAsk &ask);
    // Asks the service again for the current grouping.
    void Refresh();
    // Draws these figures (what a reply gives).
    void ShowFigures(const TChartFigures &figures);
    // "打印(&P)": the chart on a landscape page in the print preview.
    void PrintChart();
    // "保存(&S)": asks for a file and writes the chart there.
    void SaveChart();
    // A picture (.png, .jpg) or, by its suffix, a PDF page; false with the reason in *error.
    bool SaveTo(const QString &fileName, QString *error = nullptr) const;

    const TChartAsk &ask() const { return m_ask; }
    TChartGrouping grouping() const;
    QComboBox *groupingBox() const { return m_grouping; }
    QChart *chart() const { return m_chart; }
    QChartView *chartView() const { return m_view; }
    QLabel *noteLabel() const { return m_note; }
    // True while a request is under way.
    bool isAsking() const { return m_asking; }

signals:
    // The figures of a reply were drawn, or the request failed (the note tells).
    void chartShown();

private:
    void replied(const QString &text, int code);
    void showNote(const QString &text, bool failure);
    // The chart over the page's printable area (its note under it).
    bool paintPage(QPagedPaintDevice &device) const;
    void paintChart(QPainter &painter, const QRectF &target) const;

    TRegCheck *m_operations = nullptr;
    TFileAsker m_askFile;
    TChartAsk m_ask;
    QToolBar *m_toolBar = nullptr;
    QComboBox *m_grouping = nullptr;
    QChartView *m_view = nullptr;
    QChart *m_chart = nullptr;
    QLabel *m_note = nullptr;
    bool m_asking = false;
    quint64 m_asked = 0; // the request the window waits for; a late reply of another is dropped
};
