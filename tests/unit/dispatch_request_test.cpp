// Request dispatch: when a collection runs, which store serves which class, and the mixed
// request error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"
#include "support/recorded_machine.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"
#include "vyn/core_logger.h"

using namespace NZORVYN20;

namespace {

const char kCat[] = "cat /proc/scsi/scsi";

// A class the schema does not know, of neither family group.
class TForeignClass : public ICIMClass {
  public:
    explicit TForeignClass(const std::string& name) : fName(name) {}
    const std::string& GetName(TCIMContext) override { return fName; }
    boost::shared_ptr<ICIMInstance> CreateInstance(TCIMContext) override {
        return boost::shared_ptr<ICIMInstance>();
    }
    void EnumerateInstances(TInstanceCallback, int, TCIMContext) override {}

  private:
    std::string fName;
};

class DispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TLSIInformation::ClearInstance();
        TRecordingLogger::Instance().Clear();
        repository = TCIMRepository::Create(TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
        // Both families' utilities are there, so that every collection begins with its VMware
        // check, which the tests count.
        spawn.Install("./lsicontroller/cfggen");
        spawn.Install("./lsicontroller/hyperlin");
    }
    void TearDown() override { TLSIInformation::ClearInstance(); }

    // One SAS1064 controller whose report has all four sections but no status.
    void AnswerOneSasController() {
        spawn.Answer("./lsicontroller/cfggen 0 DISPLAY zorfru",
                     "Read configuration has been initiated for controller 0\n"
                     "Controller information\n  Controller type : SAS1064\n"
                     "IR Volume information\n"
                     "Physical device information\n  Initiator at ID #63\n"
                     "Enclosure information\n");
        spawn.Answer("./lsicontroller/cfggen 1 DISPLAY zorfru",
                     "Read configuration has been initiated for controller 1\n"
                     "controller not found\n");
    }

    void Request(const std::vector<std::string>& names) {
        TLSIControllerPluginCallbacks::TClassList classes;
        for (const std::string& name : names) {
            boost::shared_ptr<ICIMClass> cimClass = repository->GetClass(name, TCIMContext());
            classes.push_back(cimClass ? cimClass
                                       : boost::shared_ptr<ICIMClass>(new TForeignClass(name)));
        }
        plugin.GetData(repository, classes);
    }

    int CollectionRuns() const {
        return static_cast<int>(
            std::count(spawn.Commands().begin(), spawn.Commands().end(), std::string(kCat)));
    }

    size_t Published(const std::string& className) const {
        return repository->GetInstances(className).size();
    }

    TRecordedMachine spawn;
    boost::shared_ptr<TCIMRepository> repository;
    TLSIControllerPluginCallbacks plugin;
};

TEST_F(DispatchTest, CollectionRunsOnceUnlessARefreshClassAsksAgain) {
    struct Case {
        std::vector<std::vector<std::string>> requests;
        int runs;
    };
    const std::vector<Case> cases = {
        {{{"ZORSG_LSIDiskDrive"}, {"ZORSG_LSIDiskDrive"}}, 1},
        {{{"ZORSG_LSIDiskDrive", "ZORSG_LSILogicalDisk", "ZORSG_LSIDiskFirmware"}}, 1},
        {{{"ZORSG_lsiRawData"}, {"ZORSG_lsiRawData"}}, 2},
        {{{"ZORSG_LSIDiskDrive"}, {"ZORSG_LSIProtocolControllerForPhysicalDisk"}}, 2},
        {{{"ZORSG_lsiRawData", "ZORSG_LSIProtocolControllerForPhysicalDisk"}}, 2},
        {{{"ZORSG_LSIIDEDiskDrive"}, {"ZORSG_LSIIDEDiskDrive"}}, 1},
        {{{"ZORSG_LSIIDEDiskDrive"}, {"ZORSG_LSIIDEProtocolController"}}, 2},
        {{{"ZORSG_LSIIDEProtocolControllerForPhysicalDisk"},
          {"ZORSG_LSIIDEProtocolControllerForPhysicalDisk"}},
         2},
    };
    AnswerOneSasController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requests.front().front() + " ... " + c.requests.back().back());
        TLSIInformation::ClearInstance();
        spawn.Clear();
        for (const std::vector<std::string>& request : c.requests) Request(request);
        EXPECT_EQ(CollectionRuns(), c.runs);
    }
}

