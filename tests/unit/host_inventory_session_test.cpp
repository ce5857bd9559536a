// inventory-host's session with a plug-in: lifecycle order, requests, and failing requests.
#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>
#include <new>
#include <stdexcept>

#include "inventory_classes.h"
#include "inventory_session.h"
#include "vyn/cim_schema.h"
#include "vyn/core.h"
#include "vyn/core_logger.h"

using namespace NZORVYN20;

namespace {

// Records every call; GetData fails on request for "Throws", "Breaks" or "Starves", else commits
// one instance of each class.
class TScriptedPlugin : public IPluginCallbacks, public IPluginBasicQueryCallbacks {
  public:
    explicit TScriptedPlugin(std::vector<std::string>& calls) : fCalls(calls) {}
    int GetType() override { return Call("GetType"), 0; }
    std::string GetName() override { return Call("GetName"), "Scripted"; }
    std::string GetVersion() override { return Call("GetVersion"), "2.5"; }
    std::string GetInterfaceVersion() override { return Call("GetInterfaceVersion"), "1.0"; }
    void PrepareForUnload() override {
        Call("PrepareForUnload");
        delete this;
    }
    void Init() override { Call("Init"); }
    void DeInit() override { Call("DeInit"); }
    void GetData(boost::shared_ptr<ICIMNamespace>,
                 std::vector<boost::shared_ptr<ICIMClass> >& classes) override {
        std::string names;
        for (boost::shared_ptr<ICIMClass>& cimClass : classes) {
            const std::string& name = cimClass->GetName(TCIMContext());
            names += " " + name;
            if (name == "Throws") throw TVYNException(TVYNStatusCode(2));
            if (name == "Breaks") throw std::runtime_error("broken");
            if (name == "Starves") throw std::bad_alloc();
            cimClass->CreateInstance(TCIMContext())->Commit(TCIMContext());
        }
        Call("GetData" + names);
    }

  private:
    void Call(const std::string& name) { fCalls.push_back(name); }
    std::vector<std::string>& fCalls;
};

// Records what the session hands to the report writer, and keeps a weak handle on each instance.
class TRecordingWriter : public TReportWriter {
  public:
    void Begin(const TPluginIdentity& plugin) override {
        calls.push_back("Begin " + plugin.name + " " + plugin.version);
    }
    void BeginRequest(const TRequestOutcome& request) override {
        std::string call = "Request";
        for (const std::string& name : request.classes) call += " " + name;
        if (request.failed)
            call += " failed " + std::to_string(request.statusCode) + ": " + request.message;
        calls.push_back(call);
    }
    void Instance(const TCIMRepositoryInstance& instance) override {
        calls.push_back("Instance " + instance.GetClassName());
        written.push_back(
            boost::const_pointer_cast<TCIMRepositoryInstance>(instance.shared_from_this()));
    }
    void EndRequest() override { calls.push_back("EndRequest"); }
    void End(const TReportEnd& end) override {
        calls.push_back("End, " + std::to_string(end.log.size()) + " log entries");
    }

    std::vector<std::string> calls;
    std::vector<boost::weak_ptr<TCIMRepositoryInstance> > written;
};

}  // namespace

TEST(HostInventorySession, LifecycleAndRequestsGoOnAfterAFailingRequest) {
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(
        TCIMSchema::ParseMOF("class A {};\nclass B {};\nclass Throws {};\nclass Breaks {};\n"
                             "class Starves {};"));
    std::vector<std::string> calls;
    TRecordingWriter writer;
    TSessionOutcome outcome;
    TRecordingLogger::Instance().Clear();
    RunInventorySession(new TScriptedPlugin(calls), repository,
                        {{"A", "B", "A"}, {"A", "Throws", "B"}, {"Breaks"}, {"Starves"}, {"B"}},
                        writer, outcome);

    EXPECT_TRUE(outcome.lifecycleErrors.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"GetName", "GetVersion", "GetInterfaceVersion",
                                               "GetType", "Init", "GetData A B", "GetData B",
                                               "DeInit", "PrepareForUnload"}));
    // A class named twice is requested once. What was committed before a throw still belongs to
    // the failed request. Any other exception, running out of memory included, fails the request
    // with status 2.
    EXPECT_EQ(writer.calls,
              (std::vector<std::string>{
                  "Begin Scripted 2.5", "Request A B", "Instance A", "Instance B", "EndRequest",
                  "Request A Throws B failed 2: Not supported", "Instance A", "EndRequest",
                  "Request Breaks failed 2: unexpected exception: broken", "EndRequest",
                  "Request Starves failed 2: the plug-in ran out of memory", "EndRequest",
                  "Request B", "Instance B", "EndRequest", "End, 0 log entries"}));
    ASSERT_EQ(outcome.failedRequests.size(), 3u);

    // A request drops the earlier instances of its classes, and once written they are let go:
    // only the last A and the last B are still alive.
    EXPECT_EQ(repository->GetInstances("A").size(), 1u);
    EXPECT_EQ(repository->GetInstances("B").size(), 1u);
    ASSERT_EQ(writer.written.size(), 4u);
    EXPECT_TRUE(writer.written[0].expired());
    EXPECT_TRUE(writer.written[1].expired());
    EXPECT_FALSE(writer.written[2].expired());
    EXPECT_FALSE(writer.written[3].expired());
}

