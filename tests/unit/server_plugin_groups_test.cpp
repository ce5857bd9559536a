// The server over a plug-in of other classes than the LSI one: it learns the plug-in's groups
// from the plug-in, starts a collection process for each, however many there are, and answers a
// class from its own group's process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include "cim_server.h"
#include "collector_process.h"
#include "inventory_classes.h"
#include "plugin_collector.h"
#include "vyn/cim_schema.h"

using namespace NZORVYN20;

namespace {

// First, Second, Third and Only all inherit Id and Process from Base, so an enumeration of Base
// can reach the instances of each group and the tests can read the same two properties from any
// answer.
const char* const kSchema =
    "class Base { [Key] string Id; uint32 Process; };\n"
    "class First : Base {};\nclass Second : Base {};\nclass Third : Base {};\n"
    "class Only : Base {};\n";

// Commits one instance of each class asked for, which names the process that collected it.
class TGroupsPlugin : public IPluginCallbacks,
                      public IPluginBasicQueryCallbacks,
                      public IPluginInventoryQuery {
  public:
    explicit TGroupsPlugin(std::vector<TPluginClassGroup> groups) : fGroups(std::move(groups)) {}
    int GetType() override { return 0; }
    std::string GetName() override { return "Groups"; }
    std::string GetVersion() override { return "1.0"; }
    std::string GetInterfaceVersion() override { return "1.0"; }
    // Deletes the object itself, so a plug-in has to come from new and its pointer is dead after
    // this call.
    void PrepareForUnload() override { delete this; }
    void Init() override {}
    void DeInit() override {}
    void GetData(boost::shared_ptr<ICIMNamespace>,
                 std::vector<boost::shared_ptr<ICIMClass> >& classes) override {
        for (boost::shared_ptr<ICIMClass>& cimClass : classes) {
            boost::shared_ptr<ICIMInstance> instance = cimClass->CreateInstance(TCIMContext());
            // The Id is the class name with "1" appended, so First gives "First1"; the expected
            // answers are written in this form.
            instance->SetProperty("Id", TCIMValue(cimClass->GetName(TCIMContext()) + "1"),
                                  TCIMContext());
            // The process id is read where GetData runs, so it identifies the collecting process
            // and not the one that created the plug-in. The cast matches the uint32 of the schema.
            instance->SetProperty("Process", TCIMValue(static_cast<unsigned>(getpid())),
                                  TCIMContext());
            instance->Commit(TCIMContext());
        }
    }
    std::vector<TPluginClassGroup> GetClassGroups() override { return fGroups; }
    TPluginPrograms GetPrograms() override { return {"tools/", {}}; }

  private:
    std::vector<TPluginClassGroup> fGroups;
};

// Passes collections on, noting which group each collector was asked for.
class TNotingCollector : public IInventoryCollector {
  public:
    // The lane is the collector's position in the list given to the inventory source, kept apart
    // from the group requested, so a group sent through the wrong collector shows up as an unequal
    // pair. The mutex and the list are held by reference and have to outlive this object.
    TNotingCollector(std::unique_ptr<IInventoryCollector> inner, std::mutex& mutex,
                     std::vector<std::pair<unsigned, unsigned> >& asked, unsigned lane)
        : fInner(std::move(inner)), fMutex(mutex), fAsked(asked), fLane(lane) {}
    bool Start(std::string& error) override { return fInner->Start(error); }
    TGroupInventory Collect(EInventoryGroup group) override {
        {
            // The lock covers only the note and is released before the inner collection starts, so
            // collectors working at the same time don't wait for one another. Noting first also
            // records a collection that then fails.
            std::lock_guard<std::mutex> lock(fMutex);
            fAsked.emplace_back(fLane, group);
        }
        return fInner->Collect(group);
    }
    void Stop() override { fInner->Stop(); }

