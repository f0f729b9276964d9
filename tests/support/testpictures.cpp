/*
 * Chooses the picture folder once, at construction: the folder the environment variable names
 * (created if missing), or a temporary folder owned by the object. Names passed to filePath and
 * save are resolved inside that folder.
 */
#include "support/testpictures.h"

#include "platform/pictures.h"

#include <QDir>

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
    return SaveWidgetPicture(widget, QDir(m_folder), name);
}
