#include "shell/waitdlgform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

TWaitDlgForm::TWaitDlgForm(QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_label(new QLabel(QStringLiteral("正在操作，请稍候..."), this))
{
    setObjectName(QStringLiteral("WaitDlgForm"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    m_label->setObjectName(QStringLiteral("lbWait"));
    m_label->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(m_label);
    setMinimumSize(280, 64);
}

void TWaitDlgForm::ShowWait(const QString &text, QWidget *centreOn)
{
    m_label->setText(text);
    adjustSize();
    const QRect area = centreOn ? centreOn->window()->frameGeometry()
                                : (screen() ? screen()->availableGeometry() : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    raise();
}

void TWaitDlgForm::HideWait()
{
    hide();
}

QString TWaitDlgForm::text() const
{
    return m_label->text();
}
