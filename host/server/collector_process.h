// Privilege separation of the server: the plug-in and the utilities it runs live in a process of
// their own, which answers nothing but "collect group G" over a socket pair, with the finished
// result; the part that speaks to the network can then run as an unprivileged user.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "inventory_source.h"

// A group's inventory as bytes, and back; false for bytes that are not such an encoding.
std::string EncodeInventory(const TGroupInventory& inventory);
bool DecodeInventory(const std::string& bytes, TGroupInventory& inventory);

// The collection processes and the process that starts them. The supervisor, forked while the
// server still runs as root, keeps root and starts the collection process of each group; when
// the network side finds that one has ended (an OOM kill, a plug-in that crashed) it asks the
// supervisor for a new one. Orphans of a collection process that ended are stopped by the
// supervisor, which also ends the collection processes, with the runs in progress and what they
// left, when the server stops or goes away.
class TCollectorProcesses {
  public:
    typedef std::function<std::unique_ptr<IInventoryCollector>()> TMakeCollector;

    // How often the collection process of a group may be replaced within the window; the one
    // more after that gives up.
    struct TRestartBound {
        int restarts = 5;
        std::chrono::seconds window = std::chrono::seconds(600);
    };

    TCollectorProcesses();
    ~TCollectorProcesses();
    TCollectorProcesses(const TCollectorProcesses&) = delete;
    TCollectorProcesses& operator=(const TCollectorProcesses&) = delete;

    // Forks the supervisor, which starts the collection process of each of the groups, 1 to
    // kMaxInventoryGroups (each making the collector and starting it, which loads the plug-in);
    // returns once they have started, false with the message when one could not. Call it while
    // the process has a single thread. closeInChild: descriptors the supervisor closes.
    bool Launch(unsigned groups, const TMakeCollector& make, const std::vector<int>& closeInChild,
                std::string& error);
    // The network side's collector of a group, once after Launch: each collection is asked of
    // the group's process; one found ended is replaced and the collection asked again once. Its
    // Start does nothing more (the process started already).
    std::unique_ptr<IInventoryCollector> Client(EInventoryGroup group);
    // Beyond the bound no process is replaced: giveUp is called once (on the inventory thread)
    // and the group's collections fail.
    void SetRestartBound(const TRestartBound& bound, std::function<void()> giveUp);
    // Ends the collection processes and the supervisor, and waits for the supervisor to end, at
    // most wait; true when it has ended.
    bool Stop(std::chrono::milliseconds wait);
    pid_t SupervisorPid() const;

    struct TShared;

  private:
    std::shared_ptr<TShared> fShared;
    std::vector<int> fFirst;  // the first socket of each group, until Client takes it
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
