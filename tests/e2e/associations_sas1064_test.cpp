// The SCSI and SAS association classes published for the sas1064 machine: every pair links
// instances published in the same run, and only the ones that belong together.
#include <gtest/gtest.h>

#include <string>

#include "support/inventory_run.h"

namespace {

using nlohmann::json;

// Compares the association pairs published for the sas1064 machine with complete expected lists,
// so a missing pair fails as well as a wrong one. The fixture's tests read the output of
// ScsiSasInventoryOf, and RoleOrder adds the order of the reference properties, which the pairs do
// not show. The last test stands outside the fixture because it runs the host itself with a chosen
// set of classes.
class Sas1064Associations : public ::testing::Test {
  protected:
    const json& Output() { return ScsiSasInventoryOf("sas1064").output; }

    // Names of the two references in the order they were set.
    json RoleOrder(const std::string& className) {
        const std::vector<json> associations = InstancesOf(Output(), className);
        // A JSON null differs from any expected array, so a class without associations fails the
        // comparison instead of indexing an empty vector.
        if (associations.empty()) return nullptr;
        json order = json::array();
        // Only the first association is looked at; it stands for the whole class.
        for (const json& property : associations[0]["properties"])
            order.push_back(property["name"]);
        return order;
    }
};

TEST_F(Sas1064Associations, ControllersWithTheirVolumesAndDrives) {
    // A fatal check, because the comparisons below mean little if the host failed.
    ASSERT_EQ(0, ScsiSasInventoryOf("sas1064").exitCode);
    EXPECT_EQ(json::array(), Output()["schemaViolations"]);
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1", "LSISCSIController1Volume1"],
        ["LSISCSIController2", "LSISCSIController2Volume1"]])"),
              LinksOf(Output(), "ZORSG_LSIProtocolControllerForUnit"));
    // A braced list of two plain strings becomes a JSON array, not an object, so this compares
    // order as well as names.
    EXPECT_EQ(json({"Dependent", "Antecedent"}), RoleOrder("ZORSG_LSIProtocolControllerForUnit"));

    // The enclosure services device is a drive of the second controller too.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1", "LSISCSIController1Physical Device1"],
        ["LSISCSIController1", "LSISCSIController1Physical Device2"],
        ["LSISCSIController2", "LSISCSIController2Physical Device1"],
        ["LSISCSIController2", "LSISCSIController2Physical Device2"],
        ["LSISCSIController2", "LSISCSIController2Physical Device3"],
        ["LSISCSIController2", "LSISCSIController2Physical Device4"]])"),
              LinksOf(Output(), "ZORSG_LSIProtocolControllerForPhysicalDisk"));
    // The reverse of the order for volumes, although both pair lists name the controller first.
    EXPECT_EQ(json({"Antecedent", "Dependent"}),
              RoleOrder("ZORSG_LSIProtocolControllerForPhysicalDisk"));
}

TEST_F(Sas1064Associations, ControllerFirmwareAndBIOS) {
    // The element comes first and its controller second; the number in both must agree, so
    // firmware 2 may not be linked to controller 1.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1 Firmware", "LSISCSIController1"],
        ["LSISCSIController2 Firmware", "LSISCSIController2"]])"),
              LinksOf(Output(), "ZORSG_LSIControllerFirmwareElement"));
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1 BIOS", "LSISCSIController1"],
        ["LSISCSIController2 BIOS", "LSISCSIController2"]])"),
              LinksOf(Output(), "ZORSG_LSIControllerBIOSElement"));
    EXPECT_EQ(json({"Dependent", "Antecedent"}), RoleOrder("ZORSG_LSIControllerBIOSElement"));
}

// Six drives give five pairs: the second controller's Device1 is left out and its disks keep the
// numbers 2 to 4 instead of moving up. The two identifiers of a pair differ by one space, before
// "Physical".
TEST_F(Sas1064Associations, EachDiskWithItsOwnFirmware) {
    // The second controller's disks follow its enclosure services device, which has none.
    EXPECT_EQ(json::parse(R"([
        ["LSISCSIController1 Physical Device1", "LSISCSIController1Physical Device1"],
        ["LSISCSIController1 Physical Device2", "LSISCSIController1Physical Device2"],
        ["LSISCSIController2 Physical Device2", "LSISCSIController2Physical Device2"],
        ["LSISCSIController2 Physical Device3", "LSISCSIController2Physical Device3"],
        ["LSISCSIController2 Physical Device4", "LSISCSIController2Physical Device4"]])"),
              LinksOf(Output(), "ZORSG_LSIDiskFirmware"));
    EXPECT_EQ(json({"Dependent", "Antecedent"}), RoleOrder("ZORSG_LSIDiskFirmware"));
}

TEST(Sas1064AssociationsAlone, NoPartnersPublishedGivesNoAssociations) {
    // Controllers are requested but neither volumes, drives nor disk firmware, so the first
    // association class lacks one side and the second lacks both.
    const TInventoryRun run = RunInventoryHost(
        "sas1064", {"ZORSG_LSISCSIProtocolController", "ZORSG_LSIProtocolControllerForUnit",
                    "ZORSG_LSIDiskFirmware"});
    ASSERT_EQ(0, run.exitCode) << run.stderrText;
    // Must be fatal, since the lines below index three requests.
    ASSERT_EQ(3u, run.output["requests"].size());
    // Two controllers show that the store was filled, so the empty results below come from the
    // absent partners.
    EXPECT_EQ(2u, run.output["requests"][0]["instances"].size());
    // Requests 1 and 2 are the association classes. Finding nothing to pair must give an empty
    // list without an error.
    for (int k : {1, 2}) {
        EXPECT_TRUE(run.output["requests"][k]["error"].is_null());
        EXPECT_EQ(json::array(), run.output["requests"][k]["instances"]);
    }
}

}  // namespace
