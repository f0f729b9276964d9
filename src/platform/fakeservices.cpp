/*
 * Folder lookups for Desktop and Personal, matched without case, return the set folders with a
 * trailing separator, and any other name gives "/". Each processor measurement raises the counter.
 * Both dialogs log their request with the incoming file name, then answer from dialogAnswer.
 */
#include "platform/fakeservices.h"

QString TFakeServices::ShellFolder(const QString &name) const
{
    if (name.compare(u"Desktop", Qt::CaseInsensitive) == 0)
        return WithTrailingSeparator(desktop);
    if (name.compare(u"Personal", Qt::CaseInsensitive) == 0)
        return WithTrailingSeparator(documents);
    return QStringLiteral("/");
}

TProcessorWords TFakeServices::MeasureProcessorWords() const
{
    ++measurements;
    return processorWords;
}

bool TFakeServices::OpenDialog(const QString &kind, QString &fileName, QWidget *,
                               const QString &title)
{
    return answer(TDialogMode::Open, kind, fileName, title);
}

bool TFakeServices::SaveDialog(const QString &kind, QString &fileName, QWidget *,
                               const QString &title)
{
    return answer(TDialogMode::Save, kind, fileName, title);
}

bool TFakeServices::answer(TDialogMode mode, const QString &kind, QString &fileName,
                           const QString &title)
{
    dialogRequests.append({mode, kind, fileName, title});
    if (!dialogAnswer)
        return false;
    // The file name changes only when an answer is set; a cancel leaves the caller's name as it
    // was.
    fileName = *dialogAnswer;
    return true;
}
