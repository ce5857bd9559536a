/*
 * Feeds short report texts to the controller and status readers of three utility families and
 * checks which values end up in a controller. The readers' results go through the fixture's
 * Stored, and the tests then ask for single keys. Much of what is pinned down is the scanning
 * order: the readers look for labels from a position onwards, so a line above that position counts
 * as missing. The other recurring point is the difference between a value stored as empty and one
 * not stored at all, which differs by reader and key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/cfg1030_reports.h"
#include "parse/cfggen_reports.h"
#include "parse/hyperlin_reports.h"
#include "support/parse_fixture.h"

namespace {

const std::string kScsiSection =
    "Controller information\n"
    "    Controller type                    : LSI53C1030\n"
    "    BIOS version                       : 5.10.02\n"
    "    Firmware version                   : 1.03.23\n"
    "    SCSI channel description           : Ultra320 SCSI\n"
    "    Initiator IDs (Channel/SCSI ID)    : 0/7\n";

const std::string kSasSection =
    "Read configuration has been initiated for controller 0\n"
    "Controller information\n"
    "  Controller type                          : SAS1064\n"
    "  BIOS version                             : 6.06.00.00\n"
    "  Firmware version                         : 1.09.00.00\n"
    "  Channel description                      : 1 Serial Attached SCSI\n"
    "  Initiator IDs                            : 63\n";

// The field 0054h starts at column 29, where the tests cut six characters and expect the trailing
// blank to be dropped. Changing the spacing here moves the field away from the 29 and 6 passed to
// TListField.
const std::string kListRow = "   0  SAS1064    1000h  50h  0054h  00h   00h   0000h   0\n";

class ControllerParsing : public ParseTest {};

TEST_F(ControllerParsing, ScsiControllerIdentity) {
    const TLSIController c = Stored(lsiparse::readCfg1030Controller(kScsiSection, TListField(), 2));
    EXPECT_EQ("2", c.getControllerInformation(eCtrlNum));  // the number cfg1030 counts
    EXPECT_EQ("LSI53C1030", c.getControllerInformation(eCtrlType));
    EXPECT_EQ("5.10.02", c.getControllerInformation(eCtrlBiosVersion));
    EXPECT_EQ("1.03.23", c.getControllerInformation(eCtrlFirmwareVersion));
    EXPECT_EQ("Ultra320 SCSI", c.getControllerInformation(eCtrlSCSIChannelDescription));
    EXPECT_EQ("0", c.getControllerInformation(eCtrlInitiatorIDsFirst));
    EXPECT_EQ("7", c.getControllerInformation(eCtrlInitiatorIDsSecond));
    // The family code is no line of the report: the cfg1030 reader supplies 0 here and the cfggen
    // reader supplies 3 in the next test.
    EXPECT_EQ("0", c.getControllerInformation(eCtrlFamilyCode));
    // A missing key and a stored empty string both read as "", so IsStored is needed to tell the
    // two apart.
    EXPECT_FALSE(IsStored(c, eCtrlSubSysDevID));  // no LIST row for this index
    EXPECT_FALSE(IsStored(c, eCtrlVolumeID));
}

TEST_F(ControllerParsing, SasControllerIdentityWithListRow) {
    const TLSIController c =
        Stored(lsiparse::readCfggenController(kSasSection, TListField{kListRow, 29, 6}, 0));
    EXPECT_EQ("0", c.getControllerInformation(eCtrlNum));  // the index cfggen counts
    EXPECT_EQ("SAS1064", c.getControllerInformation(eCtrlType));
    EXPECT_EQ("6.06.00.00", c.getControllerInformation(eCtrlBiosVersion));
    EXPECT_EQ("1.09.00.00", c.getControllerInformation(eCtrlFirmwareVersion));
    EXPECT_EQ("1 Serial Attached SCSI", c.getControllerInformation(eCtrlSCSIChannelDescription));
    EXPECT_EQ("3", c.getControllerInformation(eCtrlFamilyCode));
    EXPECT_EQ("0054h", c.getControllerInformation(eCtrlSubSysDevID));
    // cfggen's initiator ID comes from the physical section.
    EXPECT_FALSE(IsStored(c, eCtrlInitiatorIDsFirst));
    EXPECT_FALSE(IsStored(c, eCtrlInitiatorIDsSecond));
}

// The labels differ by more than the word SCSI: cfg1030 prints "channel" in lower case, cfggen
// "Channel". A substring search that ignored case would find the cfggen label inside the cfg1030
// line, and the second check would fail.
TEST_F(ControllerParsing, ChannelDescriptionMarkerBelongsToOneFamily) {
    // The cfggen label does not match the cfg1030 line and the other way round.
    EXPECT_EQ(
        "", Stored(lsiparse::readCfg1030Controller("Channel description : SAS\n", TListField(), 1))
                .getControllerInformation(eCtrlSCSIChannelDescription));
    EXPECT_EQ("", Stored(lsiparse::readCfggenController("SCSI channel description : Ultra320\n",
                                                        TListField(), 0))
                      .getControllerInformation(eCtrlSCSIChannelDescription));
}

TEST_F(ControllerParsing, BiosVersionFallsBackToTheOptionRomVersion) {
    struct BiosCase {
        std::string section;
        std::string bios;
        std::string firmware;
    };
    // The fourth case shows the limit of the fallback: the BIOS line is found but empty, the
    // search for the option ROM goes on below it, and the 2.0 above is no longer seen, so the
    // version stays empty. The firmware version must come out as 9 in all rows, whichever of the
    // earlier lines were found.
    const std::vector<BiosCase> cases = {
        {"Controller type : X\nOption ROM version : 2.0\nFirmware version : 9\n", "2.0", "9"},
        {"BIOS version : 1.0\nOption ROM version : 2.0\nFirmware version : 9\n", "1.0", "9"},
        // An empty BIOS value: the option-ROM search starts after the BIOS line.
        {"BIOS version :\nOption ROM version : 2.0\nFirmware version : 9\n", "2.0", "9"},
        {"Option ROM version : 2.0\nBIOS version :\nFirmware version : 9\n", "", "9"},
        // Neither: the firmware line is still found from the top.
        {"Firmware version : 9\n", "", "9"},
    };
    for (const BiosCase& bc : cases) {
        const TLSIController c =
            Stored(lsiparse::readCfggenController(bc.section, TListField(), 0));
        EXPECT_EQ(bc.bios, c.getControllerInformation(eCtrlBiosVersion)) << bc.section;
        EXPECT_EQ(bc.firmware, c.getControllerInformation(eCtrlFirmwareVersion)) << bc.section;
    }
}

TEST_F(ControllerParsing, InitiatorIdsSplitAtTheSlash) {
    struct IdCase {
        std::string value;
        std::string first;
        std::string second;
    };
    // The second row also shows that blanks after the value are dropped: "1/15  " gives "15". A
    // value without a slash is not taken as the first part, so "7" leaves both empty.
    const std::vector<IdCase> cases = {
        {"0/7", "0", "7"},
        {"1/15  ", "1", "15"},
        {"7", "", ""},  // no slash: both parts stay empty
        {"", "", ""},
    };
    for (const IdCase& ic : cases) {
        const TLSIController c = Stored(lsiparse::readCfg1030Controller(
            "Initiator IDs (Channel/SCSI ID) : " + ic.value + "\n", TListField(), 1));
        EXPECT_EQ(ic.first, c.getControllerInformation(eCtrlInitiatorIDsFirst));
        EXPECT_EQ(ic.second, c.getControllerInformation(eCtrlInitiatorIDsSecond));
        // The key is stored even when there was nothing to split, unlike with the cfggen reader,
        // which leaves both initiator keys out.
        EXPECT_TRUE(IsStored(c, eCtrlInitiatorIDsSecond));
    }
}

TEST_F(ControllerParsing, ListRowsOfParallelScsiOrShortRowsStoreAnEmptyId) {
    // The first row has 0054h at column 29 just like kListRow, yet an empty ID is expected, so the
    // kind of controller in the row matters and not just the column. The second row ends long
    // before column 29, and the cut must cope with that. In both cases the key is stored, while a
    // controller without a row gets no key.
    for (const std::string row : {"   0  53C1030    0030h  50h  0054h  00h\n", "   0  SAS1064\n"}) {
        const TLSIController c =
            Stored(lsiparse::readCfggenController(kSasSection, TListField{row, 29, 6}, 0));
        EXPECT_TRUE(IsStored(c, eCtrlSubSysDevID)) << row;
        EXPECT_EQ("", c.getControllerInformation(eCtrlSubSysDevID)) << row;
    }
}

// Block 2 repeats some labels with other values, such as 12% against 99.93%, so a reader that ran
// on into it or kept the last match would fail the test below.
const std::string kSasStatus =
    "Background command progress status for controller 0...\n"
    "IR Volume 1\n"
    "  Volume ID                               : 0\n"
    "  Current operation                       : Synchronize\n"
    "  Volume status                           : Enabled\n"
    "  Volume state                            : Degraded\n"
    "  Physical disk I/Os                      : Not quiesced\n"
    "  Volume size (in sectors)                : 142577664\n"
    "  Number of remaining sectors             : 100000\n"
    "  Percentage complete                     : 99.93%\n"
    "IR Volume 2\n"
    "  Volume ID                               : 1\n"
    "  Current operation                       : None\n"
    "  Percentage complete                     : 12%\n";

TEST_F(ControllerParsing, SasStatusReadsTheFirstVolumeBlock) {
    const TLSIController c = Stored(lsiparse::readCfggenStatus(kSasStatus));
    EXPECT_EQ("0", c.getControllerInformation(eCtrlVolumeID));
    EXPECT_EQ("Synchronize", c.getControllerInformation(eCtrlCurrentOperation));
    // The block's number names the volume in progress.
    EXPECT_EQ("1", c.getControllerInformation(eCtrlLogicalDriveInProgress));
    EXPECT_EQ("Enabled", c.getControllerInformation(eCtrlVolumeStatus));
    EXPECT_EQ("Degraded", c.getControllerInformation(eCtrlVolumeState));
    EXPECT_EQ("Not quiesced", c.getControllerInformation(eCtrlPhysicalDiskIOs));
    EXPECT_EQ("142577664", c.getControllerInformation(eCtrlLogicalDriveSize));
    EXPECT_EQ("100000", c.getControllerInformation(eCtrlNumRemainingSectors));
    // The percentage is kept as printed, with its sign, while the default for a missing line is a
    // plain "0".
    EXPECT_EQ("99.93%", c.getControllerInformation(eCtrlPercentComplete));
}

// "None" is no operation, in either layout: nothing of it is published.
TEST_F(ControllerParsing, StatusOperationNoneIsNoOperation) {
    const TLSIController c =
        Stored(lsiparse::readCfggenStatus("Background command progress status for controller 0...\n"
                                          "IR Volume 1\n"
                                          "  Volume ID                               : 323\n"
                                          "  Current operation                       : None\n"
                                          "  Volume status                           : Enabled\n"));
    EXPECT_EQ("", c.getControllerInformation(eCtrlCurrentOperation));
    EXPECT_EQ("Enabled", c.getControllerInformation(eCtrlVolumeStatus));
}

TEST_F(ControllerParsing, StatusDefaultsForMissingAndOutOfOrderLines) {
    // cfg1030: state above status, no operation, no counters.
    const TLSIController s = Stored(lsiparse::readCfg1030Status(
        "Background command progress status\nVolume state : Optimal\nVolume status : Ok\n"));
    EXPECT_EQ("", s.getControllerInformation(eCtrlCurrentOperation));
    EXPECT_EQ("Ok", s.getControllerInformation(eCtrlVolumeStatus));
    EXPECT_EQ("", s.getControllerInformation(eCtrlVolumeState));
    // Counters missing from a cfg1030 report read as "0" and not as empty, so code that shows them
    // gets a number.
    EXPECT_EQ("0", s.getControllerInformation(eCtrlLogicalDriveSize));
    EXPECT_EQ("0", s.getControllerInformation(eCtrlNumRemainingSectors));
    EXPECT_EQ("0", s.getControllerInformation(eCtrlPercentComplete));
    EXPECT_FALSE(IsStored(s, eCtrlVolumeID));

    // cfggen: a missing volume size is empty, not "0".
    const TLSIController sas = Stored(lsiparse::readCfggenStatus(
        "Background command progress status\nCurrent operation : None\n"));
    EXPECT_EQ("", sas.getControllerInformation(eCtrlLogicalDriveSize));
    EXPECT_EQ("0", sas.getControllerInformation(eCtrlPercentComplete));
    // The cfggen reader stores the volume ID key even without its line; the cfg1030 reader above
    // leaves it out.
    EXPECT_TRUE(IsStored(sas, eCtrlVolumeID));
}

TEST_F(ControllerParsing, MegaIdeControllerTakesThePciDeviceNumber) {
    struct IdeCase {
        std::string driveReport;
        std::string device;
    };
    // The device number is the two characters right after "Device:", taken without trimming.
    // "Device:1F" gives "1F", while "Device: 0f" gives a blank and "0" and loses the "f". An empty
    // report gives an empty number.
    const std::vector<IdeCase> cases = {
        {"PCI Bus: 02 Device:1F Function:0\nPHYSICAL_DRIVE: 0\n", "1F"},
        {"PCI Bus: 0, Device: 0f\n", " 0"},  // the blank after the colon counts
        {"", ""},
    };
    for (const IdeCase& ic : cases) {
        // The first argument is the drive report and the second the /V report. With the second
        // empty, no BIOS version may be stored, as checked below.
        const TLSIController c = Stored(lsiparse::readHyperlinController(ic.driveReport, "", 1));
        EXPECT_EQ("1", c.getControllerInformation(eCtrlNum));
        EXPECT_EQ("LSI MegaIDE", c.getControllerInformation(eCtrlType));
        EXPECT_EQ(ic.device, c.getControllerInformation(eCtrlInitiatorIDsFirst));
        // These keys must be absent, not merely empty, so that code testing for their presence
        // skips them.
        EXPECT_FALSE(IsStored(c, eCtrlBiosVersion));
        EXPECT_FALSE(IsStored(c, eCtrlFirmwareVersion));
        EXPECT_FALSE(IsStored(c, eCtrlFamilyCode));
    }

    // The BIOS version comes from the /V report's "BIOS Version" line, by the colon-value rule;
    // a report without that line stores none.
    const std::vector<std::pair<std::string, std::string> > bios = {
        {"PCI Bus: 0 Device:0F Function:0\nBIOS Version : 2.04.08  Build 1119\n",
         "2.04.08  Build 1119"},
        {"BIOS Version\n  : 1.2\n", "1.2"},  // the value on the next line with a colon
        {"BIOS version : 1.0\n", ""},        // another spelling is no match
        {"", ""},
    };
    for (const auto& report : bios) {
        const TLSIController c = Stored(lsiparse::readHyperlinController("", report.first, 1));
        // The key has to be present exactly when a value is expected: a report without the line
        // must not leave an empty entry behind.
        EXPECT_EQ(!report.second.empty(), IsStored(c, eCtrlBiosVersion)) << report.first;
        EXPECT_EQ(report.second, c.getControllerInformation(eCtrlBiosVersion));
    }
}

}  // namespace
