/*
 * Turns blocking collector calls into cached results that callers share. A caller asks by blocking
 * or with a callback; a miss queues the group on its lane, whose thread collects it, publishes the
 * result, wakes the blocked callers and runs the callbacks. One mutex guards the group states, the
 * queues and the flags, and it is released while a collector or a callback runs. One condition
 * variable signals every change, so each waiter tests its own condition. Requests are answered
 * only after Start has succeeded, and stopping is final because nothing resets fStopping.
 */
#include "inventory_source.h"

#include <boost/make_shared.hpp>
#include <utility>

TInventorySource::TInventorySource(std::unique_ptr<IInventoryCollector> collector,
                                   TClock::duration cacheAge, TNow now)
    : fCacheAge(cacheAge), fNow(std::move(now)), fGroups(kMaxInventoryGroups) {
    fLanes.emplace_back(new TLane());
    fLanes.back()->collector = std::move(collector);
}

// There is one group state per collector. fGroups is sized at construction and not resized later,
// which keeps valid the pointers into it that waiting calls hold.
TInventorySource::TInventorySource(TCollectors collectors, TClock::duration cacheAge, TNow now)
    : fCacheAge(cacheAge), fNow(std::move(now)), fGroups(collectors.size()) {
    for (std::unique_ptr<IInventoryCollector>& collector : collectors) {
        fLanes.emplace_back(new TLane());
        fLanes.back()->collector = std::move(collector);
    }
}

// Waits without a limit, because the threads use this object's members and destroying a joinable
// std::thread terminates the process.
TInventorySource::~TInventorySource() { Stop(std::chrono::milliseconds::max()); }

// Does no range check, so the group must have passed StateOf. With a single lane group 3 goes to
// lane 0; with four lanes it goes to lane 3.
TInventorySource::TLane& TInventorySource::LaneOf(EInventoryGroup group) {
    return *fLanes[fLanes.size() == 1 ? 0 : static_cast<size_t>(group)];
}

TInventorySource::TGroupState* TInventorySource::StateOf(EInventoryGroup group) {
    return group < fGroups.size() ? &fGroups[group] : nullptr;
}

// The mutex is held while the threads are created, so a lane can record its answer only once the
// wait below releases it. Every lane's answer is awaited, even after one has failed.
bool TInventorySource::Start(std::string& error) {
    std::unique_lock<std::mutex> lock(fMutex);
    // Each collector is started (the plug-in loaded and initialised) on the thread that will
    // make every later call.
    for (std::unique_ptr<TLane>& each : fLanes) {
        TLane* lane = each.get();
        lane->thread = std::thread([this, lane] {
            std::string message;
            const bool started = lane->collector->Start(message);
            {
                std::lock_guard<std::mutex> guard(fMutex);
                lane->answered = true;
                lane->started = started;
                // A lane that failed never enters Run, so it marks itself finished here; otherwise
                // Stop would wait for it for ever. If several fail, the last message written is
                // kept.
                if (!started) {
                    lane->finished = true;
                    fStartError = message;
                }
            }
            fChanged.notify_all();
            if (started) Run(*lane);
        });
    }
    bool ok = true;
    for (std::unique_ptr<TLane>& lane : fLanes) {
        fChanged.wait(lock, [&] { return lane->answered; });
        ok = ok && lane->started;
    }
    if (ok) {
        fStarted = true;
        return true;
    }
    error = fStartError;
    // Stop locks the mutex itself, so it has to be released first.
    lock.unlock();
    Stop(std::chrono::milliseconds::max());
    return false;
}

// A result with a failure in it is not reused, so the next call collects again. The age limit is
// exclusive: with ten seconds, a result exactly ten seconds old is too old.
bool TInventorySource::FromCache(TGroupState& state) const {
    return state.latest && state.latest->failures.empty() && fCacheAge > TClock::duration::zero() &&
           fNow() - state.collectedAt < fCacheAge;
}

void TInventorySource::Queue(EInventoryGroup group) {
    // A collection of the group that is queued or running is shared; otherwise one is queued.
    TGroupState& state = fGroups[group];
    if (state.queued) return;
    state.queued = true;
    LaneOf(group).queue.push_back(group);
    // Lanes and callers wait on the same condition variable, so waking just one thread could pick
    // one whose condition does not hold.
    fChanged.notify_all();
}

