// The server's inventory source: one thread for every plug-in call, one collection at a time, the
// cache age measured on a clock the test sets; and the encoding the collection process hands its
// results over in.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <map>
#include <set>

#include "collector_process.h"
#include "inventory_source.h"
#include "support/plugin_classes.h"

namespace {

// Counts collections, records the threads that call it, and can hold a collection until freed.
struct TProbe {
    // Hold(), Release() and the collector run on different threads, so they change the fields
    // below under this mutex. Collect gives it up while it waits, which lets Release() get in.
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::thread::id> threads;
    std::map<unsigned, int> collections;  // by group
    // Collect raises running on entry and lowers it on leaving, and mostRunning keeps the peak.
    // Two overlapping collections would push the peak to 2, so a peak of 1 proves they came one
    // after the other.
    int running = 0, mostRunning = 0;
    bool hold = false, held = false, stopped = false;
    bool failNext = false;
    // Start reads this without the mutex, so it has to be set before the source is started.
    bool startFails = false;

    // Collections wait in the collector until Release().
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex);
        hold = true;
    }
    // Needs a Hold() first. Without it Collect sets and clears held within one stretch of the
    // lock, so this thread would never see it true and would keep waiting.
    void WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        hold = false;
        // Wakes all waiters because the test and the collector sleep on the same condition
        // variable for different reasons; a single wake-up could go to the wrong one.
        changed.notify_all();
    }
};

class TFakeCollector : public IInventoryCollector {
  public:
    explicit TFakeCollector(TProbe& probe) : fProbe(probe) {}
    bool Start(std::string& error) override {
        Note();
        if (fProbe.startFails) error = "no plug-in";
        return !fProbe.startFails;
    }
    TGroupInventory Collect(EInventoryGroup group) override {
        // Note() locks the mutex for itself and std::mutex is not recursive, so it has to come
        // before the lock below.
        Note();
        std::unique_lock<std::mutex> lock(fProbe.mutex);
        fProbe.mostRunning = std::max(fProbe.mostRunning, ++fProbe.running);
        fProbe.held = true;
        fProbe.changed.notify_all();
        fProbe.changed.wait(lock, [&] { return !fProbe.hold; });
        fProbe.held = false;
        --fProbe.running;
        TGroupInventory inventory;
        // The number of instances tells which collection made a result: a group's first has 1, its
        // third has 3. A group not collected before starts from 0 in the map.
        inventory.instances.resize(static_cast<size_t>(++fProbe.collections[group]));
        if (fProbe.failNext) inventory.failures["ZORSG_LSIDiskDrive"] = "it broke";
        fProbe.failNext = false;
        return inventory;
    }
    void Stop() override {
        Note();
        std::lock_guard<std::mutex> lock(fProbe.mutex);
        fProbe.stopped = true;
    }

  private:
    void Note() {
        std::lock_guard<std::mutex> lock(fProbe.mutex);
        fProbe.threads.insert(std::this_thread::get_id());
    }
    // Held by reference, so the probe has to outlive the source; the tests declare it first, which
    // destroys it after the source.
    TProbe& fProbe;
};

struct TFakeClock {
    // Atomic, as the test moves it while the source's thread is running. The function from Now()
    // keeps a pointer to this object, so the clock has to outlive the source too.
    std::atomic<long> seconds{1000};
    TInventorySource::TNow Now() {
        return [this] {
            return TInventorySource::TClock::time_point(std::chrono::seconds(seconds.load()));
        };
    }
};

std::unique_ptr<TInventorySource> MakeSource(TProbe& probe, TFakeClock& clock, int cacheSeconds) {
    std::unique_ptr<TInventorySource> source(
        new TInventorySource(std::unique_ptr<IInventoryCollector>(new TFakeCollector(probe)),
                             std::chrono::seconds(cacheSeconds), clock.Now()));
    std::string error;
    EXPECT_TRUE(source->Start(error)) << error;
    return source;
}

}  // namespace

