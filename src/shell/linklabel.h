#pragma once

#include <QLabel>
#include <QSize>

// A label that acts like a link: clicked() on a left click, purple, bold and underlined
// while the mouse is over it, its own colour (navy unless set) and plain otherwise.
// An eliding label may be narrower than its text: it then ends the text with "…" and its
// tool tip shows the whole text.
class TLinkLabel : public QLabel
{
    Q_OBJECT

public:
    static constexpr QRgb Navy = 0x000080;
    static constexpr QRgb Purple = 0x800080;

    explicit TLinkLabel(const QString &text, QWidget *parent = nullptr);

    void setNormalColor(const QColor &color);
    QColor normalColor() const { return m_normal; }
    bool isHovered() const { return m_hovered; }
    // Shows the label as hovered or not; the picture button beside a label uses it too.
    void setHovered(bool hovered);

    void setElided(bool elided);
    bool isElided() const { return m_elided; }
    // The text as it is painted: the whole text, or its start and "…" when it does not fit.
    QString shownText() const;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void restyle();

    QColor m_normal = QColor(Navy);
    bool m_hovered = false;
    bool m_elided = false;
};
