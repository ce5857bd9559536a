#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"
#include "support/parse_fixture.h"
#include "support/recorded_machine.h"
#include "vyn/core_logger.h"

namespace {

class PhysicalDriveParsing : public ParseTest {};

const std::string kScsiDevices =
    "Physical device information\n"
    "Channel #1\n"
    "Initiator at SCSI ID 7\n"
    "Target on SCSI ID 0\n"
    "  Device is a Hard disk\n"
    "  SCSI ID                         : 0\n"
    "  State                           : ONL (Online)\n"
    "  Size (in MB)/(in sectors)       : 35003/71687372\n"
    "  Device ID                       : SEAGATE ST336607LW      0007\n"
    "Target on SCSI ID 8\n"
    "  Device is a Processor device\n"
    "  SCSI ID                         : 8\n"
    "  State                           : RDY\n"
    "  Device ID                       : LSILOGICSES-DEVICE      1.00\n"
    "Channel #2\n";

TEST_F(PhysicalDriveParsing, ScsiDevicesShareTheChannelAndCutTheDeviceId) {
    TParseBench bench(eLsi1030);
    bench.owner.physicalSections = {kScsiDevices};
    bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
    TLSIController& c = bench.controller;
    ASSERT_EQ(2u, c.getPhysicalVectorSize());

    EXPECT_EQ("1", c.getPhysicalInformation(0, ePhysBus));
    EXPECT_EQ("14", c.getPhysicalInformation(0, ePhysDeviceType));
    EXPECT_EQ("0", c.getPhysicalInformation(0, ePhysTargetID));
    EXPECT_EQ("1", c.getPhysicalInformation(0, ePhysState));
    EXPECT_EQ("35003/71687372", c.getPhysicalInformation(0, ePhysMaxMediaSize));
    EXPECT_EQ("SEAGATE ST336607LW      0007", c.getPhysicalInformation(0, ePhysInquiryData));
    EXPECT_EQ("ST336607LW      ", c.getPhysicalInformation(0, ePhysModelNumber));
    EXPECT_EQ("0007", c.getPhysicalInformation(0, ePhysFirmwareRevision));

    // The second "Channel #" line changes nothing; a device without a size line after it reads
    // as size "0".
    EXPECT_EQ("1", c.getPhysicalInformation(1, ePhysBus));
    EXPECT_EQ("11", c.getPhysicalInformation(1, ePhysDeviceType));
    EXPECT_EQ("8", c.getPhysicalInformation(1, ePhysTargetID));
    EXPECT_EQ("3", c.getPhysicalInformation(1, ePhysState));
    EXPECT_EQ("0", c.getPhysicalInformation(1, ePhysMaxMediaSize));
    EXPECT_EQ("SES-DEVICE      ", c.getPhysicalInformation(1, ePhysModelNumber));
    EXPECT_EQ("1.00", c.getPhysicalInformation(1, ePhysFirmwareRevision));
    EXPECT_EQ("", c.getPhysicalInformation(1, ePhysSerialNo));  // not a cfg1030 key
}

TEST_F(PhysicalDriveParsing, ShortScsiDeviceIdsAreCutWithoutFailing) {
    struct IdCase {
        std::string id;
        std::string model;
        std::string firmware;
    };
    const std::vector<IdCase> cases = {
        {"", "", ""},
        {"AB", "", ""},
        {"ABCD", "", "ABCD"},
        {"ABCDEFGH123", "", "H123"},
        {"ABCDEFGH1234", "", "1234"},
        {"ABCDEFGHX1234", "X", "1234"},
    };
    for (const IdCase& ic : cases) {
        TParseBench bench(eLsi1030);
        bench.owner.physicalSections = {
            "Channel #0\nTarget on SCSI ID 1\nDevice is a Hard disk\n"
            "SCSI ID : 1\nState : ONL\nDevice ID : " +
            ic.id + "\n"};
        bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
        ASSERT_EQ(1u, bench.controller.getPhysicalVectorSize());
        EXPECT_EQ(ic.id, bench.controller.getPhysicalInformation(0, ePhysInquiryData));
        EXPECT_EQ(ic.model, bench.controller.getPhysicalInformation(0, ePhysModelNumber)) << ic.id;
        EXPECT_EQ(ic.firmware, bench.controller.getPhysicalInformation(0, ePhysFirmwareRevision))
            << ic.id;
    }

    // No Device ID line at all.
    TParseBench bench(eLsi1030);
    bench.owner.physicalSections = {"Channel #0\nTarget on SCSI ID 1\nDevice is a Hard disk\n"};
    bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
    ASSERT_EQ(1u, bench.controller.getPhysicalVectorSize());
    EXPECT_EQ("", bench.controller.getPhysicalInformation(0, ePhysModelNumber));
    EXPECT_EQ("0", bench.controller.getPhysicalInformation(0, ePhysMaxMediaSize));
}

std::string SasDevice(const std::string& target, const std::string& kind, const std::string& size,
                      const std::string& serialLines) {
    return "Target on ID #" + target + "\n  Device is a " + kind +
           "\n  Enclosure #                     : 1\n"
           "  Slot #                          : " +
           target +
           "\n  Connector ID                    : 0\n"
           "  Target ID                       : " +
           target + "\n  State                           : Online (ONL)\n" + size +
           "  Manufacturer                    : VENDOR" + target +
           "\n  Model Number                    : MODEL" + target +
           "\n  Firmware Revision               : FW" + target + "\n" + serialLines +
           "  Drive Type                      : SAS\n"
           "  Protocol                        : SAS\n";
}

const std::string kSerialLines =
    "  ZOR FRU/CRU                     : 26K5711\n"
    "  ZOR Part Number                 : 26K5710\n"
    "  Serial No                       : J4V5X0JC\n";

TEST_F(PhysicalDriveParsing, SasDevicesAndTheEnclosureServicesDevice) {
    TParseBench bench(eLsi1064);
    bench.owner.physicalSections = {
        "Physical device information\nInitiator at ID #63\n" +
        SasDevice("2", "Hard disk", "  Size (in MB)/(in sectors) : 70007/143374738\n",
                  kSerialLines) +
        SasDevice("8", "Enclosure services device", "", "") +
        SasDevice("3", "Hard disk", "  Size (in MB)/(in sectors) : 140000/286749488\n",
                  kSerialLines)};
    bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
    TLSIController& c = bench.controller;
    EXPECT_EQ("63", c.getControllerInformation(eCtrlInitiatorIDsFirst));
    ASSERT_EQ(3u, c.getPhysicalVectorSize());

    EXPECT_EQ("0", c.getPhysicalInformation(0, ePhysBus));
    EXPECT_EQ("14", c.getPhysicalInformation(0, ePhysDeviceType));
    EXPECT_EQ("1", c.getPhysicalInformation(0, ePhysEnclosureNum));
    EXPECT_EQ("2", c.getPhysicalInformation(0, ePhysSlotID));
    EXPECT_EQ("0", c.getPhysicalInformation(0, ePhysConnectorID));
    EXPECT_EQ("2", c.getPhysicalInformation(0, ePhysTargetID));
    EXPECT_EQ("1", c.getPhysicalInformation(0, ePhysState));
    EXPECT_EQ("70007/143374738", c.getPhysicalInformation(0, ePhysMaxMediaSize));
    EXPECT_EQ("VENDOR2", c.getPhysicalInformation(0, ePhysInquiryData));
    EXPECT_EQ("MODEL2", c.getPhysicalInformation(0, ePhysModelNumber));
    EXPECT_EQ("FW2", c.getPhysicalInformation(0, ePhysFirmwareRevision));
    EXPECT_EQ("26K5711", c.getPhysicalInformation(0, ePhysFruCru));
    EXPECT_EQ("26K5710", c.getPhysicalInformation(0, ePhysPartNumber));
    EXPECT_EQ("J4V5X0JC", c.getPhysicalInformation(0, ePhysSerialNo));
    EXPECT_EQ("SAS", c.getPhysicalInformation(0, ePhysDriveType));
    EXPECT_EQ("SAS", c.getPhysicalInformation(0, ePhysProtocol));

    // The enclosure services device leaves the next device's size line alone and stores no
    // size, serial number, FRU/CRU or part number.
    EXPECT_EQ("2", c.getPhysicalInformation(1, ePhysDeviceType));
    EXPECT_EQ("8", c.getPhysicalInformation(1, ePhysTargetID));
    EXPECT_EQ("1", c.getPhysicalInformation(1, ePhysState));
    EXPECT_EQ("VENDOR8", c.getPhysicalInformation(1, ePhysInquiryData));
    EXPECT_EQ("FW8", c.getPhysicalInformation(1, ePhysFirmwareRevision));
    EXPECT_EQ("SAS", c.getPhysicalInformation(1, ePhysDriveType));
    EXPECT_EQ("SAS", c.getPhysicalInformation(1, ePhysProtocol));
    for (eLsiPhysicalInformation key :
         {ePhysMaxMediaSize, ePhysSerialNo, ePhysFruCru, ePhysPartNumber}) {
        EXPECT_EQ("", c.getPhysicalInformation(1, key)) << key;
    }

    EXPECT_EQ("140000/286749488", c.getPhysicalInformation(2, ePhysMaxMediaSize));
    EXPECT_EQ("3", c.getPhysicalInformation(2, ePhysTargetID));
    EXPECT_EQ("J4V5X0JC", c.getPhysicalInformation(2, ePhysSerialNo));
}

TEST_F(PhysicalDriveParsing, EnclosureServicesDeviceWithoutAFollowingSizeStoresZero) {
    TParseBench bench(eLsi1064);
    bench.owner.physicalSections = {"Initiator at ID #7\n" +
                                    SasDevice("8", "Enclosure services device", "", "")};
    bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
    ASSERT_EQ(1u, bench.controller.getPhysicalVectorSize());
    EXPECT_EQ("0", bench.controller.getPhysicalInformation(0, ePhysMaxMediaSize));
}

TEST_F(PhysicalDriveParsing, NoSectionOrNoDeviceAddsNothing) {
    TParseBench sas(eLsi1064);
    sas.owner.physicalSections = {"", "Initiator at ID #7\n  State : Online (ONL)\n"};
    sas.parser.TLSIGetPhysicalDevice(0, sas.controller);
    sas.parser.TLSIGetPhysicalDevice(1, sas.controller);
    sas.parser.TLSIGetPhysicalDevice(2, sas.controller);
    EXPECT_EQ(0u, sas.controller.getPhysicalVectorSize());
    // The section of index 1 exists, so its initiator is still recorded.
    EXPECT_EQ("7", sas.controller.getControllerInformation(eCtrlInitiatorIDsFirst));

    // cfg1030 counts "Target on SCSI ID", not cfggen's "Target on ID #".
    TParseBench scsi(eLsi1030);
    scsi.owner.physicalSections = {"Channel #0\nTarget on ID #1\nDevice is a Hard disk\n"};
    scsi.parser.TLSIGetPhysicalDevice(0, scsi.controller);
    EXPECT_EQ(0u, scsi.controller.getPhysicalVectorSize());
}

// The later SAS IR utilities' layout: no "Target on ID #" line, one block per "Device is a"
// line, the protocol before the drive type, no connector, target or FRU lines.
std::string IrcuDevice(const std::string& kind, const std::string& slot, const std::string& state,
                       const std::string& size, const std::string& model,
                       const std::string& serial) {
    return "Device is a " + kind +
           "\n"
           "  Enclosure #                             : 2\n"
           "  Slot #                                  : " +
           slot +
           "\n"
           "  SAS Address                             : 5000c50-0-1234-abcd\n"
           "  State                                   : " +
           state + "\n" + size +
           "  Manufacturer                            : ATA     \n"
           "  Model Number                            : " +
           model +
           "\n"
           "  Firmware Revision                       : N003\n"
           "  Serial No                               : " +
           serial +
           "\n"
           "  GUID                                    : N/A\n"
           "  Protocol                                : SATA\n"
           "  Drive Type                              : SATA_HDD   \n\n";
}

TEST_F(PhysicalDriveParsing, LaterLayoutReadsEachDeviceBlockOnItsOwn) {
    const std::string size = "  Size (in MB)/(in sectors)               : 858483/1758174767\n";
    TParseBench bench(eLsi1064);
    bench.owner.physicalSections = {
        "Physical device information\nInitiator at ID #0\n\n" +
        IrcuDevice("Hard disk", "0", "Optimal (OPT)", size, "ST900MM0006  ", "S0K1A2B3") +
        // A missing disk: no size line, no model; it must not take the next block's values.
        IrcuDevice("Hard disk", "1", "Missing (MIS)", "", "", "S0K1A2B4") +
        IrcuDevice("Enclosure services device", "255", "Standby (SBY)", "", "SAS2X28", "x3626") +
        IrcuDevice("Hard disk", "3", "Rebuilding (RBLD)", size, "ST900MM0006", "S0K1A2B5")};
    bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
    TLSIController& c = bench.controller;
    EXPECT_EQ("0", c.getControllerInformation(eCtrlInitiatorIDsFirst));
    ASSERT_EQ(4u, c.getPhysicalVectorSize());

    struct Expected {
        const char* type;
        const char* slot;
        const char* state;
        const char* size;
        const char* model;
        const char* serial;
    };
    const Expected expected[] = {
        {"14", "0", "1", "858483/1758174767", "ST900MM0006", "S0K1A2B3"},
        {"14", "1", "7", "0", "", "S0K1A2B4"},
        // The later layout prints an enclosure services device's serial as any device's.
        {"2", "255", "6", "0", "SAS2X28", "x3626"},
        {"14", "3", "9", "858483/1758174767", "ST900MM0006", "S0K1A2B5"},
    };
    for (unsigned int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ("0", c.getPhysicalInformation(d, ePhysBus));
        EXPECT_EQ(expected[d].type, c.getPhysicalInformation(d, ePhysDeviceType));
        EXPECT_EQ("2", c.getPhysicalInformation(d, ePhysEnclosureNum));
        EXPECT_EQ(expected[d].slot, c.getPhysicalInformation(d, ePhysSlotID));
        EXPECT_EQ(expected[d].state, c.getPhysicalInformation(d, ePhysState));
        EXPECT_EQ(expected[d].size, c.getPhysicalInformation(d, ePhysMaxMediaSize));
        EXPECT_EQ("ATA", c.getPhysicalInformation(d, ePhysInquiryData));
        EXPECT_EQ(expected[d].model, c.getPhysicalInformation(d, ePhysModelNumber));
        EXPECT_EQ("N003", c.getPhysicalInformation(d, ePhysFirmwareRevision));
        EXPECT_EQ(expected[d].serial, c.getPhysicalInformation(d, ePhysSerialNo));
        EXPECT_EQ("SATA_HDD", c.getPhysicalInformation(d, ePhysDriveType));
        EXPECT_EQ("SATA", c.getPhysicalInformation(d, ePhysProtocol));
        // Lines the layout lacks take the default of a missing value.
        EXPECT_EQ("", c.getPhysicalInformation(d, ePhysConnectorID));
        EXPECT_EQ("", c.getPhysicalInformation(d, ePhysTargetID));
        EXPECT_EQ("", c.getPhysicalInformation(d, ePhysFruCru));
    }
}

// MegaIDE: the boot-sector checks go to a recorded machine that answers nothing, so each check
// fails at once.
class MegaIdePhysicalParsing : public ParseTest {
  protected:
    TRecordedMachine machine;
};

// One identification block of 32 dump lines, its firmware field (bytes 46 to 53) set. The dump
// lists every 16-bit word low byte first, so the bytes of each pair are written swapped.
std::string IdentifyBlock(const std::string& firmware) {
    std::string bytes(512, '\0');
    for (size_t k = 0; k < 8; ++k) bytes[46 + k] = k < firmware.size() ? firmware[k] : ' ';
    std::string dump;
    for (int line = 0; line < 32; ++line) {
        std::string text;
        for (int field = 0; field < 16; ++field) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x",
                          static_cast<unsigned char>(bytes[(line * 16 + field) ^ 1]));
            text += (field ? " " : "") + std::string(hex);
        }
        text.resize(64, '.');
        dump += text + "\n";
    }
    return dump;
}