TEST_F(DispatchTest, EveryRawDataRequestPublishesAFreshCollection) {
    AnswerOneSasController();
    Request({"ZORSG_lsiRawData"});
    Request({"ZORSG_lsiRawData"});

    EXPECT_EQ(CollectionRuns(), 2);
    // A refresh replaces the store: the second answer holds one run's records, not two.
    EXPECT_EQ(TLSIInformation::GetInstance()->getRawData().size(), 4u);
    EXPECT_EQ(TLSIInformation::GetControllerType(), eLsi1064);
}

TEST_F(DispatchTest, MegaIdeClassAfterAScsiClassFailsTheRequest) {
    AnswerOneSasController();
    try {
        Request({"ZORSG_lsiRawData", "ZORSG_LSIIDEDiskDrive", "ZORSG_LSIDiskDrive"});
        FAIL() << "no exception";
    } catch (const TVYNException& failure) {
        EXPECT_EQ(failure.GetStatusCode().GetCode(), 2);
    }
    // The class before the foreign one was served.
    EXPECT_EQ(Published("ZORSG_lsiRawData"), 4u);
    EXPECT_EQ(CollectionRuns(), 1);
}

TEST_F(DispatchTest, ScsiClassAfterAMegaIdeClassFailsInTheSecondPass) {
    AnswerOneSasController();
    try {
        Request({"ZORSG_LSIIDEDiskDrive", "ZORSG_lsiRawData"});
        FAIL() << "no exception";
    } catch (const TVYNException& failure) {
        EXPECT_EQ(failure.GetStatusCode().GetCode(), 2);
    }
    // Pass 1 served the SCSI class; pass 2 collected afresh for MegaIDE (this machine has none).
    EXPECT_EQ(Published("ZORSG_lsiRawData"), 4u);
    EXPECT_EQ(CollectionRuns(), 2);
}

TEST_F(DispatchTest, ClassOfNeitherGroupAloneDoesNothing) {
    EXPECT_NO_THROW(Request({"ZORSG_SomethingElse", "ZORSG_LSIDiskDrive"}));
    EXPECT_EQ(CollectionRuns(), 1);

    TLSIInformation::ClearInstance();
    spawn.Clear();
    EXPECT_NO_THROW(Request({"ZORSG_SomethingElse"}));
    EXPECT_EQ(CollectionRuns(), 0);
    EXPECT_EQ(TLSIInformation::GetInstance(), nullptr);

    EXPECT_THROW(Request({"ZORSG_LSIDiskDrive", "ZORSG_SomethingElse"}), TVYNException);
}

TEST_F(DispatchTest, MachineWithoutControllersRecordsNoFamilyAndPublishesNothing) {
    spawn.Answer("./lsicontroller/cfggen 0 DISPLAY zorfru", "no controllers found\n");
    Request({"ZORSG_lsiRawData", "ZORSG_LSISCSIProtocolController", "ZORSG_LSIDiskFirmware"});
    Request({"ZORSG_LSIIDEDiskDrive"});

    ASSERT_NE(TLSIInformation::GetInstance(), nullptr);
    const eLsiType family = TLSIInformation::GetControllerType();
    EXPECT_TRUE(family != eLsi1030 && family != eLsi1064 && family != eLsiIDE);
    EXPECT_EQ(repository->CommitCount(), 0u);
    EXPECT_TRUE(plugin.GetControllerCount() == 0);
}