namespace {

// A plug-in of other classes than the LSI one, which tells the host its groups: "Fresh" and
// "Kept" are collected together, "Fresh" afresh; "Other" alone. Its collection of "Fresh" has
// a failed run.
class TGroupedPlugin : public TScriptedPlugin, public IPluginInventoryQuery {
  public:
    using TScriptedPlugin::TScriptedPlugin;
    void GetData(boost::shared_ptr<ICIMNamespace> ns,
                 std::vector<boost::shared_ptr<ICIMClass> >& classes) override {
        for (boost::shared_ptr<ICIMClass>& cimClass : classes)
            if (cimClass->GetName(TCIMContext()) == "Fresh")
                TOSSpecific::RecordRunFailure("tools/probe", "timed out");
        TScriptedPlugin::GetData(ns, classes);
    }
    std::vector<TPluginClassGroup> GetClassGroups() override {
        return {TPluginClassGroup{{{"Fresh", true}, {"Kept", false}}, "first"},
                TPluginClassGroup{{{"Other", true}}, "second"}};
    }
    TPluginPrograms GetPrograms() override { return {"tools/", {"probe"}}; }
};

}  // namespace

// A request answered from a collection with a failed run says so, also when it reuses the
// collection an earlier request of its group made; the host learns the groups from the plug-in.
TEST(HostInventorySession, RequestsOfAGroupCarryTheFailedRunsOfItsLastCollection) {
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(
        TCIMSchema::ParseMOF("class Fresh {};\nclass Kept {};\nclass Other {};"));
    std::vector<std::string> calls;
    TSessionOutcome outcome;
    TOSSpecific::ClearRunFailures();
    std::vector<size_t> failedRuns;
    struct TFailedRuns : TRecordingWriter {
        std::vector<size_t>& counts;
        explicit TFailedRuns(std::vector<size_t>& into) : counts(into) {}
        void BeginRequest(const TRequestOutcome& request) override {
            counts.push_back(request.failedRuns.size());
        }
    } counting(failedRuns);
    RunInventorySession(new TGroupedPlugin(calls), repository,
                        {{"Fresh"}, {"Kept"}, {"Other"}, {"Kept"}}, counting, outcome);
    EXPECT_TRUE(outcome.lifecycleErrors.empty());
    EXPECT_EQ((std::vector<size_t>{1, 1, 0, 1}), failedRuns);
    TOSSpecific::ClearRunFailures();
}

// What the host knows of a plug-in's classes is what the plug-in answers, or nothing.
TEST(HostInventoryClasses, AreWhatThePluginAnswers) {
    std::vector<std::string> calls;
    std::string error;
    TGroupedPlugin* grouped = new TGroupedPlugin(calls);
    const TInventoryClasses classes = TInventoryClasses::Of(grouped, error);
    grouped->PrepareForUnload();
    EXPECT_EQ("", error);
    EXPECT_EQ((std::vector<std::string>{"Fresh", "Kept", "Other"}), classes.FullInventory());
    EXPECT_EQ(2u, classes.GroupCount());
    EXPECT_EQ((std::vector<std::string>{"Other"}), classes.GroupClasses(1));
    EXPECT_TRUE(classes.GroupClasses(2).empty());
    size_t group = 9;
    bool afresh = true;
    EXPECT_TRUE(classes.Collection("Kept", group, afresh));
    EXPECT_EQ(0u, group);
    EXPECT_FALSE(afresh);
    EXPECT_FALSE(classes.Collection("kept", group, afresh));  // names compare exactly
    EXPECT_EQ("tools/", classes.Programs().directory);

    // A plug-in that does not answer the query serves no class the host would know of.
    TScriptedPlugin* plain = new TScriptedPlugin(calls);
    EXPECT_TRUE(TInventoryClasses::Of(plain, error).FullInventory().empty());
    plain->PrepareForUnload();
    EXPECT_EQ("", error);
}
