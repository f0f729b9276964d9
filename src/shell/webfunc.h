#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class TMessageSink;

// Downloads one file to a target name, writing it as it arrives; the completion gets the
// address, the target and whether the whole file arrived.
class TDownloadFile : public QObject
{
    Q_OBJECT

public:
    using TCompletion =
        std::function<void(const QString &address, const QString &target, bool success)>;

    TDownloadFile(QNetworkAccessManager &network, const QString &address, const QString &target,
                  TCompletion completion, QObject *parent = nullptr);
    ~TDownloadFile() override;

private:
    void finish(bool success);

    QString m_address;
    QString m_target;
    TCompletion m_completion;
    std::unique_ptr<QFile> m_file;
    QPointer<QNetworkReply> m_reply;
    bool m_failed = false;
};

// The self-update: the reply of "checkupdate", the download next to the program file, the
// SHA-256 check and the replacement that keeps the previous program under the ".old" name;
// `updateFinished` tells whether the new program is in place (the main window restarts then).
class TWebFunc : public QObject
{
    Q_OBJECT

public:
    explicit TWebFunc(const QString &programFile, QObject *parent = nullptr);
    ~TWebFunc() override;

    // Handles the "checkupdate" reply: asks when the service wants it confirmed, then updates.
    void CheckUpdateReplied(const QString &text, int code, TMessageSink &sink);
    // Downloads the address next to the program and puts it in place of the program when its
    // SHA-256 (hexadecimal) matches; `updateFinished` follows either way.
    void StartUpdate(const QString &address, const QString &sha256);
    // Deletes the previous program left by an update.
    void DeletePreviousProgram() const;

    QString programFile() const { return m_programFile; }

signals:
    // The update was downloaded and checked (true and the file put in place) or not.
    void updateFinished(bool replaced);

private:
    void replace(const QString &target, bool success);

    QString m_programFile;
    QByteArray m_expectedSha256;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<TDownloadFile> m_download;
};
