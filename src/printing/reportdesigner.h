#pragma once

#include "printing/fileasker.h"
#include "printing/reportdocument.h"

#include <QDialog>
#include <QGraphicsScene>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGraphicsRectItem;
class QGraphicsView;
class QLabel;
class QLineEdit;
class QListWidget;
class TObjectItem;
class TReport;
class TTextMeasure;

// The page of the designer: bands one below the other, each with its objects, in mm. It
// shows the document's template and turns what the user does with the mouse (moving
// objects, dragging a selected object's corner handles) into document edits; it never
// changes the template itself.
class TDesignerScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit TDesignerScene(TReportDocument &document, QObject *parent = nullptr);
    ~TDesignerScene() override;

    const TReportDocument &document() const { return m_document; }

    // Where a band's top-left corner is on the page.
    QPointF bandOrigin(int band) const;
    QList<TObjectRef> selectedObjects() const;
    void selectObjects(const QList<TObjectRef> &refs);
    QGraphicsRectItem *itemFor(TObjectRef ref) const;
    // What the objects' text is measured with, as the printout measures it.
    TTextMeasure &textMeasure() const { return *m_textMeasure; }

    // The strip just below a band's lower edge; dragging it changes the band's height.
    QGraphicsRectItem *bandEdgeItem(int band) const;

    // Called by the items: a resize handle of the selected object was dragged to `corner`.
    void handleDragged(int handle, QPointF scenePos);
    void handleReleased();
    // Called by the band edges: the lower edge of `band` was dragged `deltaMm` down.
    void bandEdgeDragged(int band, double deltaMm);
    void bandEdgeReleased(int band);

signals:
    void selectionOfObjectsChanged();

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    TObjectItem *objectItem(TObjectRef ref) const;
    void rebuild();
    void syncItems();
    void placeHandles();
    void placeBandEdges();

    TReportDocument &m_document;
    std::unique_ptr<TTextMeasure> m_textMeasure;
    QList<QPointF> m_bandOrigins;
    QList<QGraphicsRectItem *> m_bandItems;
    QList<TObjectItem *> m_items;
    QList<QGraphicsRectItem *> m_handles;
    QList<QGraphicsRectItem *> m_bandEdges; // kept across rebuilds: one may be the mouse grabber
    double m_bandHeight = 0;                // the band's height while its edge is dragged (mm)
    QRectF m_resizing; // the object's rectangle while a handle is dragged (band coordinates)
    bool m_rebuilding = false;
};

// The report designer: the page, the band list, the property panel with the expression
// picker, insert, align, undo/redo, page setup, open, save and save-as.
//   save     hands the report object, with the edited template, to the save handler
//            (the bill printing stores it under the key its file name names)
//   save as  writes the template to a file of the user's choice only
//   open     reads a template file into the designer; the report's file name stays, so a
//            later save still goes to the stored template
class TReportDesignerForm : public QDialog
{
    Q_OBJECT

public:
    // The datasets' names and aliases, and the functions, offered in the expression picker.
    TReportDesignerForm(TReport &report, TFileAsker askFile, QWidget *parent = nullptr,
                        QList<QPair<QString, QStringList>> datasets = {},
                        QStringList functions = {});
    ~TReportDesignerForm() override;

    void setSaveHandler(std::function<void(TReport &)> handler)
    {
        m_saveHandler = std::move(handler);
    }

    TReportDocument &document() { return *m_document; }
    TDesignerScene &scene() { return *m_scene; }
    QGraphicsView *view() const { return m_view; }
    // The selected band, where new objects go.
    int currentBand() const;

public slots:
    void btnSaveClick();
    void btnSaveAsClick();
    void btnOpenClick();
    void btnPageSetupClick();
    void btnApplyClick();
    void addObject(TObjectKind kind);
    void deleteSelected();
    void align(TAlignment alignment);

protected:
    void reject() override;
    // Ctrl+Z in the content line undoes its own typing while that is not applied yet, and
    // the designer's last step otherwise; Ctrl+Shift+Z alike.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPropertyPanel();
    void buildToolBar(class QToolBar *bar);
    QWidget *buildBandPanel();
    void refreshBandList();
    void showBandHeight();
    void fillAddBandMenu();
    void removeCurrentBand();
    void showProperties();
    void showTextErrors();
    void showMissingFonts();
    TReportObject propertiesFromPanel(const TReportObject &base) const;

    TReport &m_report;
    TFileAsker m_askFile;
    std::function<void(TReport &)> m_saveHandler;
    QList<QPair<QString, QStringList>> m_datasets;
    QStringList m_functions;
    TReportDocument *m_document = nullptr;
    TDesignerScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    QListWidget *m_bandList = nullptr;
    QList<TObjectRef> m_lastSelection;
    QDoubleSpinBox *m_bandHeight = nullptr;
    class QMenu *m_addBandMenu = nullptr;
    QLabel *m_fontWarning = nullptr;

    // property panel
    QWidget *m_panel = nullptr;
    QLineEdit *m_text = nullptr;
    QLabel *m_textErrors = nullptr;
    QComboBox *m_fieldPicker = nullptr;
    QComboBox *m_functionPicker = nullptr;
    QComboBox *m_fontFamily = nullptr;
    QDoubleSpinBox *m_fontSize = nullptr;
    QCheckBox *m_bold = nullptr;
    QList<QCheckBox *> m_frameSides;
    QDoubleSpinBox *m_frameWidth = nullptr;
    QComboBox *m_hAlign = nullptr;
    QComboBox *m_vAlign = nullptr;
    QComboBox *m_format = nullptr;
    QCheckBox *m_hideZeros = nullptr;
    QCheckBox *m_wordWrap = nullptr;
    QCheckBox *m_autoWidth = nullptr;
    QDoubleSpinBox *m_charSpacing = nullptr;
    QList<QDoubleSpinBox *> m_geometry; // left, top, width, height
};
