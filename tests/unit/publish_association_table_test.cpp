/*
 * Tests the association records that CreateAssociations makes for the stored controllers: their
 * texts, controller numbers and order. Controllers are added first, then the family is set, then
 * the records are made and read back as plain pairs. The devices carry no properties, so the
 * expected texts rest on family and position alone.
 */
#include <string>
#include <utility>
#include <vector>

#include "support/publication_fixture.h"

namespace {

// Controller number first, then the text of the record.
typedef std::vector<std::pair<int, std::string> > TRecords;

class AssociationTable : public PublicationTest {
  protected:
    // Copies the records into pairs, so that one EXPECT_EQ compares a whole table, order included.
    TRecords Records() {
        TRecords records;
        for (TLSIAssociations& record : Store().getAssociations())
            records.push_back(
                std::make_pair(record.getAssociationsController(), record.getAssociationsName()));
        return records;
    }

    static TLSIController ControllerWith(unsigned int drives, unsigned int volumes) {
        TLSIController controller;
        // An empty property set still adds a device, and only the number of devices matters here.
        for (unsigned int j = 0; j < drives; ++j) controller.setPhysicalInformation({});
        for (unsigned int k = 0; k < volumes; ++k) controller.setLogicalInformation({});
        return controller;
    }
};

TEST_F(AssociationTable, RecordsPerFamilyAndNumbering) {
    // Two drives and one volume give 2 + 2 x 2 + 1 = 7 texts; each drive is directly followed by
    // its firmware.
    const std::vector<std::string> texts = {
        "LSISCSIController1 Firmware",        "LSISCSIController1 BIOS",
        "LSISCSIController1Physical Device1", "LSI Disk Firmware1Physical1",
        "LSISCSIController1Physical Device2", "LSI Disk Firmware1Physical2",
        "LSISCSIController1Volume1"};
    // cfg1030 counts controllers from 1, cfggen from 0; the identifiers count from 1 for both.
    for (eLsiType family : {eLsi1030, eLsi1064}) {
        // Clears the store for each family, or the second pass would also see the first pass's
        // controller.
        TLSIInformation::ClearInstance();
        TLSIInformation::Initialize();
        AddController(ControllerWith(2, 1));
        TLSIInformation::SetControllerType(family);
        fPlugin->CreateAssociations();
        TRecords expected;
        for (const std::string& text : texts)
            expected.push_back(std::make_pair(family == eLsi1030 ? 1 : 0, text));
        EXPECT_EQ(expected, Records()) << "family " << family;
    }
}

TEST_F(AssociationTable, LaterControllersAndBareControllers) {
    for (int k = 0; k < 9; ++k) AddController(ControllerWith(0, 0));
    AddController(ControllerWith(1, 0));
    TLSIInformation::SetControllerType(eLsi1030);
    fPlugin->CreateAssociations();
    TRecords records = Records();
    // Nine bare controllers give two records each, 18 in all, and the tenth adds four. Position 17
    // is therefore the last bare record, and 18 starts the tenth controller.
    ASSERT_EQ(9u * 2 + 4, records.size());
    EXPECT_EQ(std::make_pair(9, std::string("LSISCSIController9 BIOS")), records[17]);
    EXPECT_EQ((TRecords{{10, "LSISCSIController10 Firmware"},
                        {10, "LSISCSIController10 BIOS"},
                        {10, "LSISCSIController10Physical Device1"},
                        {10, "LSI Disk Firmware10Physical1"}}),
              TRecords(records.begin() + 18, records.end()));
}

TEST_F(AssociationTable, MegaIDERecordsNameThePublishedIdentifiers) {
    AddController(ControllerWith(2, 1));
    TLSIInformation::SetControllerType(eLsiIDE);
    fPlugin->CreateAssociations();
    // The BIOS record carries the BIOS element's SoftwareElementID, which is what links it.
    EXPECT_EQ((TRecords{{1, "LSISCSIController1LSIIDE Firmware"},
                        {1, "LSIIDE Bios1"},
                        {1, "LSIIDEController1Physical1"},
                        {1, "LSIIDE Disk Firmware1Physical1"},
                        {1, "LSIIDEController1Physical2"},
                        {1, "LSIIDE Disk Firmware1Physical2"},
                        {1, "LSIIDEController1Volume1"}}),
              Records());
}

}  // namespace
