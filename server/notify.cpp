/*
 * Sends the state text as one datagram to the socket named in the environment, and reports whether
 * all of it went out.
 */
#include "server/notify.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool NotifyServiceManager(const QByteArray &state)
{
    const char *name = std::getenv("NOTIFY_SOCKET");
    if (!name || (name[0] != '/' && name[0] != '@'))
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(name);
    if (length >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, name, length);
    if (name[0] == '@') // an abstract socket: its name starts with a zero byte
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The length counts only the name's bytes and no terminating zero. An abstract name needs
    // this, since every byte up to that length is part of it.
    const auto addressLength = socklen_t(offsetof(sockaddr_un, sun_path) + length);
    const ssize_t sent = ::sendto(fd, state.constData(), size_t(state.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr *>(&address), addressLength);
    ::close(fd);
    return sent == state.size();
}
