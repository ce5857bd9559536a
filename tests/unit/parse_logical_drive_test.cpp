/*
 * Runs small volume listings through the SAS, cfg1030 and Hyperlin readers and checks the logical
 * drive records that come out. A test builds a report as a string, hands the reader's result to
 * Stored and queries the resulting controller by volume index and key. Status and RAID level words
 * are stored as number strings, so the expectations pin down that coding as well as the split into
 * volumes. The volume count is asserted before values are asked for by index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/cfg1030_reports.h"
#include "parse/hyperlin_reports.h"
#include "parse/ircu_reports.h"
#include "support/parse_fixture.h"

namespace {

class LogicalDriveParsing : public ParseTest {};

// Each row: volume number, ID, status, RAID level, size and members of the volume at its index.
void ExpectVolumes(const TLSIController& c, const std::vector<std::vector<std::string>>& expected) {
    // The loop runs over the expected rows, not the stored volumes, so it does not notice a
    // surplus volume; callers assert the exact count first. A row needs six entries, because
    // indexes 0 to 5 are read without a bounds check.
    for (unsigned int v = 0; v < expected.size(); ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(expected[v][0], c.getLogicalInformation(v, eLogVolumeNumber));
        EXPECT_EQ(expected[v][1], c.getLogicalInformation(v, eLogVolumeID));
        EXPECT_EQ(expected[v][2], c.getLogicalInformation(v, eLogVolumeStatus));
        EXPECT_EQ(expected[v][3], c.getLogicalInformation(v, eLogRAIDLevel));
        EXPECT_EQ(expected[v][4], c.getLogicalInformation(v, eLogSize));
        EXPECT_EQ(expected[v][5], c.getLogicalInformation(v, eLogPhysicalHardDisks));
    }
}

// Status and level words become codes: "Okay" gives "0", "Degraded" gives "1", level "1" stays "1"
// and "1E" becomes "2". The two blocks have no value in common, so a value read from the wrong
// block makes a check fail.
TEST_F(LogicalDriveParsing, SasVolumesEachWithTheirOwnValues) {
    const TLSIController c = Stored(
        lsiparse::readSasVolumes("IR Volume information\n"
                                 "IR volume 1\n"
                                 "  Volume ID                               : 0\n"
                                 "  Status of volume                        : Okay (OKY)\n"
                                 "  RAID level                              : 1\n"
                                 "  Size (in MB)                            : 69618\n"
                                 "  Physical hard disks (Target ID)         : 2 1\n"
                                 "IR volume 2\n"
                                 "  Volume ID                               : 3\n"
                                 "  Status of volume                        : Degraded (DGD)\n"
                                 "  RAID level                              : 1E\n"
                                 "  Size (in MB)                            : 1000\n"
                                 "  Physical hard disks (Target ID)         : 4 5 6\n"));
    ASSERT_EQ(2u, c.getLogicalVectorSize());
    const std::vector<std::vector<std::string>> expected = {
        {"1", "0", "0", "1", "69618", "2 1"},
        {"2", "3", "1", "2", "1000", "4 5 6"},
    };
    ExpectVolumes(c, expected);
}

// The later layout names the members by enclosure and slot, one PHY line each, after an empty
// "Physical hard disks" line; each volume keeps its own members.
TEST_F(LogicalDriveParsing, LaterLayoutVolumesTakeTheirMemberPairs) {
    // The levels carry a "RAID" prefix here but share the codes of the short form: "RAID1E" gives
    // "2" just as "1E" does, "RAID10" gives "3" and "RAID0" gives "0". The status "Missing" gives
    // "3". The name, wwid and boot lines of the first volume have to be passed over.
    const TLSIController c = Stored(
        lsiparse::readSasVolumes("IR Volume information\n"
                                 "IR volume 1\n"
                                 "  Volume Name                             : data1\n"
                                 "  Volume ID                               : 323\n"
                                 "  Status of volume                        : Degraded (DGD)\n"
                                 "  Volume wwid                             : 0a1b2c3d4e5f6071\n"
                                 "  RAID level                              : RAID10\n"
                                 "  Size (in MB)                            : 1715130\n"
                                 "  Boot                                    : Primary\n"
                                 "  Physical hard disks                     :\n"
                                 "  PHY[0] Enclosure#/Slot#                 : 2:0\n"
                                 "  PHY[1] Enclosure#/Slot#                 : 2:1   \n"
                                 "  PHY[2] Enclosure#/Slot#                 : 2:2\n"
                                 "  PHY[3] Enclosure#/Slot#                 : 2:3\n"
                                 "IR volume 2\n"
                                 "  Volume ID                               : 286\n"
                                 "  Status of volume                        : Missing (MIS)\n"
                                 "  RAID level                              : RAID1E\n"
                                 "  Size (in MB)                            : 857353\n"
                                 "  Physical hard disks                     :\n"
                                 "IR volume 3\n"
                                 "  Volume ID                               : 287\n"
                                 "  Status of volume                        : Okay (OKY)\n"
                                 "  RAID level                              : RAID0\n"
                                 "  Size (in MB)                            : 100\n"
                                 "  Physical hard disks                     :\n"
                                 "  PHY[0] Enclosure#/Slot#                 : 3:0\n"));
    ASSERT_EQ(3u, c.getLogicalVectorSize());
    // The pairs are joined by one blank, with none at the end, as in the earlier layout's member
    // list. The blanks printed after "2:1" must be trimmed, or the gap before "2:2" would widen.
    const std::vector<std::vector<std::string>> expected = {
        {"1", "323", "1", "3", "1715130", "2:0 2:1 2:2 2:3"},
        // A volume without member lines does not take the next volume's.
        {"2", "286", "3", "2", "857353", ""},
        {"3", "287", "0", "0", "100", "3:0"},
    };
    ExpectVolumes(c, expected);
}

// Reads only move forward, and a search does not stop at the next volume's heading. Once the first
// volume has found its size in the second block, its member list is read from there too, giving
// "0/3 0/4" instead of "0/1 0/2".
TEST_F(LogicalDriveParsing, ScsiVolumesClassifyStatusAndReadSequentially) {
    // The first volume lacks its size line, so its size comes from the second block, and the
    // second volume then finds none.
    const TLSIController c =
        Stored(lsiparse::readCfg1030Volumes("Logical drive information\n"
                                            "Logical drive number 1\n"
                                            "  Status of logical drive               : Degraded\n"
                                            "  RAID level                            : 1\n"
                                            "  Physical hard disks (Channel/SCSI ID) : 0/1 0/2\n"
                                            "Logical drive number 2\n"
                                            "  Status of logical drive               : Resyncing\n"
                                            "  RAID level                            : 0\n"
                                            "  Size (in MB)                          : 34732\n"
                                            "  Physical hard disks (Channel/SCSI ID) : 0/3 0/4\n"));
    ASSERT_EQ(2u, c.getLogicalVectorSize());
    EXPECT_EQ("1", c.getLogicalInformation(0, eLogVolumeNumber));
    EXPECT_EQ("1", c.getLogicalInformation(0, eLogVolumeStatus));
    EXPECT_EQ("1", c.getLogicalInformation(0, eLogRAIDLevel));
    EXPECT_EQ("34732", c.getLogicalInformation(0, eLogSize));
    EXPECT_EQ("0/3 0/4", c.getLogicalInformation(0, eLogPhysicalHardDisks));
    // Everything of the second volume lies above the cursor now.
    EXPECT_EQ("", c.getLogicalInformation(1, eLogVolumeNumber));
    // This "3" is not the code of "Resyncing": that line is already behind the cursor, so it is an
    // absent status text that gets classified. Number, level and size stay empty.
    EXPECT_EQ("3", c.getLogicalInformation(1, eLogVolumeStatus));
    EXPECT_EQ("", c.getLogicalInformation(1, eLogRAIDLevel));
    EXPECT_EQ("", c.getLogicalInformation(1, eLogSize));
    EXPECT_EQ("", c.getLogicalInformation(1, eLogVolumeID));  // not a cfg1030 key
}

// Both texts hold values that could be read, but the number of records comes from a counted
// phrase. Without that phrase the values belong to no volume and are dropped.
TEST_F(LogicalDriveParsing, NoCountingPhraseAddsNoVolume) {
    const TLSIController scsi =
        Stored(lsiparse::readCfg1030Volumes("Status of logical drive : Okay\nRAID level : 1\n"));
    EXPECT_EQ(0u, scsi.getLogicalVectorSize());

    // No "Volume ID" line.
    const TLSIController sas =
        Stored(lsiparse::readSasVolumes("IR volume 1\n  Status of volume : Okay\n"));
    EXPECT_EQ(0u, sas.getLogicalVectorSize());
}

// Array 0 is a mirror of two drives and array 1 a spare with none. The empty array comes second,
// so member IDs carried over from the first would show up in it.
const std::string kIdeArrays =
    "PCI Bus: 0, Device: 0f, Function: 0\n"
    "TOTAL_LOGICAL_ARRAYS: 2\n"
    "OPTIONS: 0\n"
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
    "DRIVE_SIZE: 76319\n"
    "LOGICAL_ARRAY: 1\n"
    "RAID_MODE: SPARE\n"
    "STRIPE_SIZE: 0\n"
    "TOTAL_STRIPES: 0\n"
    "TOTAL_PHYSICAL_DRIVES: 0\n";

// The mode word is stored as a level code: MIRROR gives "1" and SPARE gives "3". The SAS reader
// uses "3" for RAID10, so a code has meaning only together with its kind of report.
TEST_F(LogicalDriveParsing, MegaIdeArraysWithTheirMemberLists) {
    const TLSIController c = Stored(lsiparse::readHyperlinArrays(kIdeArrays));
    ASSERT_EQ(2u, c.getLogicalVectorSize());
    EXPECT_EQ("0", c.getLogicalInformation(0, eLogVolumeNumber));
    EXPECT_EQ("1", c.getLogicalInformation(0, eLogRAIDLevel));
    EXPECT_EQ("64", c.getLogicalInformation(0, eLogStripeSize));
    EXPECT_EQ("1221", c.getLogicalInformation(0, eLogTotalStripe));
    // A colon follows every drive ID, the last one included, so drives 0 and 1 give "0:1:". The
    // SAS lists use blanks between members instead.
    EXPECT_EQ("0:1:", c.getLogicalInformation(0, eLogPhysicalHardDisks));
    EXPECT_EQ("1", c.getLogicalInformation(1, eLogVolumeNumber));
    EXPECT_EQ("3", c.getLogicalInformation(1, eLogRAIDLevel));
    EXPECT_EQ("", c.getLogicalInformation(1, eLogPhysicalHardDisks));
}

// The counts are report text, so they can be unreadable, negative or far too large. "N/A" and "-1"
// as array counts give no volume, while "two" as a drive count keeps the volume but leaves its
// member list empty. A count of 4294967295 must still end after the single array present.
TEST_F(LogicalDriveParsing, MegaIdeCountsThatAreNotNumbersOrTooLarge) {
    struct CountCase {
        std::string arrays;
        std::string drives;
        unsigned int volumes;
        std::string members;
    };
    const std::vector<CountCase> cases = {
        {"N/A", "2", 0, ""},
        {"1", "two", 1, ""},
        {"-1", "2", 0, ""},
        // Counts beyond what the report lists stop at the items it holds.
        {"4294967295", "2", 1, "0:1:"},
        {"1", "4000000000", 1, "0:1:"},
    };
    for (const CountCase& cc : cases) {
        // The report holds one array with two drives, so one volume with the members "0:1:" is the
        // most a case can yield.
        const TLSIController c = Stored(lsiparse::readHyperlinArrays(
            "PCI Bus: 0, Device: 0f\nTOTAL_LOGICAL_ARRAYS: " + cc.arrays +
            "\nOPTIONS: 0\nLOGICAL_ARRAY: 0\nRAID_MODE: MIRROR\nTOTAL_PHYSICAL_DRIVES: " +
            cc.drives +
            "\nPHYSICAL_DRIVE: 0\nDRIVE_ID: 0\nDRIVE_SIZE: 1\nPHYSICAL_DRIVE: 1\nDRIVE_ID: 1\n"));
        ASSERT_EQ(cc.volumes, c.getLogicalVectorSize()) << cc.arrays;
        if (cc.volumes > 0) {
            EXPECT_EQ(cc.members, c.getLogicalInformation(0, eLogPhysicalHardDisks)) << cc.drives;
        }
    }
}

// If the empty value were taken from the following line, "LOGICAL_ARRAY: 4" would be lost.
// Numbering the array 4 instead of 0 also shows that the printed number is stored, not the index.
TEST_F(LogicalDriveParsing, MegaIdeEmptyOptionsLineDoesNotSwallowTheFirstArray) {
    const TLSIController c = Stored(lsiparse::readHyperlinArrays(
        "PCI Bus: 0, Device: 0f\nTOTAL_LOGICAL_ARRAYS: 1\nOPTIONS:\nLOGICAL_ARRAY: 4\n"
        "RAID_MODE: STRIPE\n"));
    ASSERT_EQ(1u, c.getLogicalVectorSize());
    EXPECT_EQ("4", c.getLogicalInformation(0, eLogVolumeNumber));
    EXPECT_EQ("0", c.getLogicalInformation(0, eLogRAIDLevel));

    EXPECT_EQ(0u, Stored(lsiparse::readHyperlinArrays("")).getLogicalVectorSize());
}

}  // namespace
