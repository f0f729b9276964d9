#include "server/admin.h"
#include "server/httpfront.h"
#include "server/notify.h"
#include "server/options.h"
#include "server/service.h"
#include "server/store.h"
#include "server/storeowner.h"
#include "server/upkeep.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Serves until SIGTERM or SIGINT; the stopSignals are blocked in every thread and taken here.
int serve(TServiceCore &core, const sigset_t &stopSignals)
{
    THttpFront front(core);
    const int port = front.bind();
    if (port < 0) {
        std::fprintf(stderr, "cannot listen on %s:%d\n", qPrintable(core.options().listenHost),
                     core.options().listenPort);
        return 1;
    }
    std::fprintf(stderr, "quelmor-service listening on %s:%d, store %s\n",
                 qPrintable(core.options().listenHost), port,
                 qPrintable(core.store().dialect().kind() == TSqlDialect::Kind::Sqlite
                                ? core.store().url()
                                : u"postgresql"_s));
    std::fflush(stderr);
    std::thread server([&front] { front.run(); });
    TUpkeep upkeep(core.store());
    upkeep.start();
    // the socket listens since bind(): connections wait in its backlog until run() takes them
    NotifyServiceManager("READY=1");
    int signal = 0;
    sigwait(&stopSignals, &signal);
    NotifyServiceManager("STOPPING=1");
    std::fprintf(stderr, "stopping after the requests in flight\n");
    upkeep.stop();
    front.stop();
    server.join();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quelmor-service"_s);
    const TCommandLine line = TCommandLine::parse(QCoreApplication::arguments());
    if (line.helpRequested) {
        std::fputs(qPrintable(line.help), stdout);
        return 0;
    }
    if (!line.error.isEmpty() ||
        (!line.command.isEmpty() && !TAdminCommands::isCommand(line.command))) {
        std::fprintf(
            stderr, "%s\n%s",
            qPrintable(line.error.isEmpty() ? u"unknown command "_s + line.command : line.error),
            qPrintable(line.help));
        return 2;
    }
    const QString refusal = RootOnOthersStore(line.options.storeUrl, geteuid());
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(refusal));
        return 2;
    }
    try {
        TStore store(line.options.storeUrl);
        store.migrate();
        // An operator command keeps the default signal actions: Ctrl+C or SIGTERM end it at
        // once, and the store rolls back whatever transaction it had open.
        if (!line.command.isEmpty())
            return TAdminCommands(store, line.options).run(line.command, line.arguments);
        // Serving: the stop signals are blocked before the first thread starts, so every
        // thread inherits the mask and only serve() takes them, with sigwait.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
        store.startCheckpoints();
        TServiceCore core(line.options, store);
        return serve(core, stopSignals);
    } catch (const TDatabaseError &error) {
        std::fprintf(stderr, "store: %s\n", error.what());
        return 1;
    }
}
