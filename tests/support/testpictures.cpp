#include "support/testpictures.h"

#include <QDir>
#include <QTest>
#include <QWidget>

TTestPictures::TTestPictures()
{
    m_folder = qEnvironmentVariable("QUELMOR_TEST_PICTURES");
    if (m_folder.isEmpty()) {
        m_temporary.emplace();
        m_folder = m_temporary->path();
    } else {
        QDir().mkpath(m_folder);
    }
}

QString TTestPictures::filePath(const QString &name) const
{
    return QDir(m_folder).filePath(name);
}

bool TTestPictures::save(QWidget *widget, const QString &name) const
{
    QTest::qWait(50);
    return widget->grab().save(filePath(name));
}