const std::string kIdeArrayReport =
    "PCI Bus: 0, Device: 0f, Function: 0\n"
    "TOTAL_LOGICAL_ARRAYS: 1\n"
    "OPTIONS: 0\n"
    "TOTAL_PHYSICAL_DRIVES: 3\n"
    "LOGICAL_ARRAY: 0\n"
    "RAID_MODE: MIRROR\n"
    "STRIPE_SIZE: 64\n"
    "TOTAL_STRIPES: 1221\n"
    "TOTAL_PHYSICAL_DRIVES: 2\n"
    "PHYSICAL_DRIVE: 0\n"
    "DRIVE_ID: 0\n"
    "DRIVE_SIZE: 76319\n"
    "PHYSICAL_DRIVE: 1\n"
    "DRIVE_ID: 1\n"
    "DRIVE_SIZE: 76320\n"
    "PHYSICAL_DRIVE: 2\n"
    "DRIVE_ID: 255\n"
    "DRIVE_SIZE: 0\n";

std::string IdeDrive(const std::string& number, const std::string& model, const std::string& pio,
                     const std::string& yes) {
    return "PHYSICAL_DRIVE: " + number + "\nModel String: " + model + "\nSerial Number : SN" +
           number + "\nMax. Addressable Sector : 15630148" + number +
           "\nMax PIO Mode supported: " + pio +
           "\nMax MDMA Mode Supported: MDMA Mode 2\nMax UDMA Mode Supported: UDMA Mode 5\n"
           "MDMA Mode Programmed: Not Supported\nUDMA Mode Programmed: UDMA Mode 5\n"
           "SMART Feature Supported: " +
           yes + "\nHost Protection Feature Supported: NO\nPwr Mgmt. Feature Supported: " + yes +
           "\nSMART Feature Enabled: " + yes +
           "\nHost Protection Feature Enabled: NO\nPwr Mgmt. Feature Enabled: NO\n";
}

