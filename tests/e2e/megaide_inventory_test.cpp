// The whole MegaIDE inventory of the megaide machine: every instance and association class in one
// request, through the host's session and JSON report as inventory-host makes them, with the
// plug-in's real MegaIDE runner starting the machine's hyperlin. The runner's pauses go to its
// seam instead of sleeping; everything is checked from that single run.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "collect/lsi_ide_helper.h"
#include "gtest/gtest.h"
#include "inventory/lsi_information.h"
#include "inventory_session.h"
#include "json_printer.h"
#include "plugin/lsi_controller_plugin.h"
#include "support/e2e_support.h"
#include "support/plugin_classes.h"
#include "support/session_run.h"
#include "vyn/cim_schema.h"

using nlohmann::json;

namespace {

std::string Path(const json& instance) { return instance.value("path", ""); }

// Antecedent and dependent paths of every instance of an association class.
std::vector<std::pair<std::string, std::string>> Pairs(const json& output,
                                                       const std::string& className) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const json& link : InstancesOf(output, className)) {
        pairs.emplace_back(PropertyOf(link, "Antecedent").get<std::string>(),
                           PropertyOf(link, "Dependent").get<std::string>());
    }
    return pairs;
}

// The process on the megaide machine as sim/run sets it up: its directory, its tools first on
// PATH; restored afterwards.
class TOnMegaideMachine {
  public:
    TOnMegaideMachine() {
        const std::string machine = std::string(LSI_SIM_DIR) + "/machines/megaide";
        fPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (std::string(LSI_SIM_DIR) + "/bin:" + fPath).c_str(), 1);
        setenv("LSI_SIM_MACHINE", machine.c_str(), 1);
        if (getcwd(fPrevious, sizeof fPrevious) == nullptr) fPrevious[0] = '\0';
        fEntered = chdir(machine.c_str()) == 0;
        LSIIDEHelper::SetPause([this](std::chrono::milliseconds pause) {
            pauses.push_back(static_cast<unsigned int>(pause.count()));
        });
    }
    ~TOnMegaideMachine() {
        LSIIDEHelper::ResetSeams();
        if (fEntered && fPrevious[0] != '\0' && chdir(fPrevious) != 0) ADD_FAILURE();
        unsetenv("LSI_SIM_MACHINE");
        setenv("PATH", fPath.c_str(), 1);
    }
    bool Entered() const { return fEntered; }

    std::vector<unsigned int> pauses;

  private:
    std::string fPath;
    char fPrevious[4096] = {};
    bool fEntered = false;
};