// A collection run that fails half-way (here the probe of the second controller, or memory
// running out) fails its request with status 2: it is logged, nothing of the run is kept or
// published, and the next request collects afresh.
TEST_F(DispatchTest, FailingCollectionRunFailsItsRequestAndKeepsNothing) {
    struct TCase {
        const char* failure;
        bool outOfMemory;
    };
    for (const TCase& c : {TCase{"spawn failed", false}, TCase{"std::bad_alloc", true}}) {
        SCOPED_TRACE(c.failure);
        TLSIInformation::ClearInstance();
        TRecordingLogger::Instance().Clear();
        spawn.Clear();
        spawn.Answer("./lsicontroller/cfggen 0 DISPLAY zorfru",
                     "Read configuration has been initiated for controller 0\n"
                     "Controller information\n  Controller type : SAS1064\n"
                     "IR Volume information\nPhysical device information\n"
                     "Target on ID #0\nDevice is a Hard disk\n");
        if (c.outOfMemory)
            spawn.FailWith("./lsicontroller/cfggen 1 DISPLAY zorfru", std::bad_alloc());
        else
            spawn.Fail("./lsicontroller/cfggen 1 DISPLAY zorfru", c.failure);

        try {
            Request({"ZORSG_LSIDiskDrive", "ZORSG_LSIDiskFirmware"});
            ADD_FAILURE() << "the request did not fail";
        } catch (const TVYNException& failed) {
            EXPECT_EQ(failed.GetStatusCode().GetCode(), 2);
        }
        std::vector<std::string> logged;
        for (const TLogEntry& entry : TRecordingLogger::Instance().Entries())
            if (entry.level == 3) logged.push_back(entry.message);
        EXPECT_THAT(logged, ::testing::ElementsAre(std::string("LSIController: collection run "
                                                               "failed: ") +
                                                   c.failure));
        EXPECT_EQ(TLSIInformation::GetInstance(), nullptr);
        EXPECT_EQ(repository->CommitCount(), 0u);

        // Once the machine answers, the next request collects afresh and publishes the drive.
        spawn.Answer("./lsicontroller/cfggen 1 DISPLAY zorfru", "controller not found\n");
        Request({"ZORSG_LSIDiskDrive"});
        EXPECT_EQ(CollectionRuns(), 2);
        EXPECT_EQ(Published("ZORSG_LSIDiskDrive"), 1u);
        repository = TCIMRepository::Create(TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
        // Both families' utilities are there, so that every collection begins with its VMware
        // check, which the tests count.
        spawn.Install("./lsicontroller/cfggen");
        spawn.Install("./lsicontroller/hyperlin");
    }
}

// On a machine with a SAS1064 and a MegaIDE controller, a request of one group after a store of
// the other collects afresh for its own group, in either order and within one request.
TEST_F(DispatchTest, RequestOfTheOtherGroupCollectsAfresh) {
    TRecordedMachine machine("sas1064");
    machine.AlsoAnswerFrom("./lsicontroller/hyperlin", "megaide");

    Request({"ZORSG_LSIIDEDiskDrive"});
    Request({"ZORSG_LSIDiskDrive"});
    Request({"ZORSG_LSIIDEDiskDrive"});
    EXPECT_EQ(Published("ZORSG_LSIDiskDrive"), 6u);
    EXPECT_EQ(Published("ZORSG_LSIIDEDiskDrive"), 2u * 3u);
    // A class of the same group reuses the store.
    machine.Clear();
    Request({"ZORSG_LSIIDELogicalDisk"});
    EXPECT_TRUE(machine.Commands().empty());

    // Both groups in one request: pass 2 collects for MegaIDE before the mixed-request error.
    TLSIInformation::ClearInstance();
    repository = TCIMRepository::Create(TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
    EXPECT_THROW(Request({"ZORSG_LSIIDEDiskDrive", "ZORSG_LSIDiskDrive"}), TVYNException);
    EXPECT_EQ(Published("ZORSG_LSIDiskDrive"), 6u);
    EXPECT_EQ(Published("ZORSG_LSIIDEDiskDrive"), 3u);
}

TEST_F(DispatchTest, RunThatSwitchedToCfg1030RecordsTheScsiFamily) {
    spawn.Answer("./lsicontroller/cfg1030 GETCONFIG 1 AD", "Controller information\n");
    Request({"ZORSG_lsiRawData"});

    EXPECT_EQ(TLSIInformation::GetControllerType(), eLsi1030);
    EXPECT_EQ(plugin.GetControllerCount(), 1u);
    EXPECT_EQ(Published("ZORSG_lsiRawData"), 1u);
}

}  // namespace
