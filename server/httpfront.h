#pragma once

#include "server/clientaddress.h"

#include <memory>

class TServiceCore;
namespace httplib {
class Server;
}

// The HTTP side: POST /goods/main.php?m=HEX, the help pages and the update files.
class THttpFront
{
public:
    explicit THttpFront(TServiceCore &core);
    ~THttpFront();
    THttpFront(const THttpFront &) = delete;
    THttpFront &operator=(const THttpFront &) = delete;

    // Binds the listen address; the port actually bound (for port 0), or -1.
    int bind();
    // Serves until stop(); requests in flight finish first.
    void run();
    void stop();

private:
    void routes();

    TServiceCore &m_core;
    TClientAddress m_clients;
    std::unique_ptr<httplib::Server> m_server;
};
