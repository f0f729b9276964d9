/*
 * Installs Qt's Chinese translation at most once per application. The translator carries a fixed
 * object name, so a later call finds it as a direct child and returns true. Folders are tried in
 * order and the first that loads and installs wins; when none does, the translator is deleted.
 */
#include "app/qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const QString TranslatorName = QStringLiteral("qtTranslations");

} // namespace

QStringList TQtTranslations::DefaultFolders()
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

bool TQtTranslations::Install(const QStringList &folders)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (app->findChild<QTranslator *>(TranslatorName, Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new QTranslator(app);
    translator->setObjectName(TranslatorName);
    for (const QString &folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
    }
    delete translator;
    return false;
}
