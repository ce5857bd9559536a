// The parse pass of one controller index (collect/section_parsing.cpp): which report of the run
// each reader gets, the MegaIDE boot-sector checks through the machine, and the bound handed to
// the readers. The report store is filled by hand in a collection frame that ran nothing.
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

class TParseBench {
  public:
    explicit TParseBench(eLsiType type) : owner(type, fCount, fFound), parser(owner) {}

    unsigned int fCount = 0;
    bool fFound = false;
    TPreparedFrame owner;
    TLSIOutputParser::TLSIControllerParser parser;
    TLSIController controller;
};

const std::string kListRow = "   0  SAS1064    1000h  50h  0054h  00h   00h   0000h   0\n";

class SectionParsing : public ParseTest {};

// A controller index without its report, or with an empty one (a report that lacked its
// marker), stores nothing of any kind, whatever the other indexes hold.
TEST_F(SectionParsing, AnIndexWithoutItsReportStoresNothing) {
    for (const std::vector<std::string>& sections :
         {std::vector<std::string>{}, std::vector<std::string>{""}}) {
        TParseBench bench(eLsi1064);
        bench.owner.controllerSections = sections;
        bench.owner.listFields = {{kListRow, 29, 6}};
        bench.parser.TLSIGetControllerDevice(0, bench.controller);
        EXPECT_FALSE(IsStored(bench.controller, eCtrlNum));
        EXPECT_FALSE(IsStored(bench.controller, eCtrlSubSysDevID));
    }

    TParseBench status(eLsi1064);
    status.owner.statusReports = {"Background command progress status\nCurrent operation : X\n"};
    status.parser.TLSIGetControllerStatus(1, status.controller);
    EXPECT_FALSE(IsStored(status.controller, eCtrlCurrentOperation));
    EXPECT_FALSE(IsStored(status.controller, eCtrlPercentComplete));

    TParseBench volumes(eLsi1064);
    volumes.owner.logicalSections = {"IR volume 1\n  Volume ID : 0\n"};
    volumes.parser.TLSIGetLogicalDevice(1, volumes.controller);
    EXPECT_EQ(0u, volumes.controller.getLogicalVectorSize());

    // The section of index 1 exists, so its initiator is recorded; the others add nothing.
    TParseBench devices(eLsi1064);
    devices.owner.physicalSections = {"", "Initiator at ID #7\n  State : Online (ONL)\n"};
    devices.parser.TLSIGetPhysicalDevice(0, devices.controller);
    devices.parser.TLSIGetPhysicalDevice(2, devices.controller);
    EXPECT_FALSE(IsStored(devices.controller, eCtrlInitiatorIDsFirst));
    devices.parser.TLSIGetPhysicalDevice(1, devices.controller);
    EXPECT_EQ(0u, devices.controller.getPhysicalVectorSize());
    EXPECT_EQ("7", devices.controller.getControllerInformation(eCtrlInitiatorIDsFirst));

    TParseBench enclosures(eLsi1064);
    enclosures.owner.enclosureSections = {"Enclosure# : 1\nLogical ID : A\n"};
    enclosures.parser.TLSIGetEnclosureInformation(1, enclosures.controller);
    EXPECT_EQ(0u, enclosures.controller.getEnclosureVectorSize());
}

// The family decides which reports are read: cfg1030 has no enclosure report, and a MegaIDE
// controller without its array list has nothing, whatever its drive report says.
TEST_F(SectionParsing, TheFamilyDecidesWhichReportsAreRead) {
    TParseBench scsi(eLsi1030);
    scsi.owner.enclosureSections = {"Enclosure# : 1\nLogical ID : A\nNumslots : 8\n"};
    scsi.parser.TLSIGetEnclosureInformation(0, scsi.controller);
    EXPECT_EQ(0u, scsi.controller.getEnclosureVectorSize());

    TParseBench ide(eLsiIDE);
    ide.owner.ideDriveReport = "PCI Bus: 02 Device:1F\n";
    ide.parser.TLSIGetControllerDevice(0, ide.controller);
    ide.parser.TLSIGetLogicalDevice(0, ide.controller);
    EXPECT_FALSE(IsStored(ide.controller, eCtrlNum));
    EXPECT_FALSE(IsStored(ide.controller, eCtrlType));
    EXPECT_EQ(0u, ide.controller.getLogicalVectorSize());

    // The number a controller is read with is its utility's: cfggen counts from 0, cfg1030 and
    // hyperlin from 1.
    for (const eLsiType family : {eLsi1064, eLsi1030}) {
        TParseBench bench(family);
        bench.owner.controllerSections = {"", "Controller type : X\n"};
        bench.parser.TLSIGetControllerDevice(1, bench.controller);
        EXPECT_EQ(family == eLsi1064 ? "1" : "2",
                  bench.controller.getControllerInformation(eCtrlNum));
    }
    TParseBench numbered(eLsiIDE);
    numbered.owner.ideArrayReport = "PCI Bus: 02 Device:1F\nTOTAL_LOGICAL_ARRAYS: 0\n";
    numbered.owner.ideDriveReport = "PCI Bus: 02 Device:1F Function:0\n";
    numbered.parser.TLSIGetControllerDevice(0, numbered.controller);
    EXPECT_EQ("1", numbered.controller.getControllerInformation(eCtrlNum));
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
