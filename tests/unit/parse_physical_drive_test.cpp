/*
 * Feeds device listings in three text layouts to the cfg1030 and SAS readers and checks the
 * physical drive records stored from them. SasDevice and IrcuDevice each build one device block,
 * so a test can chain blocks and leave out chosen lines. Tests pass the reader's result through
 * Stored, assert the device count, then query the controller by device index and key. Much of the
 * checking concerns block borders: a line missing from one device must not be filled from the
 * next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "parse/cfg1030_reports.h"
#include "parse/ircu_reports.h"
#include "support/parse_fixture.h"

namespace {

class PhysicalDriveParsing : public ParseTest {};

// The channel line stands once above both devices. The processor device has no size line, and no
// target follows "Channel #2", so neither may disturb the two records.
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

// Device kinds and states are stored as number strings: a hard disk is "14", a processor device
// "11", ONL is "1" and RDY is "3". Both devices take their bus from the first channel line.
TEST_F(PhysicalDriveParsing, ScsiDevicesShareTheChannelAndCutTheDeviceId) {
    const TLSIController c = Stored(lsiparse::readCfg1030Devices(kScsiDevices));
    ASSERT_EQ(2u, c.getPhysicalVectorSize());

    EXPECT_EQ("1", c.getPhysicalInformation(0, ePhysBus));
    EXPECT_EQ("14", c.getPhysicalInformation(0, ePhysDeviceType));
    EXPECT_EQ("0", c.getPhysicalInformation(0, ePhysTargetID));
    EXPECT_EQ("1", c.getPhysicalInformation(0, ePhysState));
    EXPECT_EQ("35003/71687372", c.getPhysicalInformation(0, ePhysMaxMediaSize));
    EXPECT_EQ("SEAGATE ST336607LW      0007", c.getPhysicalInformation(0, ePhysInquiryData));
    // The device ID is cut by position, as in SCSI inquiry data: 8 characters of vendor, 16 of
    // model and 4 of firmware. "ST336607LW" has 10 characters, so 6 blanks of padding belong to
    // the model and are not trimmed.
    EXPECT_EQ("ST336607LW      ", c.getPhysicalInformation(0, ePhysModelNumber));
    EXPECT_EQ("0007", c.getPhysicalInformation(0, ePhysFirmwareRevision));

    // The second "Channel #" line changes nothing; a device without a size line after it reads
    // as size "0".
    EXPECT_EQ("1", c.getPhysicalInformation(1, ePhysBus));
    EXPECT_EQ("11", c.getPhysicalInformation(1, ePhysDeviceType));
    EXPECT_EQ("8", c.getPhysicalInformation(1, ePhysTargetID));
    EXPECT_EQ("3", c.getPhysicalInformation(1, ePhysState));
    EXPECT_EQ("0", c.getPhysicalInformation(1, ePhysMaxMediaSize));
    // The vendor "LSILOGIC" fills its 8 characters, so no blank separates it from the model.
    // Splitting at blanks would fail here.
    EXPECT_EQ("SES-DEVICE      ", c.getPhysicalInformation(1, ePhysModelNumber));
    EXPECT_EQ("1.00", c.getPhysicalInformation(1, ePhysFirmwareRevision));
    EXPECT_EQ("", c.getPhysicalInformation(1, ePhysSerialNo));  // not a cfg1030 key
}

// The firmware is the last 4 characters, and the model is what lies between the first 8 and those
// 4. Of 13 characters, 13 - 8 - 4 leaves one, "X"; of 12 none is left. With 11, the firmware
// reaches back into the first 8 and reads "H123". With fewer than 4, both stay empty.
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
        const TLSIController c = Stored(
            lsiparse::readCfg1030Devices("Channel #0\nTarget on SCSI ID 1\nDevice is a Hard disk\n"
                                         "SCSI ID : 1\nState : ONL\nDevice ID : " +
                                         ic.id + "\n"));
        ASSERT_EQ(1u, c.getPhysicalVectorSize());
        EXPECT_EQ(ic.id, c.getPhysicalInformation(0, ePhysInquiryData));
        EXPECT_EQ(ic.model, c.getPhysicalInformation(0, ePhysModelNumber)) << ic.id;
        EXPECT_EQ(ic.firmware, c.getPhysicalInformation(0, ePhysFirmwareRevision)) << ic.id;
    }

    // No Device ID line at all.
    const TLSIController c = Stored(
        lsiparse::readCfg1030Devices("Channel #0\nTarget on SCSI ID 1\nDevice is a Hard disk\n"));
    // The target line is enough for a record. A missing ID leaves the model empty, while a missing
    // size reads "0".
    ASSERT_EQ(1u, c.getPhysicalVectorSize());
    EXPECT_EQ("", c.getPhysicalInformation(0, ePhysModelNumber));
    EXPECT_EQ("0", c.getPhysicalInformation(0, ePhysMaxMediaSize));
}

std::string SasDevice(const std::string& target, const std::string& kind, const std::string& size,
                      const std::string& serialLines) {
    // The target number also serves as slot number and as suffix of vendor, model and firmware, so
    // those values tell which block they came from. The size and serialLines arguments are whole
    // lines including their line ends, or empty to leave the lines out.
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

// The enclosure services block stands between two disks and has no size line. A plain forward
// search from it would find the third device's size, and the third device would then be left
// without one.
TEST_F(PhysicalDriveParsing, SasDevicesAndTheEnclosureServicesDevice) {
    const TLSIController c = Stored(lsiparse::readSasDevices(
        "Physical device information\nInitiator at ID #63\n" +
        SasDevice("2", "Hard disk", "  Size (in MB)/(in sectors) : 70007/143374738\n",
                  kSerialLines) +
        SasDevice("8", "Enclosure services device", "", "") +
        SasDevice("3", "Hard disk", "  Size (in MB)/(in sectors) : 140000/286749488\n",
                  kSerialLines)));
    // The initiator line belongs to the whole listing, so its value is kept under a controller
    // key.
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
    // A key that was never stored reads as an empty string. For the size this differs from "0",
    // the value stored when a size was looked for and not found.
    for (eLsiPhysicalInformation key :
         {ePhysMaxMediaSize, ePhysSerialNo, ePhysFruCru, ePhysPartNumber}) {
        EXPECT_EQ("", c.getPhysicalInformation(1, key)) << key;
    }

    EXPECT_EQ("140000/286749488", c.getPhysicalInformation(2, ePhysMaxMediaSize));
    EXPECT_EQ("3", c.getPhysicalInformation(2, ePhysTargetID));
    EXPECT_EQ("J4V5X0JC", c.getPhysicalInformation(2, ePhysSerialNo));
}

// With no size line left in the rest of the text, the size is stored as "0" and not left out. The
// result for this kind of device thus depends on what follows it.
TEST_F(PhysicalDriveParsing, EnclosureServicesDeviceWithoutAFollowingSizeStoresZero) {
    const TLSIController c = Stored(lsiparse::readSasDevices(
        "Initiator at ID #7\n" + SasDevice("8", "Enclosure services device", "", "")));
    ASSERT_EQ(1u, c.getPhysicalVectorSize());
    EXPECT_EQ("0", c.getPhysicalInformation(0, ePhysMaxMediaSize));
}

// A state line on its own does not start a record; the listing needs a line that opens a device.
TEST_F(PhysicalDriveParsing, NoDeviceAddsNothing) {
    // A section without devices still names its initiator.
    const TLSIController sas =
        Stored(lsiparse::readSasDevices("Initiator at ID #7\n  State : Online (ONL)\n"));
    EXPECT_EQ(0u, sas.getPhysicalVectorSize());
    EXPECT_EQ("7", sas.getControllerInformation(eCtrlInitiatorIDsFirst));

    // cfg1030 counts "Target on SCSI ID", not cfggen's "Target on ID #".
    EXPECT_EQ(
        0u,
        Stored(lsiparse::readCfg1030Devices("Channel #0\nTarget on ID #1\nDevice is a Hard disk\n"))
            .getPhysicalVectorSize());
}

// The later SAS IR utilities' layout: no "Target on ID #" line, one block per "Device is a"
// line, the protocol before the drive type, no connector, target or FRU lines.
std::string IrcuDevice(const std::string& kind, const std::string& slot, const std::string& state,
                       const std::string& size, const std::string& model,
                       const std::string& serial) {
    // The size argument is a whole line or empty, but an empty model still prints its line, only
    // without a value. The blanks after ATA and SATA_HDD must be gone from the stored values.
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

// Blocks begin at "Device is a", and a search for a missing line ends with its block. The missing
// disk in slot 1 therefore reads size "0" although a later disk prints one. The enclosure services
// device gets "0" too, where the earlier layout stores no size if another size line follows.
TEST_F(PhysicalDriveParsing, LaterLayoutReadsEachDeviceBlockOnItsOwn) {
    const std::string size = "  Size (in MB)/(in sectors)               : 858483/1758174767\n";
    const TLSIController c = Stored(lsiparse::readSasDevices(
        "Physical device information\nInitiator at ID #0\n\n" +
        IrcuDevice("Hard disk", "0", "Optimal (OPT)", size, "ST900MM0006  ", "S0K1A2B3") +
        // A missing disk: no size line, no model; it must not take the next block's values.
        IrcuDevice("Hard disk", "1", "Missing (MIS)", "", "", "S0K1A2B4") +
        IrcuDevice("Enclosure services device", "255", "Standby (SBY)", "", "SAS2X28", "x3626") +
        IrcuDevice("Hard disk", "3", "Rebuilding (RBLD)", size, "ST900MM0006", "S0K1A2B5")));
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
    // The states Optimal, Missing, Standby and Rebuilding give "1", "7", "6" and "9"; Optimal
    // shares its code with Online. The first model is printed with two trailing blanks and
    // expected without them, whereas a cfg1030 model keeps its padding.
    const Expected expected[] = {
        {"14", "0", "1", "858483/1758174767", "ST900MM0006", "S0K1A2B3"},
        {"14", "1", "7", "0", "", "S0K1A2B4"},
        // The later layout prints an enclosure services device's serial as any device's.
        {"2", "255", "6", "0", "SAS2X28", "x3626"},
        {"14", "3", "9", "858483/1758174767", "ST900MM0006", "S0K1A2B5"},
    };
    // The bound has to match both the rows above and the asserted device count, so adding a block
    // means changing all three.
    for (unsigned int d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ("0", c.getPhysicalInformation(d, ePhysBus));
        EXPECT_EQ(expected[d].type, c.getPhysicalInformation(d, ePhysDeviceType));
        EXPECT_EQ("2", c.getPhysicalInformation(d, ePhysEnclosureNum));
        EXPECT_EQ(expected[d].slot, c.getPhysicalInformation(d, ePhysSlotID));
        EXPECT_EQ(expected[d].state, c.getPhysicalInformation(d, ePhysState));
        EXPECT_EQ(expected[d].size, c.getPhysicalInformation(d, ePhysMaxMediaSize));
        // The manufacturer is stored under the inquiry data key, which for cfg1030 devices holds
        // the whole device ID text.
        EXPECT_EQ("ATA", c.getPhysicalInformation(d, ePhysInquiryData));
        EXPECT_EQ(expected[d].model, c.getPhysicalInformation(d, ePhysModelNumber));
        EXPECT_EQ("N003", c.getPhysicalInformation(d, ePhysFirmwareRevision));
        EXPECT_EQ(expected[d].serial, c.getPhysicalInformation(d, ePhysSerialNo));
        EXPECT_EQ("SATA_HDD", c.getPhysicalInformation(d, ePhysDriveType));
        // The protocol line stands above the drive type here, the reverse of the earlier layout. A
        // reader that only moved forward and took the drive type first would find no protocol.
        EXPECT_EQ("SATA", c.getPhysicalInformation(d, ePhysProtocol));
        // Lines the layout lacks take the default of a missing value.
        EXPECT_EQ("", c.getPhysicalInformation(d, ePhysConnectorID));
        EXPECT_EQ("", c.getPhysicalInformation(d, ePhysTargetID));
        EXPECT_EQ("", c.getPhysicalInformation(d, ePhysFruCru));
    }
}

}  // namespace
