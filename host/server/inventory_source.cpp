#include "inventory_source.h"

#include <boost/make_shared.hpp>
#include <utility>

TInventorySource::TInventorySource(std::unique_ptr<IInventoryCollector> collector,
                                   TClock::duration cacheAge, TNow now)
    : fCollector(std::move(collector)), fCacheAge(cacheAge), fNow(std::move(now)) {}

TInventorySource::~TInventorySource() {
    if (fThread.joinable()) {
        Stop(std::chrono::milliseconds::max());
        if (fThread.joinable()) fThread.join();
    }
}

bool TInventorySource::Start(std::string& error) {
    std::unique_lock<std::mutex> lock(fMutex);
    bool ok = false;
    bool answered = false;
    // The plug-in is loaded and initialised on the thread that will make every later call.
    fThread = std::thread([this, &ok, &answered, &error] {
        std::string message;
        const bool started = fCollector->Start(message);
        {
            std::lock_guard<std::mutex> guard(fMutex);
            ok = started;
            error = message;
            answered = true;
            fStarted = started;
            if (!started) fFinished = true;
        }
        fChanged.notify_all();
        if (started) Run();
    });
    fChanged.wait(lock, [&] { return answered; });
    if (!ok) {
        lock.unlock();
        fThread.join();
    }
    return ok;
}

bool TInventorySource::FromCache(TGroupState& state) const {
    return state.latest && state.latest->failures.empty() && fCacheAge > TClock::duration::zero() &&
           fNow() - state.collectedAt < fCacheAge;
}

void TInventorySource::Queue(EInventoryGroup group) {
    // A collection of the group that is queued or running is shared; otherwise one is queued.
    TGroupState& state = fGroups[group];
    if (state.queued) return;
    state.queued = true;
    fQueue.push_back(group);
    fChanged.notify_all();
}

TGroupInventoryPtr TInventorySource::Get(EInventoryGroup group) {
    std::unique_lock<std::mutex> lock(fMutex);
    if (fStopping || !fStarted) return TGroupInventoryPtr();
    TGroupState& state = fGroups[group];
    if (FromCache(state)) return state.latest;
    Queue(group);
    const unsigned long target = state.completed + 1;
    fChanged.wait(lock, [&] { return fStopping || state.completed >= target; });
    if (state.completed < target) return TGroupInventoryPtr();
    return state.latest;
}

TGroupInventoryPtr TInventorySource::Cached(EInventoryGroup group) {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fStopping || !fStarted || !FromCache(fGroups[group])) return TGroupInventoryPtr();
    return fGroups[group].latest;
}

void TInventorySource::Request(EInventoryGroup group, TDelivery deliver) {
    TGroupInventoryPtr ready;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        TGroupState& state = fGroups[group];
        if (!fStopping && fStarted && !FromCache(state)) {
            state.waiting.push_back(std::move(deliver));
            Queue(group);
            return;
        }
        if (!fStopping && fStarted) ready = state.latest;
    }
    deliver(ready);
}

void TInventorySource::DeliverStop() {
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
        fStopping = true;
        fChanged.notify_all();
    }
    DeliverStop();
}

void TInventorySource::Run() {
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
        fChanged.wait(lock, [&] { return fStopping || !fQueue.empty(); });
        if (fStopping) break;
        const EInventoryGroup group = fQueue.front();
        fQueue.pop_front();
        lock.unlock();
        TGroupInventoryPtr collected =
            boost::make_shared<TGroupInventory>(fCollector->Collect(group));
        lock.lock();
        TGroupState& state = fGroups[group];
        // The whole result replaces the earlier one at once: nobody sees a part of it.
        state.latest = collected;
        state.collectedAt = fNow();
        ++state.completed;
        state.queued = false;
        std::vector<TDelivery> waiting;
        waiting.swap(state.waiting);
        fChanged.notify_all();
        lock.unlock();
        for (TDelivery& deliver : waiting) deliver(collected);
        lock.lock();
    }
    lock.unlock();
    fCollector->Stop();
    lock.lock();
    fFinished = true;
    fChanged.notify_all();
}

bool TInventorySource::Stop(std::chrono::milliseconds wait) {
    Abort();
    std::unique_lock<std::mutex> lock(fMutex);
    if (!fThread.joinable()) return true;
    const bool finished = wait == std::chrono::milliseconds::max()
                              ? (fChanged.wait(lock, [&] { return fFinished; }), true)
                              : fChanged.wait_for(lock, wait, [&] { return fFinished; });
    lock.unlock();
    if (finished) fThread.join();
    return finished;
}
