// Privilege separation of the server: the plug-in and the utilities it runs live in a process of
// their own, which answers nothing but "collect group G" over a socket pair, with the finished
// result; the part that speaks to the network can then run as an unprivileged user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inventory_source.h"

// A group's inventory as bytes, and back; false for bytes that are not such an encoding.
std::string EncodeInventory(const TGroupInventory& inventory);
bool DecodeInventory(const std::string& bytes, TGroupInventory& inventory);

class TCollectorProcess {
  public:
    typedef std::function<std::unique_ptr<IInventoryCollector>()> TMakeCollector;

    TCollectorProcess() = default;
    ~TCollectorProcess();
    TCollectorProcess(const TCollectorProcess&) = delete;
    TCollectorProcess& operator=(const TCollectorProcess&) = delete;

    // Forks the collection process, which makes the collector and starts it (loading the
    // plug-in); returns once it has started, false with its message when it could not. Call it
    // while the process has a single thread. closeInChild: descriptors the child closes.
    bool Launch(const TMakeCollector& make, const std::vector<int>& closeInChild,
                std::string& error);
    // The descriptor of this end of the socket pair while Client has not taken it, else -1.
    int Socket() const { return fSocket; }
    // The network side's collector: each collection is asked of the process. Its Start does
    // nothing more (the process started already); Stop ends the process.
    std::unique_ptr<IInventoryCollector> Client();
    pid_t Pid() const { return fPid; }

  private:
    int fSocket = -1;
    pid_t fPid = -1;
};

// The user the network side runs as.
struct TServiceUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Looks the user up; false with a message for an unknown one.
bool LookUpServiceUser(const std::string& name, TServiceUser& user, std::string& error);
// Makes this process run as the user for good: no supplementary groups, the user's group, no
// capabilities and no way to gain privileges again (PR_SET_NO_NEW_PRIVS). Call it while the
// process has a single thread. False with a message when any step fails.
bool DropPrivileges(const TServiceUser& user, std::string& error);
