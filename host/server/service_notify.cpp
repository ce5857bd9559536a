/*
 * Tells a service manager about the process over a unix datagram socket. Open takes the socket's
 * name from the environment and connects; Send writes to that connected socket and does nothing
 * while fSocket is -1, so callers need not know whether there is a manager.
 */
#include "service_notify.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

TServiceNotifier::~TServiceNotifier() {
    if (fSocket >= 0) close(fSocket);
}

bool TServiceNotifier::Open(std::string& error) {
    const char* named = getenv("NOTIFY_SOCKET");
    const std::string name = named ? named : "";
    unsetenv("NOTIFY_SOCKET");
    if (name.empty()) return true;
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if ((name[0] != '/' && name[0] != '@') || name.size() >= sizeof address.sun_path) {
        error = "NOTIFY_SOCKET " + name + ": not a socket path or abstract name";
        return false;
    }
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') address.sun_path[0] = '\0';
    // Each byte of an abstract name counts, so the length must end with the name: "@run" takes 4
    // bytes, "/run" takes 5 with its closing zero.
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + (name[0] == '/'));
    fSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fSocket < 0 || connect(fSocket, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        error = "cannot reach the service manager's socket " + name + ": " + std::strerror(errno);
        if (fSocket >= 0) close(fSocket);
        fSocket = -1;
        return false;
    }
    return true;
}

void TServiceNotifier::Send(const std::string& state) {
    if (fSocket < 0) return;
    // Only an interrupted send is made again; any other failure is dropped without a word to the
    // caller.
    while (send(fSocket, state.data(), state.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}
