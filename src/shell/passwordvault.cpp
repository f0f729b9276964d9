/*
 * Implements two password vaults, one on the system keyring through QtKeychain jobs and one in a
 * hash for this run. Keychain jobs are parented to the vault and finish asynchronously. A read
 * turns the job's error into a TReading. The run vault queues its read through the event loop, so
 * both vaults call done later rather than inside read().
 */
#include "shell/passwordvault.h"

#include <qt6keychain/keychain.h>

TKeychainVault::TKeychainVault(QObject *parent) : TPasswordVault(parent) {}

void TKeychainVault::read(const QString &account, TReadDone done)
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName(), this);
    // With the insecure fallback off, nothing is written outside the keyring when the keyring is
    // missing.
    job->setInsecureFallback(false);
    job->setKey(account);
    connect(job, &QKeychain::Job::finished, this,
            [done = std::move(done)](QKeychain::Job *finished) {
                auto *reader = static_cast<QKeychain::ReadPasswordJob *>(finished);
                TReading reading;
                // NoError and EntryNotFound both leave available true, so a missing entry reads as
                // an empty password.
                switch (reader->error()) {
                case QKeychain::NoError:
                    reading.password = reader->textData();
                    break;
                case QKeychain::EntryNotFound:
                    break; // a keyring without this entry
                default:
                    reading.available = false;
                    reading.reason = reader->errorString();
                    break;
                }
                done(reading);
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

void TRunVault::read(const QString &account, TReadDone done)
{
    QMetaObject::invokeMethod(
        this,
        [this, account, done] {
            // An unknown account gives an empty QString from value(), so the reading is an empty
            // password with available true.
            done({m_passwords.value(account), true, {}});
        },
        Qt::QueuedConnection);
}

void TRunVault::write(const QString &account, const QString &password)
{
    m_passwords.insert(account, password);
}

void TRunVault::remove(const QString &account)
{
    m_passwords.remove(account);
}
