#pragma once

#include <QString>
#include <QTemporaryDir>
#include <optional>

class QWidget;

// Where a test keeps the pictures it takes of what it shows: a temporary folder of its own
// that goes away with it, or the folder QUELMOR_TEST_PICTURES names, to keep them for
// looking at. Nothing is written to a fixed place.
class TTestPictures
{
public:
    TTestPictures();

    QString path() const { return m_folder; }
    QString filePath(const QString &name) const;
    // A picture of `widget` as a person would see it, pending layouts and paints run first.
    bool save(QWidget *widget, const QString &name) const;

private:
    std::optional<QTemporaryDir> m_temporary;
    QString m_folder;
};
