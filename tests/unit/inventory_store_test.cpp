/*
 * Pins down the rules of the in-memory inventory: a controller's own values are write-once, its
 * item tables grow in order up to a bound, and the store deals in copies. Controllers are filled
 * first and then handed to the single TLSIInformation instance, which the fixture creates before
 * each test and clears after it. Reads of missing keys or rows give an empty string and not an
 * error. The recorded family belongs to one life of the instance and is lost when that is cleared.
 */
#include <gtest/gtest.h>

#include "inventory/lsi_information.h"

namespace {

class InventoryStore : public ::testing::Test {
  protected:
    void SetUp() override { TLSIInformation::Initialize(); }
    // Runs even after a test that has already cleared the store itself, so a second ClearInstance
    // has to be harmless.
    void TearDown() override { TLSIInformation::ClearInstance(); }
};

TEST_F(InventoryStore, ControllerKeepsTheFirstValueAndReadsMissingKeysAsEmpty) {
    TLSIController controller;
    EXPECT_EQ("", controller.getControllerInformation(eCtrlType));
    controller.setControllerInformation(eCtrlType, "SAS1064");
    controller.setControllerInformation(eCtrlType, "LSI53C1030");
    EXPECT_EQ("SAS1064", controller.getControllerInformation(eCtrlType));
    // An empty first value is a value too.
    controller.setControllerInformation(eCtrlVolumeID, "");
    // The stored empty string blocks this write. Code that fills a controller must therefore not
    // store "" for a value it means to supply later.
    controller.setControllerInformation(eCtrlVolumeID, "5");
    EXPECT_EQ("", controller.getControllerInformation(eCtrlVolumeID));
}

TEST_F(InventoryStore, ItemTablesAppendWholeMapsInOrder) {
    TLSIController controller;
    EXPECT_EQ(0u, controller.getLogicalVectorSize());
    controller.setLogicalInformation({{eLogVolumeNumber, "0"}, {eLogRAIDLevel, "1"}});
    controller.setLogicalInformation({{eLogVolumeNumber, "1"}});
    controller.setPhysicalInformation({{ePhysTargetID, "9"}});
    controller.setEnclosureInformation({{eEnclNumSlots, "8"}});

    EXPECT_EQ(2u, controller.getLogicalVectorSize());
    EXPECT_EQ(1u, controller.getPhysicalVectorSize());
    EXPECT_EQ(1u, controller.getEnclosureVectorSize());
    EXPECT_EQ("1", controller.getLogicalInformation(1, eLogVolumeNumber));
    EXPECT_EQ("", controller.getLogicalInformation(1, eLogVolumeID));
    EXPECT_EQ("9", controller.getPhysicalInformation(0, ePhysTargetID));
    EXPECT_EQ("8", controller.getEnclosureInformation(0, eEnclNumSlots));
    // Beyond the table reads as a missing key instead of past the end.
    EXPECT_EQ("", controller.getPhysicalInformation(5, ePhysTargetID));
}

// Each kind of item stops at the controller's bound, which is never above 1024; what is past it
// is left out and counted.
TEST_F(InventoryStore, ItemTablesStopAtTheControllersBound) {
    // Row by row: with no bound set, 1030 items leave 1024 kept and 6 left out; a bound of 2 keeps
    // 2 of 5; a bound of 5000 is cut to 1024; 4 items against a bound of 4 all fit.
    const struct {
        unsigned int bound;  // 0: not set
        unsigned int offered;
        unsigned int kept;
    } cases[] = {{0, 1030, 1024}, {2, 5, 2}, {5000, 1030, 1024}, {4, 4, 4}};
    for (const auto& c : cases) {
        TLSIController controller;
        if (c.bound != 0) controller.setItemBound(c.bound);
        unsigned int accepted = 0;
        for (unsigned int i = 0; i < c.offered; ++i) {
            // The setter's result adds 1 for an item that was kept and 0 for one that was left
            // out, so the sum must equal the table size.
            accepted += controller.setLogicalInformation({{eLogVolumeNumber, std::to_string(i)}});
            controller.setPhysicalInformation({});
            controller.setEnclosureInformation({});
        }
        EXPECT_EQ(c.kept, accepted) << c.bound;
        EXPECT_EQ(c.kept, controller.getLogicalVectorSize());
        EXPECT_EQ(c.kept, controller.getPhysicalVectorSize());
        EXPECT_EQ(c.kept, controller.getEnclosureVectorSize());
        // The last kept item carries the number kept - 1, for example "1" with a bound of 2, which
        // shows that the earliest items stay and the later ones are dropped.
        EXPECT_EQ(std::to_string(c.kept - 1),
                  controller.getLogicalInformation(c.kept - 1, eLogVolumeNumber));
        for (unsigned int leftOut : {controller.logicalLeftOut(), controller.physicalLeftOut(),
                                     controller.enclosureLeftOut()})
            EXPECT_EQ(c.offered - c.kept, leftOut) << c.bound;
    }
}

TEST_F(InventoryStore, StoreHandsOutCopiesThatOutliveIt) {
    TLSIController controller;
    controller.setControllerInformation(eCtrlNum, "0");
    TLSIInformation::GetInstance()->setControllers(&controller);
    // The type was still unset when the store took the controller, so the write-once rule cannot
    // explain the empty value read below; only a separate copy can.
    controller.setControllerInformation(eCtrlType, "changed after storing");
    TLSIInformation::GetInstance()->setAssociations(0, "LSISCSIController1 Firmware");

    std::vector<TLSIController> copy = TLSIInformation::GetInstance()->getControllers();
    ASSERT_EQ(1u, copy.size());
    EXPECT_EQ("", copy[0].getControllerInformation(eCtrlType));
    copy[0].setControllerInformation(eCtrlType, "local");
    EXPECT_EQ("", TLSIInformation::GetInstance()->getControllers()[0].getControllerInformation(
                      eCtrlType));

    std::vector<TLSIAssociations> records = TLSIInformation::GetInstance()->getAssociations();
    // The store goes away before the copies are read, so a copy that still pointed into it would
    // be dangling in the checks below.
    TLSIInformation::ClearInstance();
    EXPECT_EQ(nullptr, TLSIInformation::GetInstance());
    EXPECT_EQ("0", copy[0].getControllerInformation(eCtrlNum));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0, records[0].getAssociationsController());
    EXPECT_EQ("LSISCSIController1 Firmware", records[0].getAssociationsName());
}

TEST_F(InventoryStore, AStoreWithoutARecordedFamilyMatchesNoFamily) {
    // With no family recorded, the type must compare unequal to each of these, or a fresh store
    // would pass for one of them.
    for (eLsiType family : {eLsi1030, eLsiIDE, eLsi1064})
        EXPECT_NE(family, TLSIInformation::GetControllerType());
    TLSIInformation::SetControllerType(eLsi1064);
    EXPECT_EQ(eLsi1064, TLSIInformation::GetControllerType());
    // A new store starts without a family again.
    TLSIInformation::ClearInstance();
    TLSIInformation::Initialize();
    EXPECT_NE(eLsi1064, TLSIInformation::GetControllerType());
}

}  // namespace