TEST_F(MegaIdePhysicalParsing, DrivesFromTheArrayDriveAndIdentifyReports) {
    TParseBench bench(eLsiIDE);
    bench.owner.ideHelper = std::make_unique<LSIIDEHelper>();
    bench.owner.ideArrayReport = kIdeArrayReport;
    bench.owner.ideDriveReport =
        "PCI Bus: 0, Device:0f, Function: 0\n" + IdeDrive("0", "ST380011A", "PIO Mode 4", "YES") +
        IdeDrive("1", "WDC WD800JB", "PIO Mode 3", "NO") + IdeDrive("2", "", "Not Supported", "");
    // Two blocks for three drives, with blank and short lines around them.
    bench.owner.ideIdentifyReport =
        "Identify data\n\n" + IdentifyBlock("3.AA") + "short line\n\n" + IdentifyBlock("AB C");
    bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
    TLSIController& c = bench.controller;

    // Five "PHYSICAL_DRIVE" occurrences in the array report, both totals included: the last two,
    // with no drive number left, would check drive 0 again; each drive is checked once.
    unsigned int checks = 0;
    for (const auto& entry : NZORVYN20::TRecordingLogger::Instance().Entries())
        checks += entry.message == "Checking for read capability";
    EXPECT_EQ(3u, checks);
    EXPECT_EQ((std::vector<std::string>{"/R /D0", "/R /D1", "/R /D2"}),
              machine.Calls("./lsicontroller/hyperlin"));
    ASSERT_EQ(3u, c.getPhysicalVectorSize());

    const std::vector<std::vector<std::string>> expected = {
        // drive, drive ID, status, size, model, serial, max sector, PIO, SMART, power support
        {"0", "0", "1", "76319", "ST380011A", "SN0", "156301480", "4", "0", "0"},
        {"1", "1", "1", "76320", "WDC WD800JB", "SN1", "156301481", "3", "1", "1"},
        {"2", "255", "0", "0", "", "SN2", "156301482", "", "", ""},
    };
    for (unsigned int j = 0; j < 3; ++j) {
        const std::vector<std::string>& e = expected[j];
        EXPECT_EQ("0f", c.getPhysicalInformation(j, ePhysBus));
        EXPECT_EQ("0, ", c.getPhysicalInformation(j, ePhysIDEBus));
        EXPECT_EQ(e[0], c.getPhysicalInformation(j, ePhysIDEDrive));
        EXPECT_EQ(e[1], c.getPhysicalInformation(j, ePhysIDEDriveID));
        EXPECT_EQ(e[2], c.getPhysicalInformation(j, ePhysDriveStatus));
        EXPECT_EQ(e[3], c.getPhysicalInformation(j, ePhysMaxMediaSize));
        EXPECT_EQ(e[4], c.getPhysicalInformation(j, ePhysModelString));
        EXPECT_EQ(e[5], c.getPhysicalInformation(j, ePhysSerialNumber));
        EXPECT_EQ(e[6], c.getPhysicalInformation(j, ePhysMaxAddSector));
        EXPECT_EQ(e[7], c.getPhysicalInformation(j, ePhysMaxPIOModeSupport));
        EXPECT_EQ("2", c.getPhysicalInformation(j, ePhysMaxMDMAModeSupport));
        EXPECT_EQ("5", c.getPhysicalInformation(j, ePhysMaxUDMAModeSupport));
        EXPECT_EQ("3", c.getPhysicalInformation(j, ePhysMDMAModeProgrammed));
        EXPECT_EQ("5", c.getPhysicalInformation(j, ePhysUDMAModeProgrammed));
        EXPECT_EQ(e[8], c.getPhysicalInformation(j, ePhysSMARTFeatureSupport));
        EXPECT_EQ("1", c.getPhysicalInformation(j, ePhysHOSTFeatureSupport));
        EXPECT_EQ(e[9], c.getPhysicalInformation(j, ePhysPwrFeatureSupport));
        EXPECT_EQ(e[8], c.getPhysicalInformation(j, ePhysSMARTFeatureEnable));
        EXPECT_EQ("1", c.getPhysicalInformation(j, ePhysHOSTFeatureEnabled));
        EXPECT_EQ("1", c.getPhysicalInformation(j, ePhysPwrFeatureEnable));
        EXPECT_EQ("", c.getPhysicalInformation(j, ePhysDeviceType));  // not a MegaIDE key
    }
}

