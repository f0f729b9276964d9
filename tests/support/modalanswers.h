#pragma once

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QQueue>
#include <QStringList>
#include <functional>

// What a person would have seen of one message box.
struct ShownBox
{
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *owner = nullptr;
};

// Answers every modal box and dialog in place of a person while it lives (the innermost of
// several), so that no test ever blocks. Message boxes are recorded and get the queued answers in
// turn (without one: No where there is a No button, otherwise OK). Other dialogs are shown and
// handed to the queued drivers; a dialog still open when its driver returns gets up to a few
// seconds to end by itself and is then rejected (a dialog without a driver is rejected at once).
class ModalAnswers
{
public:
    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers &) = delete;
    ModalAnswers &operator=(const ModalAnswers &) = delete;

    void answerNext(QMessageBox::StandardButton button) { m_answers.enqueue(button); }
    void driveNext(std::function<void(QDialog &)> driver) { m_drivers.enqueue(std::move(driver)); }

    const QList<ShownBox> &boxes() const { return m_boxes; }
    QStringList texts() const;
    int dialogsRun() const { return m_dialogsRun; }
    void clear();

    static constexpr int DialogTimeoutMs = 5000;

private:
    int answer(QDialog &dialog);

    std::function<int(QDialog &)> m_previous;
    QQueue<QMessageBox::StandardButton> m_answers;
    QQueue<std::function<void(QDialog &)>> m_drivers;
    QList<ShownBox> m_boxes;
    int m_dialogsRun = 0;
};

// Types text into the widget key by key, as a person would; characters beyond ASCII arrive
// as the input method hands them over, one committed character per key event.
void TypeText(QWidget *widget, const QString &text);
