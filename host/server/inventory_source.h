// The server's source of inventory: a thread of its own calls each collector, one collection at a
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
#include <vector>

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

    typedef std::vector<std::unique_ptr<IInventoryCollector> > TCollectors;

    // One collector on one thread for every group (up to kMaxInventoryGroups). A cache age of zero
    // collects for every caller (callers that arrive during a collection of their group share it).
    // now is the clock the cache age is measured with.
    TInventorySource(std::unique_ptr<IInventoryCollector> collector, TClock::duration cacheAge,
                     TNow now = &TClock::now);
    // A collector for each group, the first for group 0, each on a thread of its own: a
    // collection of one group never waits for one of another. There are as many groups as
    // collectors.
    TInventorySource(TCollectors collectors, TClock::duration cacheAge, TNow now = &TClock::now);
    ~TInventorySource();

    // Starts the inventory threads and the collectors' Start on them; false with the message of
    // one that failed (the others are stopped again).
    bool Start(std::string& error);
    // The group's inventory: the cached one while it is younger than the cache age and complete,
    // else the result of a collection, waiting for it. Null once Stop was called, and for a
    // group not there.
    TGroupInventoryPtr Get(EInventoryGroup group);
    // The cached inventory of the group while Get would hand it out at once; else null.
    TGroupInventoryPtr Cached(EInventoryGroup group);
    // Get without waiting: deliver gets what Get would return, at once on this thread when the
    // cache holds it, else on the inventory thread when the collection ends, or null on Stop
    // or Abort.
    typedef std::function<void(TGroupInventoryPtr)> TDelivery;
    void Request(EInventoryGroup group, TDelivery deliver);
    // Delivers null to every caller waiting for a collection and refuses later ones, as Stop
    // does, without waiting for anything: for a server that is stopping.
    void Abort();
    // Ends the threads after the collections they are running, then the collectors' Stop. False
    // when a thread has not finished within wait (a collection still runs); the caller must then
    // leave the process without destroying this object.
    bool Stop(std::chrono::milliseconds wait);

  private:
    struct TLane {
        std::unique_ptr<IInventoryCollector> collector;
        std::deque<EInventoryGroup> queue;
        std::thread thread;
        bool answered = false, started = false, finished = false;
    };
    TLane& LaneOf(EInventoryGroup group);
    void Run(TLane& lane);

    struct TGroupState {
        TGroupInventoryPtr latest;
        TClock::time_point collectedAt;
        unsigned long completed = 0;     // collections finished
        bool queued = false;             // waiting for the thread or being collected
        std::vector<TDelivery> waiting;  // for the collection queued or running
    };
    // The group's state, null for a group not there.
    TGroupState* StateOf(EInventoryGroup group);
    // With the lock held: whether the cache answers, else queues a collection if none is.
    bool FromCache(TGroupState& state) const;
    void Queue(EInventoryGroup group);
    // Delivers null to every waiting caller; called without the lock.
    void DeliverStop();

    std::vector<std::unique_ptr<TLane> > fLanes;
    const TClock::duration fCacheAge;
    const TNow fNow;

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<TGroupState> fGroups;
    bool fStopping = false;
    bool fStarted = false;
    std::string fStartError;
};