TEST_F(MegaIdePhysicalParsing, FirmwareRevisionComesFromTheIdentifyBlocks) {
    TParseBench bench(eLsiIDE);
    bench.owner.ideHelper = std::make_unique<LSIIDEHelper>();
    bench.owner.ideArrayReport = kIdeArrayReport;
    bench.owner.ideDriveReport = "PCI Bus: 0, Device:0f\n";
    bench.owner.ideIdentifyReport =
        "Identify data\n\n" + IdentifyBlock("3.AA") + "short line\n\n" + IdentifyBlock("AB C");
    bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
    TLSIController& c = bench.controller;
    ASSERT_EQ(3u, c.getPhysicalVectorSize());
    EXPECT_EQ("3.AA", c.getPhysicalInformation(0, ePhysIDEFirmwareRevision));
    EXPECT_EQ("ABC", c.getPhysicalInformation(1, ePhysIDEFirmwareRevision));
    EXPECT_EQ("", c.getPhysicalInformation(2, ePhysIDEFirmwareRevision));  // no third block
}

TEST_F(MegaIdePhysicalParsing, TooFewDrivesOrNoDriveReportAddNothing) {
    struct IdeCase {
        std::string arrays;
        std::string drives;
    };
    const std::vector<IdeCase> cases = {
        {"TOTAL_PHYSICAL_DRIVES: 0\n", "PCI Bus: 0, Device:0f\n"},  // one occurrence only
        {"", "PCI Bus: 0, Device:0f\n"},
        {kIdeArrayReport, ""},
    };
    for (const IdeCase& ic : cases) {
        TParseBench bench(eLsiIDE);
        bench.owner.ideHelper = std::make_unique<LSIIDEHelper>();
        bench.owner.ideArrayReport = ic.arrays;
        bench.owner.ideDriveReport = ic.drives;
        bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
        EXPECT_EQ(0u, bench.controller.getPhysicalVectorSize()) << ic.arrays;
    }
}

}  // namespace