TEST(MegaideInventoryTest, PublishesTheControllerItsMirrorAndDrivesWithTheirLinks) {
    TOnMegaideMachine machine;
    ASSERT_TRUE(machine.Entered());
    const TInProcessSession session({MegaIdeInventoryClasses()});
    EXPECT_TRUE(session.outcome.lifecycleErrors.empty());
    const json& output = session.output;

    // The real runner ran, pausing before each read: two seconds before each read of the
    // identification dump, one before every other.
    EXPECT_FALSE(machine.pauses.empty());
    EXPECT_NE(machine.pauses.end(), std::find(machine.pauses.begin(), machine.pauses.end(), 2000u));
    ASSERT_EQ(1u, output["requests"].size());
    EXPECT_TRUE(output["requests"][0]["error"].is_null()) << output["requests"][0]["error"];
    EXPECT_TRUE(output["schemaViolations"].empty()) << output["schemaViolations"];

    // The controller.
    const std::vector<json> controllers = InstancesOf(output, "ZORSG_LSIIDEProtocolController");
    ASSERT_EQ(1u, controllers.size());
    const json& controller = controllers[0];
    EXPECT_EQ("LSIIDEController1", PropertyOf(controller, "DeviceID"));
    EXPECT_EQ(1, PropertyOf(controller, "ControllerNum"));
    EXPECT_EQ("LSI MegaIDE", PropertyOf(controller, "ControllerType"));
    EXPECT_EQ("0F", PropertyOf(controller, "ControllerDevNum"));
    EXPECT_EQ(json({"LSI MegaRaid", "Controller:1"}),
              PropertyOf(controller, "OtherIdentifyingInfo"));

    // The mirror of drives 0 and 1.
    const std::vector<json> arrays = InstancesOf(output, "ZORSG_LSIIDELogicalDisk");
    ASSERT_EQ(1u, arrays.size());
    EXPECT_EQ("LSIIDEController1Volume1", PropertyOf(arrays[0], "DeviceID"));
    EXPECT_EQ(0, PropertyOf(arrays[0], "VolumeNumber"));
    EXPECT_EQ(1, PropertyOf(arrays[0], "RAIDLevel"));
    EXPECT_EQ(64, PropertyOf(arrays[0], "BlockSize"));
    EXPECT_EQ(1, PropertyOf(arrays[0], "TotalStripe"));
    EXPECT_EQ(json({0, 1}), PropertyOf(arrays[0], "PhysicalHardDisks"));

    // Two drives and the unused slot, with the firmware revisions decoded from the dump.
    const struct {
        const char* deviceId;
        int targetId;
        int driveStatus;
        const char* model;
        const char* serial;
        unsigned long long size;
        const char* where;
        const char* firmware;
    } drives[] = {
        {"LSIIDEController1Physical1", 0, 1, "NORTHPEAK NP8040A", "NP40A1103817", 76319,
         "Channel:0 Drive:0", "3.06"},
        {"LSIIDEController1Physical2", 1, 1, "NORTHPEAK NP8040A", "NP40A1104022", 76319,
         "Channel:0 Drive:1", "3.06R2"},
        {"LSIIDEController1Physical3", 255, 0, "", "", 0, "Channel:0 Drive:255", ""},
    };
    const std::vector<json> disks = InstancesOf(output, "ZORSG_LSIIDEDiskDrive");
    const std::vector<json> firmware = InstancesOf(output, "ZORSG_LSIIDEFirmwareElement");
    ASSERT_EQ(3u, disks.size());
    ASSERT_EQ(3u, firmware.size());
    for (size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(drives[j].deviceId);
        EXPECT_EQ(drives[j].deviceId, PropertyOf(disks[j], "DeviceID"));
        EXPECT_EQ(0, PropertyOf(disks[j], "Bus"));
        EXPECT_EQ(drives[j].targetId, PropertyOf(disks[j], "TargetID"));
        EXPECT_EQ(drives[j].driveStatus, PropertyOf(disks[j], "DriveStatus"));
        EXPECT_EQ(drives[j].model, PropertyOf(disks[j], "ModelString"));
        EXPECT_EQ(drives[j].serial, PropertyOf(disks[j], "SerialNumber"));
        EXPECT_EQ(drives[j].size, PropertyOf(disks[j], "MaxMediaSize"));
        EXPECT_EQ(json({"LSI MegaRaid", drives[j].where}),
                  PropertyOf(disks[j], "OtherIdentifyingInfo"));
        EXPECT_EQ("LSIIDE Disk Firmware1Physical" + std::to_string(j + 1),
                  PropertyOf(firmware[j], "SoftwareElementID"));
        EXPECT_EQ(drives[j].firmware, PropertyOf(firmware[j], "Version"));
    }
    // Transfer modes and feature flags of a present drive.
    const std::map<std::string, int> codes = {
        {"MaxPIOModeSupport", 4},  {"MaxMDMAModeSupport", 2}, {"MaxUDMAModeSupport", 5},
        {"MDMAModeProgrammed", 3}, {"UDMAModeProgrammed", 5}, {"SMARTFeatureSupport", 0},
        {"HOSTFeatureSupport", 1}, {"PwrFeatureSupport", 0},  {"SMARTFeatureEnable", 0},
        {"HOSTFeatureEnabled", 1}, {"PwrFeatureEnable", 1},
    };
    for (const auto& code : codes) {
        EXPECT_EQ(code.second, PropertyOf(disks[0], code.first)) << code.first;
    }
    EXPECT_EQ("156301488", PropertyOf(disks[0], "MaxAddSector"));

    const std::vector<json> bios = InstancesOf(output, "ZORSG_LSIIDEBIOSElement");
    ASSERT_EQ(1u, bios.size());
    EXPECT_EQ("LSIIDE Bios1", PropertyOf(bios[0], "SoftwareElementID"));
    // The version hyperlin /V prints.
    EXPECT_EQ("2.04.08  Build 1119", PropertyOf(bios[0], "Version"));
    EXPECT_EQ("LSI Logic Corporation", PropertyOf(bios[0], "Manufacturer"));

    // Every association links the published instances by their paths.
    typedef std::vector<std::pair<std::string, std::string>> TPairs;
    EXPECT_EQ(TPairs({{Path(controller), Path(arrays[0])}}),
              Pairs(output, "ZORSG_LSIIDEProtocolControllerForUnit"));
    TPairs toDisks, toFirmware;
    for (size_t j = 0; j < 3; ++j) {
        toDisks.emplace_back(Path(controller), Path(disks[j]));
        toFirmware.emplace_back(Path(firmware[j]), Path(disks[j]));
    }
    EXPECT_EQ(toDisks, Pairs(output, "ZORSG_LSIIDEProtocolControllerForPhysicalDisk"));
    EXPECT_EQ(toFirmware, Pairs(output, "ZORSG_LSIIDEControllerFirmwareElement"));
    EXPECT_EQ(TPairs({{Path(bios[0]), Path(controller)}}),
              Pairs(output, "ZORSG_LSIIDEControllerBIOSElement"));

    // The boot-sector reads: drive 0 succeeds, drive 1 fails, the empty slot is not read; the
    // runner itself reports no trouble.
    std::map<std::string, int> messages;
    for (const json& entry : output["log"]) ++messages[entry.value("message", "")];
    EXPECT_GT(messages["LSIIDE Disk read successfully"], 0);
    EXPECT_GT(messages["LSIIDE Disk read failed"], 0);
    EXPECT_GT(messages["Entering Parse Hex"], 0);
    for (const char* trouble : {"Error reading Pipe", "Error closing Pipe", "length < 0"}) {
        EXPECT_EQ(0, messages[trouble]) << trouble;
    }
}

}  // namespace
