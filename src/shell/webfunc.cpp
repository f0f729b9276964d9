/*
 * TDownloadFile streams one GET reply into a target file, reports once through its completion and
 * then deletes itself. TWebFunc reads the checkupdate reply, may ask the person first, and starts
 * a download whose completion calls replace. replace compares the file's SHA-256 with the expected
 * hex digest. If they match, it renames the running program to its previous name, moves the
 * download into place and adds owner execute permission. updateFinished is emitted on every path
 * after StartUpdate. Only one download runs at a time: m_download is a QPointer that turns null
 * once the downloader deletes itself.
 */
#include "shell/webfunc.h"

#include "common/version.h"
#include "service/baseresp.h"
#include "service/messagesink.h"
#include "shell/pubfunc.h"
#include "shell/selfupdate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

QByteArray FileSha256(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    // Lowercase hex, to match the lowered expected digest. The empty result on failure never
    // equals a 64-character digest.
    return hash.result().toHex();
}

} // namespace

TDownloadFile::TDownloadFile(QNetworkAccessManager &network, const QString &address,
                             const QString &target, TCompletion completion, QObject *parent)
    : QObject(parent), m_address(address), m_target(target), m_completion(std::move(completion)),
      m_file(std::make_unique<QFile>(target))
{
    const QUrl url(address);
    // Failure is reported through a queued call, so the completion runs only after the constructor
    // has returned to its caller.
    if (!url.isValid() || url.scheme().isEmpty() ||
        !m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QMetaObject::invokeMethod(
            this, [this] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("BrenvikQuelmor-Updater/" QUELMOR_VERSION));
    m_reply = network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // Each chunk is written as it arrives; a failed write marks the download failed, and abort
        // leads to finished reporting false.
        if (m_file->write(m_reply->readAll()) < 0) {
            m_failed = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        if (m_reply->error() == QNetworkReply::NoError && !m_failed) {
            // Bytes still buffered after the last readyRead.
            const QByteArray rest = m_reply->readAll();
            m_failed = m_file->write(rest) != rest.size();
        }
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A status of 0 (no HTTP status attribute) is accepted alongside 200.
        finish(m_reply->error() == QNetworkReply::NoError && !m_failed &&
               (status == 0 || status == 200));
    });
}

TDownloadFile::~TDownloadFile()
{
    if (m_reply)
        m_reply->deleteLater();
}

void TDownloadFile::finish(bool success)
{
    // Closed before the completion, so the hash reads the complete file.
    m_file->close();
    if (m_reply)
        m_reply->deleteLater();
    if (m_completion)
        m_completion(m_address, m_target, success);
    // Deleted after the completion has run, which clears the owner's QPointer.
    deleteLater();
}

TWebFunc::TWebFunc(const QString &programFile, QObject *parent)
    : QObject(parent), m_programFile(programFile),
      m_network(std::make_unique<QNetworkAccessManager>())
{
}

TWebFunc::~TWebFunc() = default;

void TWebFunc::CheckUpdateReplied(const QString &text, int code, TMessageSink &sink)
{
    TBaseResp resp;
    // Only a reply with data and status 1 leads to an update.
    if (!AcceptReply(resp, code, text, sink) || !resp.hasData() || resp.status != 1)
        return;
    const QJsonObject data = resp.data.toObject();
    const QString url = JsonText(data.value(QStringLiteral("url")));
    const QString sha256 = JsonText(data.value(QStringLiteral("sha256")));
    const QJsonValue confirm = data.value(QStringLiteral("confirm"));
    // confirm may be a JSON boolean or the text "true"; anything else means no question.
    const bool ask =
        confirm.isBool() ? confirm.toBool() : JsonText(confirm) == QStringLiteral("true");
    if (ask) {
        const QString question = QStringLiteral("升级新的版本：\r\n版本号：%1\r\n更新内容：\r\n%2")
                                     .arg(JsonText(data.value(QStringLiteral("ver"))),
                                          JsonText(data.value(QStringLiteral("changelog"))));
        if (!AskQuestion(question, QStringLiteral("升级通知")))
            return;
    }
    StartUpdate(url, sha256);
    if (ask)
        ShowToast(QStringLiteral("正在升级中，请稍候....."));
}

void TWebFunc::StartUpdate(const QString &address, const QString &sha256)
{
    // Trimmed and lowercased here, to compare with FileSha256's hex text.
    m_expectedSha256 = sha256.trimmed().toLower().toLatin1();
    // never from a reply that does not say what the file must hash to
    if (m_expectedSha256.size() != 64 || m_download) {
        emit updateFinished(false);
        return;
    }
    const QString target = UpdateTargetName(m_programFile, QDateTime::currentDateTime());
    // Parented to this object, so it cannot outlive the completion's captured pointer.
    m_download = new TDownloadFile(
        *m_network, address, target,
        [this](const QString &, const QString &file, bool success) { replace(file, success); },
        this);
}

void TWebFunc::replace(const QString &target, bool success)
{
    // An empty hash from an unreadable file fails this comparison too.
    if (!success || FileSha256(target) != m_expectedSha256) {
        // a failed or foreign download replaces nothing; what arrived is not kept
        QFile::remove(target);
        emit updateFinished(false);
        return;
    }
    const QString previous = PreviousProgramName(m_programFile);
    // Taken before the renames, so the new file gets the old permissions plus owner execute.
    const QFile::Permissions permissions = QFileInfo(m_programFile).permissions();
    // QFile::rename does not overwrite, so an old previous copy must go first.
    if (QFileInfo::exists(previous))
        QFile::remove(previous);
    // The second rename runs only if the first succeeded.
    bool replaced = QFile::rename(m_programFile, previous) && QFile::rename(target, m_programFile);
    if (replaced)
        replaced =
            QFile::setPermissions(m_programFile, permissions | QFile::ExeOwner | QFile::ExeUser);
    emit updateFinished(replaced);
}

// The global-scope call reaches the free function of the same name instead of this member.
void TWebFunc::DeletePreviousProgram() const
{
    ::DeletePreviousProgram(m_programFile);
}