namespace {

// A corrupt array list that repeats its "PHYSICAL_DRIVE" lines, against a drive report that
// repeats drive numbers too: every drive number costs one boot-sector run at most.
TEST_F(MegaIdePhysicalParsing, CorruptReportChecksEachDriveOnce) {
    TParseBench bench(eLsiIDE);
    bench.owner.ideHelper = std::make_unique<LSIIDEHelper>();
    std::string arrays = kIdeArrayReport;
    for (int extra = 0; extra < 100; ++extra) arrays += "PHYSICAL_DRIVE: 1\n";
    bench.owner.ideArrayReport = arrays;
    std::string drives = "PCI Bus: 0, Device:0f, Function: 0\n";
    for (int extra = 0; extra < 50; ++extra) drives += IdeDrive(extra % 2 ? "1" : "3", "M", "", "");
    bench.owner.ideDriveReport = drives;
    bench.parser.TLSIGetPhysicalDevice(0, bench.controller);

    EXPECT_EQ((std::vector<std::string>{"/R /D3", "/R /D1", "/R /D0"}),
              machine.Calls("./lsicontroller/hyperlin"));
}

}  // namespace

namespace {

// The readers stop one item past the controller's bound: the store keeps the bound's worth and
// counts the one item past it, however many more the report lists.
TEST(ItemBoundParsing, ReadersStopOneItemPastTheControllersBound) {
    const auto repeated = [](const std::string& text) {
        std::string all;
        for (int i = 0; i < 50; ++i) all += text;
        return all;
    };
    struct TCase {
        eLsiType type;
        std::string section;
        unsigned int (TLSIController::*leftOut)() const;
        unsigned int (TLSIController::*size)() const;
    } cases[] = {
        {eLsi1064, repeated("Target on ID #0\n"), &TLSIController::physicalLeftOut,
         &TLSIController::getPhysicalVectorSize},
        {eLsi1030, repeated("Target on SCSI ID 0\n"), &TLSIController::physicalLeftOut,
         &TLSIController::getPhysicalVectorSize},
        {eLsi1064, repeated("Volume ID : 1\n"), &TLSIController::logicalLeftOut,
         &TLSIController::getLogicalVectorSize},
        {eLsi1064, repeated("Enclosure# : 1\n"), &TLSIController::enclosureLeftOut,
         &TLSIController::getEnclosureVectorSize},
        {eLsiIDE,
         "PCI Bus: 0 Device:0F\nTOTAL_LOGICAL_ARRAYS : 50\n" + repeated("LOGICAL_ARRAY : 0\n"),
         &TLSIController::logicalLeftOut, &TLSIController::getLogicalVectorSize},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.section.substr(0, 20));
        TParseBench bench(c.type);
        bench.owner.physicalSections = {c.section};
        bench.owner.logicalSections = {c.section};
        bench.owner.enclosureSections = {c.section};
        bench.owner.ideArrayReport = c.section;
        bench.controller.setItemBound(3);
        bench.parser.TLSIGetLogicalDevice(0, bench.controller);
        bench.parser.TLSIGetPhysicalDevice(0, bench.controller);
        bench.parser.TLSIGetEnclosureInformation(0, bench.controller);
        EXPECT_EQ(3u, (bench.controller.*c.size)());
        EXPECT_EQ(1u, (bench.controller.*c.leftOut)());
    }
}

}  // namespace
