#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

// Where a remembered login password is kept: the system keyring, never cfg.ini. Without a
// keyring nothing is remembered, and the reading says so.
class TPasswordVault : public QObject
{
    Q_OBJECT

public:
    // The remembered password (empty when there is none), and whether the keyring answered
    // at all; when it did not, reason says why.
    struct TReading
    {
        QString password;
        bool available = true;
        QString reason;
    };
    using TReadDone = std::function<void(const TReading &reading)>;

    using QObject::QObject;

    // done is called later, on the window thread, unless this vault has gone.
    virtual void read(const QString &account, TReadDone done) = 0;
    virtual void write(const QString &account, const QString &password) = 0;
    virtual void remove(const QString &account) = 0;

    // The account of a unit's user.
    static QString account(const QString &unitId, const QString &userName)
    {
        return unitId + QLatin1Char('/') + userName;
    }
};

// The system keyring through QtKeychain, under the service name of the program.
class TKeychainVault : public TPasswordVault
{
    Q_OBJECT

public:
    explicit TKeychainVault(QObject *parent = nullptr);

    void read(const QString &account, TReadDone done) override;
    void write(const QString &account, const QString &password) override;
    void remove(const QString &account) override;

    static QString serviceName() { return QStringLiteral("BrenvikQuelmor"); }
};

// Passwords kept in memory for this run only: for runs that must leave the person's keyring
// alone (the screenshots).
class TRunVault : public TPasswordVault
{
    Q_OBJECT

public:
    using TPasswordVault::TPasswordVault;

    void read(const QString &account, TReadDone done) override;
    void write(const QString &account, const QString &password) override;
    void remove(const QString &account) override;

private:
    QHash<QString, QString> m_passwords;
};
