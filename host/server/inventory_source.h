// The server's source of inventory: one thread of its own calls the plug-in, one collection at a
// time, and each group's result is kept for the cache age.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "served_inventory.h"

// What the inventory thread runs; every call comes from that one thread.
class IInventoryCollector {
  public:
    virtual ~IInventoryCollector() {}
    // Loads and initialises the plug-in; false with a message when it cannot.
    virtual bool Start(std::string& error) = 0;
    // Makes the group's data requests and returns all they published.
    virtual TGroupInventory Collect(EInventoryGroup group) = 0;
    // Ends the plug-in's lifecycle.
    virtual void Stop() = 0;
};

class TInventorySource {
  public:
    typedef std::chrono::steady_clock TClock;
    typedef std::function<TClock::time_point()> TNow;

    // A cache age of zero collects for every caller (callers that arrive during a collection of
    // their group share it). now is the clock the cache age is measured with.
    TInventorySource(std::unique_ptr<IInventoryCollector> collector, TClock::duration cacheAge,
                     TNow now = &TClock::now);
    ~TInventorySource();

    // Starts the inventory thread and the collector's Start on it; false with its message.
    bool Start(std::string& error);
    // The group's inventory: the cached one while it is younger than the cache age and complete,
    // else the result of a collection, waiting for it. Null once Stop was called.
    TGroupInventoryPtr Get(EInventoryGroup group);
    // Ends the thread after the collection it is running, then the collector's Stop. False when
    // the thread has not finished within wait (a collection still runs); the caller must then
    // leave the process without destroying this object.
    bool Stop(std::chrono::milliseconds wait);

  private:
    void Run();

    struct TGroupState {
        TGroupInventoryPtr latest;
        TClock::time_point collectedAt;
        unsigned long completed = 0;  // collections finished
        bool queued = false;          // waiting for the thread or being collected
    };

    std::unique_ptr<IInventoryCollector> fCollector;
    const TClock::duration fCacheAge;
    const TNow fNow;

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<EInventoryGroup> fQueue;
    TGroupState fGroups[kInventoryGroupCount];
    bool fStopping = false;
    bool fFinished = false;
    bool fStarted = false;
    std::thread fThread;
};
