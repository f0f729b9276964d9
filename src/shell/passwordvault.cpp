#include "shell/passwordvault.h"

#include <QPointer>
#include <qt6keychain/keychain.h>

TKeychainVault::TKeychainVault(QObject *parent) : TPasswordVault(parent) {}

void TKeychainVault::read(const QString &account, TReadDone done)
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName(), this);
    job->setInsecureFallback(false);
    job->setKey(account);
    connect(job, &QKeychain::Job::finished, this,
            [done = std::move(done)](QKeychain::Job *finished) {
                auto *reader = static_cast<QKeychain::ReadPasswordJob *>(finished);
                done(reader->error() == QKeychain::NoError ? reader->textData() : QString());
            });
    job->start();
}

void TKeychainVault::write(const QString &account, const QString &password)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName(), this);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->setTextData(password);
    job->start();
}

void TKeychainVault::remove(const QString &account)
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName(), this);
    job->setInsecureFallback(false);
    job->setKey(account);
    job->start();
}
