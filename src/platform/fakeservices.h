/*
 * Implements TOsServices from public fields that a test sets before use; each getter returns its
 * field unchanged. Calls are recorded in measurements and dialogRequests, so a test can check what
 * the code under test asked for.
 */
#pragma once

#include "platform/ospure.h"
#include "platform/osservices.h"

#include <QList>
#include <optional>

// Answers the way a test sets it up, and records what was asked.
class TFakeServices : public TOsServices
{
public:
    QString desktop = QStringLiteral("/");
    QString documents = QStringLiteral("/");
    QStringList drives;
    QString initialFolder = QStringLiteral("/");
    bool windows7 = false;
    QString parentExecutable;
    TProcessorWords processorWords{};
    std::uint32_t volumeSerial = 0;
    QStringList temporaryFolders; // none unless a test sets them
    // The field is mutable because MeasureProcessorWords is const yet counts each call.
    mutable int measurements = 0;

    // The next dialogs' answer: a chosen file, or std::nullopt for cancel.
    std::optional<QString> dialogAnswer;
    struct TDialogRequest
    {
        TDialogMode mode;
        QString kind;
        // The name as passed in, before an answer replaces it.
        QString fileName;
        QString title;
    };
    QList<TDialogRequest> dialogRequests;

    QString ShellFolder(const QString &name) const override;
    QStringList DriveList() const override { return drives; }
    QString InitialFolder() const override { return initialFolder; }
    bool IsWindows7() const override { return windows7; }
    QString ParentExecutable() const override { return parentExecutable; }
    TProcessorWords MeasureProcessorWords() const override;
    QStringList TemporaryFolders() const override { return temporaryFolders; }
    std::uint32_t VolumeSerial() const override { return volumeSerial; }
    bool OpenDialog(const QString &kind, QString &fileName, QWidget *owner,
                    const QString &title) override;
    bool SaveDialog(const QString &kind, QString &fileName, QWidget *owner,
                    const QString &title) override;

private:
    bool answer(TDialogMode mode, const QString &kind, QString &fileName, const QString &title);
};
