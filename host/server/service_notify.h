// The service manager's readiness protocol: state lines ("READY=1") in a datagram to the unix
// socket that NOTIFY_SOCKET names (a path, or an abstract name after "@").
#pragma once

#include <string>

class TServiceNotifier {
  public:
    TServiceNotifier() = default;
    ~TServiceNotifier();
    TServiceNotifier(const TServiceNotifier&) = delete;
    TServiceNotifier& operator=(const TServiceNotifier&) = delete;

    // Takes NOTIFY_SOCKET out of the environment (nothing started later writes to it) and
    // connects to the socket, while the process may still reach it; without the variable there
    // is nothing to tell. False with a message when the socket cannot be reached.
    bool Open(std::string& error);
    // Sends the state lines; nothing without a socket.
    void Send(const std::string& state);

  private:
    int fSocket = -1;
};