TGroupInventoryPtr TInventorySource::Get(EInventoryGroup group) {
    std::unique_lock<std::mutex> lock(fMutex);
    TGroupState* state = StateOf(group);
    if (fStopping || !fStarted || !state) return TGroupInventoryPtr();
    if (FromCache(*state)) return state->latest;
    Queue(group);
    // The next collection to complete answers this call, whether it was queued just now or is
    // already running. If completed is 4 the target is 5, and >= still holds should a sixth finish
    // before this thread wakes.
    const unsigned long target = state->completed + 1;
    fChanged.wait(lock, [&] { return fStopping || state->completed >= target; });
    // A result that arrived is returned even when stopping has begun meanwhile.
    if (state->completed < target) return TGroupInventoryPtr();
    return state->latest;
}

TGroupInventoryPtr TInventorySource::Cached(EInventoryGroup group) {
    std::lock_guard<std::mutex> lock(fMutex);
    TGroupState* state = StateOf(group);
    if (fStopping || !fStarted || !state || !FromCache(*state)) return TGroupInventoryPtr();
    return state->latest;
}

void TInventorySource::Request(EInventoryGroup group, TDelivery deliver) {
    TGroupInventoryPtr ready;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        TGroupState* state = StateOf(group);
        if (!fStopping && fStarted && state && !FromCache(*state)) {
            // Stored under the same lock that found no usable result, so the lane cannot publish
            // in between and leave the callback unanswered.
            state->waiting.push_back(std::move(deliver));
            Queue(group);
            return;
        }
        if (!fStopping && fStarted && state) ready = state->latest;
    }
    // Runs without the lock, so deliver may call this object again. ready is null here when
    // stopping, not started or given an unknown group.
    deliver(ready);
}

void TInventorySource::DeliverStop() {
    // Callbacks are moved out under the lock and the lists cleared, so a lane that ends its
    // collection later does not deliver to them again.
    std::vector<TDelivery> stopped;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        for (TGroupState& state : fGroups) {
            for (TDelivery& deliver : state.waiting) stopped.push_back(std::move(deliver));
            state.waiting.clear();
        }
    }
    for (TDelivery& deliver : stopped) deliver(TGroupInventoryPtr());
}

void TInventorySource::Abort() {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // Set before the lists are drained. Request tests the flag under the same mutex, so no
        // callback can be added after the drain.
        fStopping = true;
        fChanged.notify_all();
    }
    DeliverStop();
}

void TInventorySource::Run(TLane& lane) {
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
        fChanged.wait(lock, [&] { return fStopping || !lane.queue.empty(); });
        // Groups still queued are dropped; Abort has woken their blocked callers and answers their
        // callbacks.
        if (fStopping) break;
        const EInventoryGroup group = lane.queue.front();
        lane.queue.pop_front();
        lock.unlock();
        TGroupInventoryPtr collected =
            boost::make_shared<TGroupInventory>(lane.collector->Collect(group));
        lock.lock();
        TGroupState& state = fGroups[group];
        // The whole result replaces the earlier one at once: nobody sees a part of it.
        state.latest = collected;
        // The age counts from the end of the collection, not from its start.
        state.collectedAt = fNow();
        ++state.completed;
        state.queued = false;
        std::vector<TDelivery> waiting;
        // Swapped in the same locked section that clears queued, so a callback added later belongs
        // to the next collection.
        waiting.swap(state.waiting);
        fChanged.notify_all();
        lock.unlock();
        // Callbacks run on the lane's thread and hold up its next collection. One must not block
        // in Get for a group of this lane, since this thread would have to collect it.
        for (TDelivery& deliver : waiting) deliver(collected);
        lock.lock();
    }
    lock.unlock();
    lane.collector->Stop();
    lock.lock();
    lane.finished = true;
    fChanged.notify_all();
}

bool TInventorySource::Stop(std::chrono::milliseconds wait) {
    Abort();
    std::unique_lock<std::mutex> lock(fMutex);
    // A lane without a joinable thread, because Start never ran or an earlier Stop joined it,
    // counts as finished.
    const auto finished = [&] {
        for (const std::unique_ptr<TLane>& lane : fLanes)
            if (lane->thread.joinable() && !lane->finished) return false;
        return true;
    };
    // The maximum gets an unbounded wait of its own, because wait_for would add it to the current
    // time and overflow.
    const bool done = wait == std::chrono::milliseconds::max()
                          ? (fChanged.wait(lock, finished), true)
                          : fChanged.wait_for(lock, wait, finished);
    lock.unlock();
    // After a timeout the threads stay joinable, so a later call can wait for them again.
    if (done)
        for (std::unique_ptr<TLane>& lane : fLanes)
            if (lane->thread.joinable()) lane->thread.join();
    return done;
}
