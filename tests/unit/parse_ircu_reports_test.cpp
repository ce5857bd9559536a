// The readers of the later SAS IR utilities' reports, called on report texts: the LIST table as
// real sas2ircu and sas3ircu print it, every volume block of a STATUS report, and the operations
// they give each volume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/cfggen_reports.h"
#include "parse/ircu_reports.h"
#include "parse/text_scanning.h"
#include "support/parse_fixture.h"

namespace {

class IrcuReports : public ParseTest {};

const std::string kBanner =
    "XYZ Corporation SAS2 IR Configuration Utility.\n"
    "Version 17.00.00.00 (2013.07.19) \n\n";
const std::string kHeading =
    "         Adapter      Vendor  Device                       SubSys  SubSys \n"
    " Index    Type          ID      ID    Pci Address          Ven ID  Dev ID \n"
    " -----  ------------  ------  ------  -----------------    ------  ------ \n";
// Rows as real SAS2008 HBAs print them: three columns left of their headings.
const std::string kRow0 =
    "   0     SAS2008     1000h    72h   00h:01h:00h:00h      1028h   1f1ch\n";
const std::string kRow1 =
    "   1     SAS2008     1000h    72h   00h:02h:00h:00h      1028h   1f1eh\n";
const std::string kEnd = "SAS2IRCU: Utility Completed Successfully.\n";

// Replaces each LF by the given line end, so one LF text can serve for CR LF and bare CR reports
// as well. The input must use plain LF, since a CR already in it would be kept.
std::string WithLineEnds(std::string text, const std::string& end) {
    std::string out;
    for (char c : text) out += c == '\n' ? end : std::string(1, c);
    return out;
}

// The SubSys Dev ID a controller takes from its row of the table, "<no row>" without one.
std::string SubSysDevIdOf(std::string list, unsigned int index) {
    // Follows the path from report to stored value: the table gives the rows and the place of the
    // field, the index picks the row, and the controller reader cuts the field out.
    const TListTable table = lsiparse::readListTable(list, "sas2ircu");
    const std::string* row = lsiparse::listRowOfIndex(table.rows, index);
    if (row == nullptr) return "<no row>";
    const TListField field{*row, table.devIdColumn, table.devIdWidth, table.devIdWord};
    // The section text is empty, so the ID can come only from the row and not from a line of the
    // report.
    for (const auto& value : lsiparse::readCfggenController("", field, index))
        if (value.first == eCtrlSubSysDevID) return value.second;
    // Differs from an empty ID, so a key that was never stored cannot pass for a field that was
    // read as empty.
    return "<not read>";
}

TEST_F(IrcuReports, ListRowsAreReadByTheirColumnsWhateverTheLineEnds) {
    // The cases must give the same two IDs. The repeated heading must not be taken for a row or
    // hide the row after it, and the mixed case changes its line ends from one part to the next,
    // so the kind of line end cannot be settled once for the whole text.
    const struct {
        const char* name;
        std::string list;
    } cases[] = {
        {"one heading", kBanner + kHeading + kRow0 + kRow1 + kEnd},
        {"the heading again for each adapter",
         kBanner + kHeading + kRow0 + kHeading + kRow1 + kEnd},
        {"CR LF", WithLineEnds(kBanner + kHeading + kRow0 + kRow1 + kEnd, "\r\n")},
        {"bare CR", WithLineEnds(kBanner + kHeading + kRow0 + kRow1 + kEnd, "\r")},
        {"mixed",
         kBanner + WithLineEnds(kHeading, "\r") + WithLineEnds(kRow0, "\r\n") + kRow1 + kEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("1f1ch", SubSysDevIdOf(c.list, 0));
        EXPECT_EQ("1f1eh", SubSysDevIdOf(c.list, 1));
        // The table has rows 0 and 1 only; an index beyond them must find no row instead of
        // falling back to another adapter's.
        EXPECT_EQ("<no row>", SubSysDevIdOf(c.list, 2));
    }
    // A row cut short has no field in that column.
    EXPECT_EQ("", SubSysDevIdOf(kBanner + kHeading + "   0     SAS2008     1000h\n" + kEnd, 0));
}

TEST_F(IrcuReports, CfggenListWithBareCRsKeepsItsColumns) {
    const std::string heading = " Ioc#  Type     Id   Bus FW Version  SubSys Dev ID\n";
    std::string row = "  0    SAS1064  50h  2   1.18.00.00  1000h  ";
    // Brings the row to the column where "Dev ID" starts in the heading, here 44, so that the ID
    // added next stands exactly under it. The check depends on this alignment.
    row.resize(heading.find("Dev ID"), ' ');
    row += "0396h\n";
    const std::string list = "LSI Logic MPT Configuration Utility\n\n" + heading +
                             " ----  -------  ---  --- ----------  ------ ------\n" + row;
    std::string bareCR = WithLineEnds(list, "\r");
    const TListTable table = lsiparse::readListTable(bareCR);
    // Neither the heading nor the line of dashes may count as a row.
    ASSERT_EQ(1u, table.rows.size());
    // Here devIdWord stays at -1, and the ID is cut out by the column and width taken from the
    // heading.
    EXPECT_EQ(-1, table.devIdWord);
    EXPECT_EQ("0396h", lsiparse::parseListOpt(table.rows[0], table.devIdColumn, table.devIdWidth));
}

// Builds one volume block. The progress text is the optional tail: pass kSectors, kPercentOnly or
// "" for a volume without counters. It has to end with a line end, so that the next block's "IR
// Volume" starts on a line of its own.
std::string Block(const std::string& number, const std::string& id, const std::string& operation,
                  const std::string& progress) {
    return "IR Volume " + number + "\n  Volume ID                               : " + id +
           "\n  Current operation                       : " + operation +
           "\n  Volume status                           : Enabled\n"
           "  Volume state                            : Degraded\n"
           "  Physical disk I/Os                      : Not quiesced\n" +
           progress;
}
const std::string kSectors =
    "  Volume size (in sectors)                : 3512590336\n"
    "  Number of remaining sectors             : 3365406720\n"
    "  Percentage complete                     : 4.19%\n";
const std::string kPercentOnly = "  Percentage complete                     : 12.57%\n";
const std::string kStatusHead = "Background command progress status for controller 0...\n";

// Gives the first value stored under the key. "<absent>" keeps a missing key apart from an empty
// value, so the checks for "" below also prove that the key was stored.
std::string ValueOf(const TControllerValues& values, eLsiControllerInformation key) {
    for (const auto& value : values)
        if (value.first == key) return value.second;
    return "<absent>";
}

TEST_F(IrcuReports, StatusControllerTakesTheFirstRunningBlock) {
    // In the first case block 1 is idle, so all values come from block 2. When both run, the
    // earlier one wins, and its missing size stays empty instead of becoming 3512590336. When none
    // runs, the volume ID still comes from block 1, but no operation or volume in progress is
    // named.
    const struct {
        const char* name;
        std::string report;
        const char* operation;
        const char* inProgress;
        const char* volumeID;
        const char* size;
    } cases[] = {
        {"a rebuild after an idle volume",
         kStatusHead + Block("1", "323", "None", "") + Block("2", "286", "Rebuild", kSectors),
         "Rebuild", "2", "286", "3512590336"},
        {"the first of two that run",
         kStatusHead + Block("1", "323", "Synchronize", kPercentOnly) +
             Block("2", "286", "Rebuild", kSectors),
         "Synchronize", "1", "323", ""},
        {"none runs: the first block",
         kStatusHead + Block("1", "323", "None", "") + Block("2", "286", "None", kSectors), "", "",
         "323", ""},
        {"no volume", kStatusHead + "SAS2IRCU: there are no IR volumes on the controller!\n", "",
         "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts are turned into CR LF here, so a value that kept its CR would fail the
        // comparisons.
        const TControllerValues values = lsiparse::readSasStatus(WithLineEnds(c.report, "\r\n"));
        EXPECT_EQ(c.operation, ValueOf(values, eCtrlCurrentOperation));
        EXPECT_EQ(c.inProgress, ValueOf(values, eCtrlLogicalDriveInProgress));
        EXPECT_EQ(c.volumeID, ValueOf(values, eCtrlVolumeID));
        // A block's missing line is not taken from the next block.
        EXPECT_EQ(c.size, ValueOf(values, eCtrlLogicalDriveSize));
    }
}

TEST_F(IrcuReports, EachVolumeTakesTheOperationOfItsOwnBlock) {
    const std::string report = kStatusHead + Block("1", "323", "None", "") +
                               Block("2", "286", "Rebuild", kSectors) +
                               Block("3", "417", "Background Init", kPercentOnly);
    std::vector<TLogicalItem> volumes;
    // Each volume has the ID "0", which no block prints, so a match can be made only by the volume
    // number. Volume 4 has no block at all.
    for (const char* number : {"1", "2", "3", "4"})
        volumes.push_back({{eLogVolumeNumber, number}, {eLogVolumeID, "0"}});
    lsiparse::addVolumeOperations(report, volumes);

    struct Expected {
        const char* operation;
        const char* size;
        const char* remaining;
        const char* percent;
    };
    // Volume 1 has a block that says None and volume 4 has none, and both must get no operation.
    // Volume 3 has only a percentage: its size is then empty, while its remaining sectors read as
    // "0".
    const Expected expected[] = {{nullptr, nullptr, nullptr, nullptr},
                                 {"Rebuild", "3512590336", "3365406720", "4.19%"},
                                 {"Background Init", "", "0", "12.57%"},
                                 {nullptr, nullptr, nullptr, nullptr}};
    for (size_t v = 0; v < volumes.size(); ++v) {
        SCOPED_TRACE(v);
        const TLogicalItem& volume = volumes[v];
        if (expected[v].operation == nullptr) {
            // The key itself must be absent, because an empty operation would still count as an
            // entry for this volume.
            EXPECT_EQ(0u, volume.count(eLogCurrentOperation));
            continue;
        }
        // The at() calls throw when a key is missing, so a running volume must carry all four
        // keys, even those whose line was not printed.
        EXPECT_EQ(expected[v].operation, volume.at(eLogCurrentOperation));
        EXPECT_EQ(expected[v].size, volume.at(eLogOperationSize));
        EXPECT_EQ(expected[v].remaining, volume.at(eLogRemainingSectors));
        EXPECT_EQ(expected[v].percent, volume.at(eLogPercentComplete));
    }
    // A block printed without its percentage gives none.
    const std::vector<lsiparse::TVolumeOperation> operations =
        lsiparse::readVolumeOperations(kStatusHead + Block("1", "9", "Rebuild", ""));
    ASSERT_EQ(1u, operations.size());
    EXPECT_EQ("", operations[0].percent);
}

TEST_F(IrcuReports, EnclosureServicesDeviceKeepsItsSerial) {
    const std::string section =
        "Physical device information\nInitiator at ID #0\n\n"
        "Device is a Enclosure services device\n"
        "  Enclosure #                             : 2\n"
        "  Slot #                                  : 255\n"
        "  State                                   : Standby (SBY)\n"
        "  Manufacturer                            : XYZ     \n"
        "  Model Number                            : BP13G+          \n"
        "  Firmware Revision                       : 2.25\n"
        "  Serial No                               : x5a31e0f2\n"
        "  Protocol                                : SAS\n"
        "  Drive Type                              : SAS_HDD\n";
    // The section starts with an initiator line and a blank line before the device; neither may
    // become a device of its own, so one entry is expected.
    const TDeviceSection read = lsiparse::readSasDevices(section);
    ASSERT_EQ(1u, read.devices.size());
    const TPhysicalItem& device = read.devices[0];
    EXPECT_EQ("2", device.at(ePhysDeviceType));
    EXPECT_EQ("x5a31e0f2", device.at(ePhysSerialNo));
    // No target line: the target is left empty, and so are the lines the layout lacks.
    EXPECT_EQ("", device.at(ePhysTargetID));
    // count() is used because the key must not exist; the target above is read with at(), so its
    // key must exist even though it is empty.
    EXPECT_EQ(0u, device.count(ePhysFruCru));
}

}  // namespace