TEST(ServerInventorySource, KeepsCompleteResultsForTheCacheAge) {
    TProbe probe;
    TFakeClock clock;
    std::unique_ptr<TInventorySource> source = MakeSource(probe, clock, 60);

    TGroupInventoryPtr first = source->Get(kScsiSasGroup);
    ASSERT_TRUE(first);
    EXPECT_EQ(source->Get(kScsiSasGroup), first);
    // The result was taken at second 1000. At 1059 it is 59 s old and still served; one more
    // second makes it 60, which is no longer under the limit, and the next Get collects anew.
    clock.seconds += 59;
    EXPECT_EQ(source->Get(kScsiSasGroup), first);
    EXPECT_EQ(probe.collections[kScsiSasGroup], 1);
    EXPECT_EQ(probe.collections[kMegaIdeGroup], 0);  // groups are collected apart

    clock.seconds += 1;
    probe.failNext = true;
    TGroupInventoryPtr failed = source->Get(kScsiSasGroup);
    EXPECT_NE(failed, first);
    EXPECT_EQ(failed->failures.size(), 1u);
    // A result with a failure is handed to its callers but not kept.
    TGroupInventoryPtr retried = source->Get(kScsiSasGroup);
    EXPECT_TRUE(retried->failures.empty());
    // Three collections: the first, the failed one and the retry. The clock stood still between
    // the last two, so only the failure can have kept the second from being reused.
    EXPECT_EQ(probe.collections[kScsiSasGroup], 3);

    EXPECT_TRUE(source->Stop(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(probe.stopped);
    EXPECT_FALSE(source->Get(kScsiSasGroup));
    EXPECT_EQ(probe.threads.size(), 1u);  // Start, collections and Stop on one thread
    EXPECT_EQ(probe.threads.count(std::this_thread::get_id()), 0u);
}

TEST(ServerInventorySource, WithoutCacheEveryCallCollects) {
    TProbe probe;
    TFakeClock clock;
    std::unique_ptr<TInventorySource> source = MakeSource(probe, clock, 0);
    source->Get(kMegaIdeGroup);
    source->Get(kMegaIdeGroup);
    EXPECT_EQ(probe.collections[kMegaIdeGroup], 2);
}

TEST(ServerInventorySource, ConcurrentCallersShareOneCollectionAtATime) {
    TProbe probe;
    TFakeClock clock;
    std::unique_ptr<TInventorySource> source = MakeSource(probe, clock, 60);
    probe.Hold();
    std::vector<std::thread> callers;
    // Sized before the threads start, so each writes an element of its own and the vector never
    // moves. i % 2 splits the 16 callers into 8 for each group.
    std::vector<TGroupInventoryPtr> results(16);
    for (size_t i = 0; i < results.size(); ++i)
        callers.emplace_back([&, i] { results[i] = source->Get(EInventoryGroup(i % 2)); });
    probe.WaitUntilHeld();
    // Callers that arrive only after the release find the cached result, since the clock stands
    // still. The counts below therefore hold however the threads are scheduled.
    probe.Release();
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(probe.mostRunning, 1);
    EXPECT_EQ(probe.collections[kScsiSasGroup], 1);
    EXPECT_EQ(probe.collections[kMegaIdeGroup], 1);
    for (size_t i = 0; i < results.size(); ++i) {
        ASSERT_TRUE(results[i]);
        EXPECT_EQ(results[i], results[i % 2]);  // the whole result, never a part
    }
    EXPECT_EQ(probe.threads.size(), 1u);
}

TEST(ServerInventorySource, StopDoesNotWaitForALongCollection) {
    TProbe probe;
    TFakeClock clock;
    std::unique_ptr<TInventorySource> source = MakeSource(probe, clock, 60);
    probe.Hold();
    TGroupInventoryPtr waited = boost::make_shared<TGroupInventory>();
    std::thread caller([&] { waited = source->Get(kScsiSasGroup); });
    probe.WaitUntilHeld();
    // The held collection outlasts the 1 ms, so Stop returns false. The join that follows comes
    // before Release(), which shows that the caller was let go without the collection ending.
    EXPECT_FALSE(source->Stop(std::chrono::milliseconds(1)));
    caller.join();
    EXPECT_FALSE(waited);  // the waiting caller is told the source stops
    // The destructor joins the inventory thread, which still sits in Collect; without this release
    // the reset below would hang.
    probe.Release();
    source.reset();  // joins once the collection is over
    EXPECT_TRUE(probe.stopped);
}

TEST(ServerInventorySource, AFailedStartIsReported) {
    TProbe probe;
    probe.startFails = true;
    TInventorySource source(std::unique_ptr<IInventoryCollector>(new TFakeCollector(probe)),
                            std::chrono::seconds(60));
    std::string error;
    EXPECT_FALSE(source.Start(error));
    EXPECT_EQ(error, "no plug-in");
    EXPECT_FALSE(source.Get(kScsiSasGroup));
}

TEST(ServerInventorySource, RequestsWaitWithoutAThreadAndAnAbortAnswersThem) {
    TProbe probe;
    TFakeClock clock;
    std::unique_ptr<TInventorySource> source = MakeSource(probe, clock, 60);
    std::mutex mutex;
    std::condition_variable deliveredMore;
    std::vector<TGroupInventoryPtr> delivered;
    // Runs on the inventory thread or, when the answer is ready, inside Request on the caller's
    // thread. It takes the mutex itself, so no Request may be made with that mutex held.
    const auto Collect = [&](TGroupInventoryPtr inventory) {
        std::lock_guard<std::mutex> lock(mutex);
        delivered.push_back(inventory);
        deliveredMore.notify_all();
    };
    probe.Hold();
    source->Request(kMegaIdeGroup, Collect);
    source->Request(kMegaIdeGroup, Collect);
    probe.WaitUntilHeld();
    EXPECT_FALSE(source->Cached(kMegaIdeGroup));
    probe.Release();
    // Both share the one collection; once it is cached a request is answered on the spot.
    source->Request(kMegaIdeGroup, [](TGroupInventoryPtr) {});
    ASSERT_TRUE(source->Get(kMegaIdeGroup));
    {
        // Deliveries come on the inventory thread, once the result is in place.
        std::unique_lock<std::mutex> lock(mutex);
        // Get above can return before the two earlier callbacks have run, hence the wait. The
        // third request has an empty callback and adds nothing to the list.
        deliveredMore.wait(lock, [&] { return delivered.size() >= 2; });
        ASSERT_EQ(delivered.size(), 2u);
        EXPECT_EQ(delivered[0], delivered[1]);
        EXPECT_EQ(delivered[0], source->Cached(kMegaIdeGroup));
    }
    EXPECT_EQ(probe.collections[kMegaIdeGroup], 1);
    bool answeredAtOnce = false;
    source->Request(kMegaIdeGroup, [&](TGroupInventoryPtr inventory) {
        // The flag is read right after Request without any wait, so it is true only if the
        // callback ran within the call. Calling Cached here also shows that a callback may call
        // into the source.
        answeredAtOnce = inventory == source->Cached(kMegaIdeGroup);
    });
    EXPECT_TRUE(answeredAtOnce);

    // A stop while a collection runs hands null to those waiting, and to later callers.
    probe.Hold();
    delivered.clear();
    source->Request(kScsiSasGroup, Collect);
    probe.WaitUntilHeld();
    source->Abort();
    source->Request(kScsiSasGroup, Collect);
    {
        // No wait is needed: the inventory thread is held in Collect, so both nulls were delivered
        // on this thread, one by Abort and one by the later Request.
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(delivered.size(), 2u);
        EXPECT_FALSE(delivered[0]);
        EXPECT_FALSE(delivered[1]);
    }
    probe.Release();
    EXPECT_TRUE(source->Stop(std::chrono::milliseconds(5000)));
}

TEST(ServerInventorySource, EachGroupHasAThreadOfItsOwnWhenGivenTwoCollectors) {
    TProbe scsi, ide;
    TFakeClock clock;
    TInventorySource source(
        GroupCollectors(std::unique_ptr<IInventoryCollector>(new TFakeCollector(scsi)),
                        std::unique_ptr<IInventoryCollector>(new TFakeCollector(ide))),
        std::chrono::seconds(60), clock.Now());
    std::string error;
    ASSERT_TRUE(source.Start(error)) << error;
    ide.Hold();
    // Get blocks until the release, so it needs a thread of its own. Holding only ide's probe
    // shows that the second collector serves the MegaIDE group.
    std::thread waiting([&] { EXPECT_TRUE(source.Get(kMegaIdeGroup)); });
    ide.WaitUntilHeld();
    // The SCSI and SAS group is collected while the MegaIDE one is held.
    EXPECT_TRUE(source.Get(kScsiSasGroup));
    ide.Release();
    waiting.join();
    EXPECT_TRUE(source.Stop(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(scsi.stopped && ide.stopped);
    EXPECT_NE(*scsi.threads.begin(), *ide.threads.begin());

    // A collector that cannot start stops the other again.
    TProbe fine, broken;
    broken.startFails = true;
    TInventorySource failing(
        GroupCollectors(std::unique_ptr<IInventoryCollector>(new TFakeCollector(fine)),
                        std::unique_ptr<IInventoryCollector>(new TFakeCollector(broken))),
        std::chrono::seconds(60), clock.Now());
    EXPECT_FALSE(failing.Start(error));
    EXPECT_EQ(error, "no plug-in");
    EXPECT_TRUE(fine.stopped);
    EXPECT_FALSE(failing.Get(kScsiSasGroup));
}

TEST(ServerInventorySource, TheCollectionProcessHandsOverEveryKindOfValue) {
    using namespace NZORVYN20;
    TGroupInventory inventory;
    TServedInstance instance;
    instance.className = "ZORSG_LSIDiskDrive";
    TCIMKeyMap keys;
    keys["DeviceID"] = TCIMValue("LSISCSIController1Physical Device1");
    keys["Bus"] = TCIMValue(static_cast<unsigned int>(7));
    instance.path = TCIMReference(boost::shared_ptr<ICIMNamespace>(), "ZORSG_LSIDiskDrive", keys);
    TCIMKeyMap outer;
    outer["Dependent"] = TCIMValue(instance.path);
    const std::vector<TCIMValue> texts = {TCIMValue("a"), TCIMValue(""),
                                          TCIMValue("a longer text")};
    const std::vector<TCIMValue> numbers = {TCIMValue(-5), TCIMValue(70000)};
    // Values sit at the edges: 65000 and 4000000000 do not fit the signed type of their width, U64
    // is the largest 64-bit number and S32 the smallest 32-bit one, written as a difference
    // because 2147483648 does not fit an int. The long text has a length above 255 and a byte that
    // is not UTF-8.
    instance.properties = {
        {"Null", TCIMValue()},
        {"Short", TCIMValue("x")},
        {"Long", TCIMValue(std::string(300, 'y') + "\xff\n")},
        {"U8", TCIMValue(static_cast<unsigned char>(200))},
        {"U16", TCIMValue(static_cast<unsigned short>(65000))},
        {"U32", TCIMValue(4000000000u)},
        {"U64", TCIMValue(18446744073709551615ull)},
        {"S32", TCIMValue(-2147483647 - 1)},
        {"Texts", TCIMValue(TCIMValue::TCIMType(eCIMTypeString), 3, texts)},
        {"Numbers", TCIMValue(TCIMValue::TCIMType(eCIMTypeSInt32), 2, numbers)},
        {"Empty", TCIMValue(TCIMValue::TCIMType(eCIMTypeString), 0, {})},
        {"Reference", TCIMValue(TCIMReference(boost::shared_ptr<ICIMNamespace>(),
                                              "ZORSG_LSIDiskFirmware", outer))},
    };
    // The second instance is empty, without class name or properties, and still has to be there
    // after decoding.
    inventory.instances = {instance, TServedInstance()};
    inventory.failures["ZORSG_LSIDiskDrive"] = "a utility run failed";

    const std::string bytes = EncodeInventory(inventory);
    TGroupInventory decoded;
    ASSERT_TRUE(DecodeInventory(bytes, decoded));
    ASSERT_EQ(decoded.instances.size(), 2u);
    EXPECT_EQ(decoded.failures, inventory.failures);
    const TServedInstance& back = decoded.instances[0];
    EXPECT_EQ(back.className, instance.className);
    EXPECT_EQ(back.path.ToObjectPath(), instance.path.ToObjectPath());
    ASSERT_EQ(back.properties.size(), instance.properties.size());
    for (size_t i = 0; i < back.properties.size(); ++i) {
        EXPECT_EQ(back.properties[i].first, instance.properties[i].first);
        EXPECT_TRUE(back.properties[i].second == instance.properties[i].second)
            << back.properties[i].first;
        EXPECT_EQ(back.properties[i].second.GetTypeName(),
                  instance.properties[i].second.GetTypeName());
    }
    // Cut or padded bytes are refused, never read past.
    for (size_t length = 0; length < bytes.size(); length += 7)
        EXPECT_FALSE(DecodeInventory(bytes.substr(0, length), decoded)) << length;
    EXPECT_FALSE(DecodeInventory(bytes + "x", decoded));
}
