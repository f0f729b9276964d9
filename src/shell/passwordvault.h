#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Where a remembered login password is kept: the system keyring, never cfg.ini. Without a
// keyring nothing is remembered and reading gives an empty text.
class TPasswordVault : public QObject
{
    Q_OBJECT

public:
    using TReadDone = std::function<void(const QString &password)>;

    using QObject::QObject;

    // The password remembered for the account, or empty; done is called later, on the
    // window thread, unless this vault has gone.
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