  private:
    std::unique_ptr<IInventoryCollector> fInner;
    std::mutex& fMutex;
    std::vector<std::pair<unsigned, unsigned> >& fAsked;
    unsigned fLane;
};

// The answer of the inventory handler to an EnumerateInstances of the class.
std::string Enumerate(const TCimHandler& handler, const std::string& className) {
    // Builds the CIM-XML request by hand and gives it straight to the handler, with no connection
    // involved. The class name goes into the XML unescaped.
    std::shared_ptr<TCimCall> call = std::make_shared<TCimCall>();
    call->verb = "POST";
    call->headers = {{"Content-Type", "application/xml"},
                     {"CIMOperation", "MethodCall"},
                     {"CIMMethod", "EnumerateInstances"},
                     {"CIMObject", "root/cimv2"}};
    call->body =
        "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" "
        "PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"EnumerateInstances\">"
        "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"cimv2\"/>"
        "</LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"ClassName\"><CLASSNAME NAME=\"" +
        className + "\"/></IPARAMVALUE></IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>";
    call->client = "127.0.0.1";
    // Work the handler passes on runs at once on the thread that submits it.
    call->workers = [](std::function<void()> job) { job(); };
    // The callback writes to these locals by reference and may run on another thread, so this
    // function must not return before the answer has arrived.
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::string body;
    // Notifies while still holding the lock, so the waiting side cannot return and destroy the
    // condition variable during notify_all.
    handler(call, [&](TCimHttpAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex);
        body = answer.body;
        done = true;
        answered.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate handles an answer given before the wait begins. There is no time limit, so a
    // handler that doesn't answer blocks the test.
    answered.wait(lock, [&] { return done; });
    return body;
}

// The values of a property in the answer, one per instance, in order.
std::vector<std::string> Values(const std::string& answer, const std::string& property) {
    std::vector<std::string> values;
    // The closing quote is part of the search text, so "Id" doesn't match a property whose name
    // merely starts with Id.
    const std::string start = "<PROPERTY NAME=\"" + property + "\"";
    for (size_t at = answer.find(start); at != std::string::npos; at = answer.find(start, at + 1)) {
        // Skips the 7 characters of "<VALUE>" to reach the text itself. Each matching property
        // needs a VALUE element, since this is a plain text search that doesn't stop at the end of
        // the property.
        const size_t value = answer.find("<VALUE>", at) + 7;
        values.push_back(answer.substr(value, answer.find("</VALUE>", value) - value));
    }
    return values;
}

}  // namespace

TEST(ServerPluginGroups, EachGroupIsCollectedAndAnsweredByAProcessOfItsOwn) {
    const TCIMSchema schema = TCIMSchema::ParseMOF(kSchema);
    struct TCase {
        std::vector<TPluginClassGroup> groups;
        std::string asked;
        std::vector<std::pair<unsigned, unsigned> > collected;  // lane, group
        std::vector<std::string> answered;                      // Id of each instance
    };
    // The position in this list is the group number: First is 0, Second 1 and Third 2.
    const std::vector<TPluginClassGroup> three = {
        {{{"First", true}}, "first"}, {{{"Second", true}}, "second"}, {{{"Third", true}}, "third"}};
    // Asking for Third expects the single pair {2, 2}, so groups 0 and 1 must stay uncollected.
    // The last case has one group, which shows that the number of processes follows the plug-in.
    const TCase cases[] = {
        {three, "Third", {{2, 2}}, {"Third1"}},
        // A class above those of every group is collected from all of them.
        {three, "Base", {{0, 0}, {1, 1}, {2, 2}}, {"First1", "Second1", "Third1"}},
        {{{{{"Only", true}}, "only"}}, "Only", {{0, 0}}, {"Only1"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.asked + " of " + std::to_string(test.groups.size()) + " groups");
        // What inventory-host does: the groups come from the loaded plug-in.
        TGroupsPlugin* loaded = new TGroupsPlugin(test.groups);
        std::string error;
        // Has to precede the uses of InventoryGroupCount() below, which set the number of
        // processes and of collectors.
        SetServedClasses(TInventoryClasses::Of(loaded, error));
        ASSERT_EQ("", error);
        TCollectorProcesses collections;
        ASSERT_TRUE(collections.Launch(
            InventoryGroupCount(),
            [&] { return MakePluginCollector([loaded](std::string&) { return loaded; }, schema); },
            {}, error))
            << error;
        // Declared before the source, so that they are destroyed after the collectors that refer
        // to them.
        std::mutex mutex;
        std::vector<std::pair<unsigned, unsigned> > asked;
        TInventorySource::TCollectors clients;
        // Lane and group start out equal: three groups give lanes 0, 1 and 2, each wrapping the
        // client of the same number.
        for (unsigned group = 0; group < InventoryGroupCount(); ++group)
            clients.emplace_back(new TNotingCollector(collections.Client(EInventoryGroup(group)),
                                                      mutex, asked, group));
        TInventorySource source(std::move(clients), std::chrono::seconds(60));
        ASSERT_TRUE(source.Start(error)) << error;

        const std::string answer = Enumerate(InventoryHandler(schema, source), test.asked);
        // Compared in order, so an enumeration of Base must return the instances in the order of
        // their groups.
        EXPECT_EQ(test.answered, Values(answer, "Id")) << answer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Collectors may note their groups in any order, so the pairs are sorted by lane and
            // then group. Duplicates remain, so a group collected twice fails the comparison.
            std::sort(asked.begin(), asked.end());
            EXPECT_EQ(test.collected, asked);
        }
        // Collected in other processes than this one, a different one for each group.
        const std::vector<std::string> processes = Values(answer, "Process");
        // A process id that occurs twice makes the set smaller than the list. For Base, three
        // instances must give three ids.
        std::set<std::string> distinct(processes.begin(), processes.end());
        EXPECT_EQ(processes.size(), distinct.size());
        EXPECT_EQ(0u, distinct.count(std::to_string(getpid())));

        EXPECT_TRUE(collections.Stop(std::chrono::milliseconds(10000)));
        EXPECT_TRUE(source.Stop(std::chrono::milliseconds(10000)));
        // Comes last because it deletes the plug-in, which the launched collectors were built on.
        loaded->PrepareForUnload();
    }
    // The served classes outlive a single case, so they are put back to the default for whatever
    // test runs next in this process.
    SetServedClasses(TInventoryClasses());
}

TEST(ServerPluginGroups, TheCountOfCollectionProcessesIsBounded) {
    // The two counts just outside the permitted range. The expected message has the limit written
    // out as 16, so it must change together with kMaxInventoryGroups.
    for (unsigned groups : {0u, kMaxInventoryGroups + 1}) {
        TCollectorProcesses collections;
        std::string error;
        // The factory yields a null collector, which is enough here because the launch has to be
        // refused for its count.
        EXPECT_FALSE(collections.Launch(
            groups, [] { return std::unique_ptr<IInventoryCollector>(); }, {}, error));
        EXPECT_EQ("cannot collect " + std::to_string(groups) +
                      " groups of classes: the server collects 1 to 16, each in a process of its "
                      "own",
                  error);
        // A refused launch must not leave a supervisor process behind.
        EXPECT_EQ(-1, collections.SupervisorPid());
    }
}
