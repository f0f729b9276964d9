#pragma once

#include "server/clientaddress.h"
#include "server/httpserver.h"

class TServiceCore;

// The service's HTTP side: POST /goods/main.php?m=HEX, the help pages and the update files,
// one log line per request.
class THttpFront
{
public:
    explicit THttpFront(TServiceCore &core);

    // Binds the listen address; the port actually bound (for port 0), or -1.
    int bind();
    // Serves until stop(); requests in flight finish first.
    void run();
    void stop();

    // The server's limits for these options (the worker thread count among them).
    static THttpServer::Limits limits(int threadOption);

private:
    void route(const THttpRequest &request, THttpResponse &response);
    void serveMain(const THttpRequest &request, THttpResponse &response);
    void serveUpdate(const QString &name, THttpResponse &response) const;
    // For a proxy's checks: 200 "ok" while this process reads its store, 503 otherwise.
    void serveHealth(THttpResponse &response);

    TServiceCore &m_core;
    TClientAddress m_clients;
    THttpServer m_server;
    bool m_tlsReady = true;
};
