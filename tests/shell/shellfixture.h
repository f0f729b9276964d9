#pragma once

#include "common/delayproc.h"
#include "service/curuserinfo.h"
#include "service/regcheck.h"
#include "service/requestrunner.h"
#include "shell/baseinfoform.h"
#include "shell/formmanager.h"
#include "shell/passwordvault.h"
#include "shell/shellobjects.h"
#include "startup/localconfig.h"
#include "store/dataintf.h"
#include "store/statusintf.h"
#include "support/modalanswers.h"
#include "sync/syncengine.h"

#include <QTemporaryDir>
#include <memory>

// A page or dialog of any class name: counts how often pages were made and opened.
class TStubPage : public TBaseInfoForm
{
    Q_OBJECT
public:
    static inline int created = 0;
    QList<QVariantList> openings;
    TStubPage() { ++created; }
    void AfterPageOpened(const QVariantList &arguments) override { openings << arguments; }
};

// A keyring in memory, to see what would have been remembered; not available: like a
// machine without a keyring service.
class TMemoryVault : public TPasswordVault
{
    Q_OBJECT
public:
    QHash<QString, QString> passwords;
    bool available = true;
    void read(const QString &account, TReadDone done) override
    {
        QMetaObject::invokeMethod(
            this,
            [this, account, done] {
                done(available ? TReading{passwords.value(account), true, {}}
                               : TReading{{}, false, QStringLiteral("No keyring service")});
            },
            Qt::QueuedConnection);
    }
    void write(const QString &account, const QString &password) override
    {
        if (available)
            passwords.insert(account, password);
    }
    void remove(const QString &account) override { passwords.remove(account); }
};

// The program-wide objects as the start-up sequence makes them, over a temporary data root;
// requests go to the given host (nothing listens there unless a test starts something).
struct TShellFixture
{
    explicit TShellFixture(const QString &host = QStringLiteral("127.0.0.1:9"))
        : config(TConfigPaths::ForRoot(root.path(), root.path()))
    {
        config.host = host;
        TServiceEndpoint endpoint;
        endpoint.host = host;
        runner = std::make_unique<TRequestRunner>(endpoint, [this] { return config.unitid; });
        regCheck = std::make_unique<TRegCheck>(*runner, [this] { return config.unitid; });
        sync = std::make_unique<TSyncEngine>(dataIntf, *regCheck, sink,
                                             [this] { return config.unitid; });
        shell = std::make_unique<TShellObjects>(
            delayProcs, TProgramServices{&config, regCheck.get(), &curUser, &dataIntf, &statusIntf,
                                         nullptr, &vault, sync.get()});
    }

    // Every page class the menus name, so that their entries are enabled.
    void registerStubPages(const QStringList &classes)
    {
        for (const QString &formClass : classes)
            shell->formManager().registry().add(formClass, [] { return new TStubPage; });
    }

    ModalAnswers answers; // boxes nobody in the test expects never block
    QTemporaryDir root;
    TLocalConfig config;
    TCurUserInfo curUser;
    TDataIntf dataIntf;
    TStatusIntf statusIntf;
    TDelayProcManager delayProcs;
    std::unique_ptr<TRequestRunner> runner;
    std::unique_ptr<TRegCheck> regCheck;
    TShellMessageSink sink;
    TMemoryVault vault;
    std::unique_ptr<TSyncEngine> sync;
    std::unique_ptr<TShellObjects> shell;
};
