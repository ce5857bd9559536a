// inventory-host's session with a plug-in: lifecycle order, requests, and failing requests.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "inventory_session.h"
#include "vyn/cim_schema.h"
#include "vyn/core.h"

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

}  // namespace

TEST(HostInventorySession, LifecycleAndRequestsGoOnAfterAFailingRequest) {
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(
        TCIMSchema::ParseMOF("class A {};\nclass B {};\nclass Throws {};\nclass Breaks {};\n"
                             "class Starves {};"));
    std::vector<std::string> calls;
    TInventoryReport report;
    std::vector<std::string> lifecycleErrors;
    RunInventorySession(new TScriptedPlugin(calls), repository,
                        {{"A", "B", "A"}, {"A", "Throws", "B"}, {"Breaks"}, {"Starves"}, {"B"}},
                        report, lifecycleErrors);

    EXPECT_TRUE(lifecycleErrors.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"GetName", "GetVersion", "GetInterfaceVersion",
                                               "GetType", "Init", "GetData A B", "GetData B",
                                               "DeInit", "PrepareForUnload"}));
    EXPECT_EQ(report.pluginName, "Scripted");
    EXPECT_EQ(report.pluginVersion, "2.5");
    ASSERT_EQ(report.requests.size(), 5u);

    // A class named twice is requested once.
    EXPECT_FALSE(report.requests[0].failed);
    EXPECT_EQ(report.requests[0].classes, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(report.requests[0].instances.size(), 2u);
    // What was committed before the throw still belongs to the failed request.
    EXPECT_TRUE(report.requests[1].failed);
    EXPECT_EQ(report.requests[1].statusCode, 2);
    EXPECT_EQ(report.requests[1].message, "Not supported");
    ASSERT_EQ(report.requests[1].instances.size(), 1u);
    EXPECT_EQ(report.requests[1].instances[0]->GetClassName(), "A");
    // Any other exception, running out of memory included, fails the request with status 2.
    for (size_t failing : {2u, 3u}) {
        EXPECT_TRUE(report.requests[failing].failed);
        EXPECT_EQ(report.requests[failing].statusCode, 2);
    }
    EXPECT_NE(report.requests[2].message.find("broken"), std::string::npos);
    EXPECT_NE(report.requests[3].message.find("out of memory"), std::string::npos);
    EXPECT_FALSE(report.requests[4].failed);
    EXPECT_TRUE(AnyRequestFailed(report));

    // A request drops the earlier instances of its classes.
    EXPECT_EQ(repository->GetInstances("A").size(), 1u);
    EXPECT_EQ(repository->GetInstances("B").size(), 1u);
}
