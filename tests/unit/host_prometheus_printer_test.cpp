// The Prometheus writer over published instances: label escaping, one series per object, the
// volume of a background operation, and versions taken from the element instances.
#include <gtest/gtest.h>

#include "prometheus_printer.h"
#include "support/metrics_support.h"

using namespace NZORVYN20;

namespace {

// A property list is an ordered sequence of name and value pairs, which lets a test build the
// common part first and append the properties of one case to its end.
typedef TPrometheusWriter::TProperties TProperties;

// These helpers fix the C++ type that reaches TCIMValue. A bare literal such as 5 is an int, and
// the width of a published value matters to the writer: a State wider than its property's type is
// expected to give no series at all.
TCIMValue U8(unsigned char value) { return TCIMValue(value); }
TCIMValue U32(unsigned int value) { return TCIMValue(value); }
TCIMValue U64(unsigned long long value) { return TCIMValue(value); }

const char kScsi[] = "ZORSG_LSISCSIProtocolController";
const char kDisk[] = "ZORSG_LSIDiskDrive";
const char kVolume[] = "ZORSG_LSILogicalDisk";

// Leaving out the facts passes a default TInventoryRunFacts, in which nothing about the run is
// marked as known, so series that depend on such a fact are expected to be absent.
TExposition Parsed(const TPrometheusWriter& writer, const TInventoryRunFacts& facts = {}) {
    return ParseExposition(writer.Text(facts));
}

// The value of one series, or -1 when it is not there.
double ValueOf(const TExposition& exposition, const std::string& name,
               const TSeriesLabels& labels) {
    const std::string key = SeriesKey(name, labels);
    // The count comes first because at() throws on a missing key. A missing series must not read
    // as 0, since several tests expect a real 0; no expected value here is negative, so -1 fails
    // each such comparison.
    return exposition.samples.count(key) ? exposition.samples.at(key) : -1;
}

TEST(PrometheusPrinter, LabelValuesAreEscapedValidUtf8AndPromtoolAcceptsThem) {
    TPrometheusWriter writer;
    // The model packs the awkward cases into one value: outer spaces, which are trimmed; quotes, a
    // backslash and a newline, which become backslash escapes; and the lone byte 0xff, which is
    // not UTF-8 and becomes the replacement character U+FFFD (bytes ef bf bd). The serial is valid
    // UTF-8 and has to pass through untouched.
    writer.AddInstance(kDisk, {{"DeviceID", TCIMValue("LSISCSIController1Physical Device1")},
                               {"State", U8(5)},
                               {"ModelNumber", TCIMValue("  say \"hi\" C:\\disk\nnext \xff  ")},
                               {"SerialNo", TCIMValue("caf\xc3\xa9")}});
    const std::string text = writer.Text({});
    // The raw text is searched, not the parsed samples, so that the escapes themselves are
    // compared byte for byte.
    EXPECT_NE(
        std::string::npos,
        text.find("model=\"say \\\"hi\\\" C:\\\\disk\\nnext \xef\xbf\xbd\",serial=\"caf\xc3\xa9\""))
        << text;
    const TToolVerdict verdict = PromtoolCheckMetrics(text);
    EXPECT_EQ(0, verdict.exitCode) << verdict.output;
    // The output has to be empty as well, so anything the tool prints fails the test even when its
    // exit code is 0.
    EXPECT_EQ("", verdict.output) << text;
    // Only the DeviceID is published, so the controller label has to be derived from it: the part
    // before "Physical" in "LSISCSIController1Physical Device1". The sample keeps the numeric code
    // 5 while the state label carries its word.
    EXPECT_EQ(5, ValueOf(ParseExposition(text), "lsi_physical_disk_state",
                         {{"controller", "LSISCSIController1"},
                          {"disk", "LSISCSIController1Physical Device1"},
                          {"state", "failed"}}));
}

TEST(PrometheusPrinter, AnObjectPublishedAgainIsOneSeriesWithItsLastValues) {
    TPrometheusWriter writer;
    // Both passes use the same DeviceID, first with State 1 and model "old", then with State 5 and
    // model "new". Both changed values feed labels, so a writer that kept the first pass would
    // show it as an additional series, not merely as a stale number.
    for (unsigned char state : {1, 5}) {
        writer.AddInstance(kDisk, {{"DeviceID", TCIMValue("LSISCSIController1Physical Device1")},
                                   {"State", U8(state)},
                                   {"MaxMediaSize", TCIMValue(70007ull)},
                                   {"ModelNumber", TCIMValue(state == 1 ? "old" : "new")}});
        // The argument tells whether the request failed: false in the first pass and true in the
        // second.
        writer.AddRequestResult(state == 5);
    }
    // A drive without a State has no state series, but is still described.
    writer.AddInstance(kDisk, {{"DeviceID", TCIMValue("LSISCSIController2Physical Device1")}});
    writer.AddRequestResult(true);

    // Two names that differ only in bytes that are not UTF-8 are written alike: one series.
    for (const char* name : {"LSISCSIController3Physical \xff", "LSISCSIController3Physical \xfe"})
        writer.AddInstance(kDisk, {{"DeviceID", TCIMValue(name)}, {"State", U8(1)}});

    const TExposition exposition = Parsed(writer);
    // The names ending in 0xff and 0xfe both turn into the same text with U+FFFD. Kept as separate
    // objects they would print the same series key twice, which makes an exposition invalid.
    EXPECT_TRUE(exposition.duplicates.empty()) << testing::PrintToString(exposition.duplicates);
    EXPECT_EQ(0, PromtoolCheckMetrics(writer.Text({})).exitCode) << writer.Text({});
    const TSeriesLabels disk = {{"controller", "LSISCSIController1"},
                                {"disk", "LSISCSIController1Physical Device1"}};
    TSeriesLabels failed = disk;
    failed["state"] = "failed";
    EXPECT_EQ(5, ValueOf(exposition, "lsi_physical_disk_state", failed));
    // Two state series remain: the drive on controller 1, published twice, and the merged pair on
    // controller 3. The drive on controller 2 has no State.
    EXPECT_EQ(2u, SamplesStartingWith(exposition, "lsi_physical_disk_state{").size());
    // MaxMediaSize counts units of 1048576 bytes, so 70007 becomes 73407660032 bytes.
    EXPECT_EQ(70007.0 * 1048576, ValueOf(exposition, "lsi_physical_disk_size_bytes", disk));
    TSeriesLabels info = disk;
    info["model"] = "new";
    // Controllers 1, 2 and 3 give one info series each. The model is a label here, so a leftover
    // "old" series would raise the count to four.
    EXPECT_EQ(3u, SamplesStartingWith(exposition, "lsi_physical_disk_info{").size());
    EXPECT_EQ(1, ValueOf(exposition, "lsi_physical_disk_info", info));
    // The recorded results are false, true and true, which makes two failures.
    EXPECT_EQ(2, ValueOf(exposition, "lsi_inventory_requests_failed", {}));
}

TEST(PrometheusPrinter, BackgroundOperationNamesTheVolumeItRunsOn) {
    // Each case is a controller running a rebuild, with the status properties that vary, the
    // volume label expected from them and the expected ratio. An empty volume means that no single
    // volume can be named; the progress series is still expected.
    struct Case {
        const char* name;
        unsigned char lsiType;
        TProperties status;
        std::string volume;
        double ratio;
    };
    // The volumes below have number 1 with ID 2 and number 2 with ID 7. The value 2 therefore
    // means Volume2 as a number but Volume1 as an ID, so the block number case catches a mix-up of
    // the two. A percentage of 250 is held at a ratio of 1. The sector counts 1024 and 983 give
    // (1024 - 983) / 1024 = 41 / 1024, about 0.04004 and so distinct from the 0.04 of the
    // percentage; 2000 remaining of 1000 falls back to 31 / 100.
    const Case cases[] = {
        {"SAS by volume id",
         3,
         {{"VolumeID", U8(7)}, {"PercentComplete", U32(31)}},
         "LSISCSIController1Volume2",
         0.31},
        {"SCSI by volume number",
         0,
         {{"LogicalDriveInProgress", U8(1)}, {"PercentComplete", U32(0)}},
         "LSISCSIController1Volume1",
         0},
        {"no such volume", 3, {{"VolumeID", U8(9)}, {"PercentComplete", U32(250)}}, "", 1},
        // Volume IDs past the uint8 range are all published as 0: two volumes of the same ID
        // cannot tell which one runs the operation.
        {"two volumes of one id", 3, {{"VolumeID", U8(0)}, {"PercentComplete", U32(4)}}, "", 0.04},
        // The later layout's STATUS block number names the volume whatever its ID.
        {"SAS by block number",
         3,
         {{"VolumeID", U8(0)}, {"LogicalDriveInProgress", U8(2)}, {"PercentComplete", U32(4)}},
         "LSISCSIController1Volume2",
         0.04},
        // The sector counts give the progress PercentComplete rounds down; counts that cannot
        // be (more remaining than the size) leave it to the percentage.
        {"from the sector counts",
         3,
         {{"VolumeID", U8(7)},
          {"LogicalDriveSize", U64(1024)},
          {"NumRemainingSectors", U64(983)},
          {"PercentComplete", U32(4)}},
         "LSISCSIController1Volume2",
         41.0 / 1024},
        {"impossible sector counts",
         3,
         {{"VolumeID", U8(7)},
          {"LogicalDriveSize", U64(1000)},
          {"NumRemainingSectors", U64(2000)},
          {"PercentComplete", U32(31)}},
         "LSISCSIController1Volume2",
         0.31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrometheusWriter writer;
        TProperties controller = {{"DeviceID", TCIMValue("LSISCSIController1")},
                                  {"LSIType", U8(c.lsiType)},
                                  {"CurrentOperation", TCIMValue("Rebuild")}};
        // The status properties belong to the controller's own instance, so they are joined to its
        // list before it is added.
        controller.insert(controller.end(), c.status.begin(), c.status.end());
        // The controller is added before its volumes, so the volume it works on cannot be found
        // during this call. The lookup has to wait until the volumes have been added.
        writer.AddInstance(kScsi, controller);
        writer.AddInstance(kVolume, {{"DeviceID", TCIMValue("LSISCSIController1Volume1")},
                                     {"VolumeNumber", U8(1)},
                                     {"VolumeID", U8(2)}});
        writer.AddInstance(kVolume, {{"DeviceID", TCIMValue("LSISCSIController1Volume2")},
                                     {"VolumeNumber", U8(2)},
                                     {"VolumeID", U8(7)}});
        // The case is picked by its name, so this string has to change together with the table.
        // Without these two volumes no volume has ID 0, and the expected empty label would come
        // from a failed match instead of an ambiguous one.
        if (std::string(c.name) == "two volumes of one id") {
            writer.AddInstance(kVolume, {{"DeviceID", TCIMValue("LSISCSIController1Volume3")},
                                         {"VolumeID", U8(0)}});
            writer.AddInstance(kVolume, {{"DeviceID", TCIMValue("LSISCSIController1Volume4")},
                                         {"VolumeID", U8(0)}});
        }
        // The same volume id on another controller is not this controller's volume.
        writer.AddInstance(kVolume, {{"DeviceID", TCIMValue("LSISCSIController2Volume1")},
                                     {"VolumeNumber", U8(1)},
                                     {"VolumeID", U8(9)}});
        // The whole map is compared, so there must be exactly one progress series and no extra one
        // for another volume. The ratios are compared as exact doubles, which requires the printed
        // digits to parse back to the same value.
        EXPECT_EQ(
            (std::map<std::string, double>{{SeriesKey("lsi_background_operation_progress_ratio",
                                                      {{"controller", "LSISCSIController1"},
                                                       {"volume", c.volume},
                                                       {"operation", "Rebuild"}}),
                                            c.ratio}}),
            SamplesStartingWith(Parsed(writer), "lsi_background_operation_progress_ratio{"));
    }

    // This controller publishes no CurrentOperation at all, and that alone must suppress the
    // progress series.
    TPrometheusWriter idle;
    idle.AddInstance(kScsi, {{"DeviceID", TCIMValue("LSISCSIController1")}, {"LSIType", U8(3)}});
    EXPECT_TRUE(
        SamplesStartingWith(Parsed(idle), "lsi_background_operation_progress_ratio").empty());
}

TEST(PrometheusPrinter, VersionsComeFromTheElementsOfTheSameController) {
    TPrometheusWriter writer;
    writer.AddInstance(kScsi, {{"DeviceID", TCIMValue("LSISCSIController1")},
                               {"LSIType", U8(0)},
                               {"ControllerType", TCIMValue("LSI53C1030")}});
    writer.AddInstance("ZORSG_LSIFirmwareElement",
                       {{"Name", TCIMValue("LSISCSIController1 Firmware")},
                        {"Version", TCIMValue("1.03")},
                        {"DeviceID", TCIMValue("LSISCSIController1")}});
    // Two instances of the BIOS class share one DeviceID and differ in Name. The uEFI driver is
    // added last, so taking the latest instance of the class would report 2.00; the expected
    // bios_version is 6.10, from the element named BIOS.
    writer.AddInstance("ZORSG_LSIBIOSElement", {{"Name", TCIMValue("LSISCSIController1 BIOS")},
                                                {"Version", TCIMValue("6.10")},
                                                {"DeviceID", TCIMValue("LSISCSIController1")}});
    writer.AddInstance("ZORSG_LSIBIOSElement",
                       {{"Name", TCIMValue("LSISCSIController1 uEFI Driver")},
                        {"Version", TCIMValue("2.00")},
                        {"DeviceID", TCIMValue("LSISCSIController1")}});
    writer.AddInstance(
        "ZORSG_LSIIDEDiskDrive",
        {{"DeviceID", TCIMValue("LSIIDEController1Physical2")}, {"DriveStatus", U8(1)}});
    // The DeviceID here names only the controller, so the drive can be told only from the Name.
    // That spells it "LSIIDE Controller1Physical Device2" where the drive's own DeviceID is
    // "LSIIDEController1Physical2", so a plain string comparison would not join the two.
    writer.AddInstance("ZORSG_LSIIDEFirmwareElement",
                       {{"Name", TCIMValue("LSIIDE Controller1Physical Device2")},
                        {"Version", TCIMValue("3.06R2")},
                        {"DeviceID", TCIMValue("LSIIDEController1")}});
    TInventoryRunFacts facts;
    // A count has its own flag because 0 failures and an unknown number of failures are different
    // answers.
    facts.utilityFailuresKnown = true;
    facts.utilityFailures = 4;

    const TExposition exposition = Parsed(writer, facts);
    EXPECT_EQ(1, ValueOf(exposition, "lsi_controller_info",
                         {{"controller", "LSISCSIController1"},
                          {"family", "LSI53C1020/1030"},
                          {"model", "LSI53C1030"},
                          {"firmware_version", "1.03"},
                          {"bios_version", "6.10"}}));
    EXPECT_EQ(1, ValueOf(exposition, "lsi_ide_physical_disk_info",
                         {{"controller", "LSIIDEController1"},
                          {"disk", "LSIIDEController1Physical2"},
                          {"firmware_revision", "3.06R2"}}));
    EXPECT_EQ(4, ValueOf(exposition, "lsi_inventory_utility_runs_failed", {}));
    // With default facts the count is not known, and the series has to be left out instead of
    // being written as 0.
    EXPECT_EQ(0u, SamplesStartingWith(Parsed(writer), "lsi_inventory_utility_runs_failed").size());
}

// The family of a SAS controller: SAS1064, or the generation its ControllerType names.
TEST(PrometheusPrinter, SasFamilyFollowsTheChipGeneration) {
    const std::pair<const char*, const char*> cases[] = {
        {"SAS1064", "SAS1064"}, {"SAS2308_2", "SAS2"}, {"SAS2008", "SAS2"}, {"SAS3008", "SAS3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        TPrometheusWriter writer;
        // Each case has the same LSIType 3, so only the ControllerType can decide the family. For
        // example, "SAS2308_2" gives the family SAS2 while the model label keeps the full text.
        writer.AddInstance(kScsi, {{"DeviceID", TCIMValue("LSISCSIController1")},
                                   {"LSIType", U8(3)},
                                   {"ControllerType", TCIMValue(c.first)}});
        // No firmware or BIOS element was added, yet the info series must still appear, with both
        // versions empty.
        EXPECT_EQ(1, ValueOf(Parsed(writer), "lsi_controller_info",
                             {{"controller", "LSISCSIController1"},
                              {"family", c.second},
                              {"model", c.first},
                              {"firmware_version", ""},
                              {"bios_version", ""}}));
    }
}

}  // namespace

namespace {

const char kIdeDisk[] = "ZORSG_LSIIDEDiskDrive";
const char kIdeVolume[] = "ZORSG_LSIIDELogicalDisk";

// Builds the array-valued property that lists the members of an IDE volume. Each int becomes one
// element and the array as a whole is typed sint32.
TCIMValue Members(const std::vector<int>& ids) {
    std::vector<TCIMValue> values(ids.begin(), ids.end());
    return TCIMValue(TCIMValue::TCIMType(eCIMTypeSInt32), 0, values);
}

TEST(PrometheusPrinter, DeviceSeriesNameTheirPlaceAndStatesInWords) {
    TPrometheusWriter writer;
    // Codes 8 to 10 come from the successor utilities; a code past them is unknown.
    const std::vector<std::pair<unsigned char, std::string> > states = {
        {1, "online"},     {2, "hot_spare"},    {7, "missing"}, {8, "degraded"},
        {9, "rebuilding"}, {10, "out_of_sync"}, {0, "unknown"}, {42, "unknown"}};
    // Disk i gets slot i and target i + 8, so the two numbers differ on each disk and swapped
    // labels would be noticed. The first disk has slot 0, which is a real position and has to
    // appear as a label, unlike a property that was not published.
    for (size_t i = 0; i < states.size(); ++i)
        writer.AddInstance(
            kDisk,
            {{"DeviceID", TCIMValue("LSISCSIController1Physical Device" + std::to_string(i + 1))},
             {"EnclosureNum", U32(1)},
             {"SlotID", U32(static_cast<unsigned>(i))},
             {"TargetID", U32(static_cast<unsigned>(i + 8))},
             {"State", U8(states[i].first)}});
    // A parallel SCSI device has a target alone: the labels it has no value for are left out.
    writer.AddInstance(kDisk, {{"DeviceID", TCIMValue("LSISCSIController2Physical Device1")},
                               {"TargetID", U32(5)},
                               {"DeviceType", U32(14)}});
    // Statuses 3 and 9 are both expected to read "other", so a code without a word of its own
    // still gives a series.
    for (unsigned char status : {0, 1, 2, 3, 9})
        writer.AddInstance(
            kVolume, {{"DeviceID", TCIMValue("LSISCSIController1Volume" + std::to_string(status))},
                      {"VolumeStatus", U8(status)}});
    const TExposition exposition = Parsed(writer);
    // The sample value stays the published code even when its word is shared: 0 and 42 both carry
    // state "unknown" but keep the values 0 and 42.
    for (size_t i = 0; i < states.size(); ++i)
        EXPECT_EQ(states[i].first,
                  ValueOf(exposition, "lsi_physical_disk_state",
                          {{"controller", "LSISCSIController1"},
                           {"disk", "LSISCSIController1Physical Device" + std::to_string(i + 1)},
                           {"enclosure", "1"},
                           {"slot", std::to_string(i)},
                           {"target", std::to_string(i + 8)},
                           {"state", states[i].second}}))
            << states[i].second;
    EXPECT_EQ(14, ValueOf(exposition, "lsi_physical_disk_device_type",
                          {{"controller", "LSISCSIController2"},
                           {"disk", "LSISCSIController2Physical Device1"},
                           {"target", "5"}}));
    const std::map<unsigned char, std::string> statuses = {
        {0, "okay"}, {1, "degraded"}, {2, "failed"}, {3, "other"}, {9, "other"}};
    for (const auto& status : statuses)
        EXPECT_EQ(status.first,
                  ValueOf(exposition, "lsi_logical_disk_status",
                          {{"controller", "LSISCSIController1"},
                           {"volume", "LSISCSIController1Volume" + std::to_string(status.first)},
                           {"status", status.second}}));
    EXPECT_EQ(0, PromtoolCheckMetrics(writer.Text({})).exitCode);
}

// DeviceType is a uint32 and keeps its published value, 4294967295 included; a code wider than
// its property's type (a State of 2^40) is no code.
TEST(PrometheusPrinter, CodesKeepTheirPublishedValues) {
    TPrometheusWriter writer;
    // The low eight bits of 2^40 are all zero, so a State cut down to uint8 would turn into code 0
    // and show up as "unknown". The target label has to be printed as an unsigned number, not as
    // -1.
    writer.AddInstance(kDisk, {{"DeviceID", TCIMValue("LSISCSIController1Physical Device1")},
                               {"TargetID", U32(4294967295u)},
                               {"DeviceType", U32(4294967295u)},
                               {"State", TCIMValue(1ull << 40)}});
    const TExposition exposition = Parsed(writer);
    // A double holds 4294967295 exactly, so comparing for equality is sound.
    EXPECT_EQ(4294967295.0, ValueOf(exposition, "lsi_physical_disk_device_type",
                                    {{"controller", "LSISCSIController1"},
                                     {"disk", "LSISCSIController1Physical Device1"},
                                     {"target", "4294967295"}}));
    EXPECT_TRUE(SamplesStartingWith(exposition, "lsi_physical_disk_state").empty());
}

TEST(PrometheusPrinter, MegaIdeArrayHealthAndNoSeriesForAnEmptySlot) {
    // The members are the TargetIDs of the drives in the array. The expected status is 0 when each
    // member matches a present drive and 1 otherwise: {0, 1} is healthy while both drives have
    // DriveStatus 1, and becomes 1 once the second has DriveStatus 0 or its place in the list
    // holds 255.
    struct Case {
        const char* name;
        std::vector<int> members;
        unsigned char secondDriveStatus;
        double status;
    };
    const Case cases[] = {
        {"both members present", {0, 1}, 1, 0},
        {"a member slot without a drive", {0, 255}, 1, 1},
        {"a member not present", {0, 1}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrometheusWriter writer;
        writer.AddInstance(kIdeDisk, {{"DeviceID", TCIMValue("LSIIDEController1Physical1")},
                                      {"Bus", U32(0)},
                                      {"TargetID", U32(0)},
                                      {"DriveStatus", U8(1)}});
        writer.AddInstance(kIdeDisk, {{"DeviceID", TCIMValue("LSIIDEController1Physical2")},
                                      {"Bus", U32(0)},
                                      {"TargetID", U32(1)},
                                      {"DriveStatus", U8(c.secondDriveStatus)}});
        // This instance stands for an empty slot, with TargetID 255, DriveStatus 0 and no
        // capacity. It shares its number with the 255 in the second case's member list, and
        // finding it there must not make the array healthy.
        writer.AddInstance(kIdeDisk, {{"DeviceID", TCIMValue("LSIIDEController1Physical3")},
                                      {"Bus", U32(0)},
                                      {"TargetID", U32(255)},
                                      {"DriveStatus", U8(0)},
                                      {"MaxMediaSize", TCIMValue(0ull)}});
        writer.AddInstance(kIdeVolume, {{"DeviceID", TCIMValue("LSIIDEController1Volume1")},
                                        {"PhysicalHardDisks", Members(c.members)}});
        const TExposition exposition = Parsed(writer);
        EXPECT_EQ(c.status, ValueOf(exposition, "lsi_ide_logical_disk_status",
                                    {{"controller", "LSIIDEController1"},
                                     {"volume", "LSIIDEController1Volume1"}}));
        // Bus becomes the channel label and TargetID the drive label. The first drive keeps its
        // state of 1 in each case, so trouble with the other member affects the array's status and
        // not this drive.
        EXPECT_EQ(1, ValueOf(exposition, "lsi_ide_physical_disk_state",
                             {{"controller", "LSIIDEController1"},
                              {"disk", "LSIIDEController1Physical1"},
                              {"channel", "0"},
                              {"drive", "0"}}));
        // The opening brace closes the family name, so each prefix selects that one family and not
        // a longer name that starts the same way.
        for (const char* family : {"lsi_ide_physical_disk_state{", "lsi_ide_physical_disk_info{",
                                   "lsi_ide_physical_disk_size_bytes{"})
            for (const auto& sample : SamplesStartingWith(exposition, family))
                EXPECT_EQ(std::string::npos, sample.first.find("Physical3")) << sample.first;
    }
}

TEST(PrometheusPrinter, NoProgressSeriesWhenNoOperationRunsAndTheHealthSeries) {
    TPrometheusWriter writer;
    // The word "None" is what marks the controller as idle, not the percentage: a "Rebuild" at 0
    // percent does get a progress series, with the value 0.
    writer.AddInstance(kScsi, {{"DeviceID", TCIMValue("LSISCSIController1")},
                               {"LSIType", U8(3)},
                               {"CurrentOperation", TCIMValue("None")},
                               {"PercentComplete", U32(0)}});
    TInventoryRunFacts facts;
    // The number of utilities is reported only together with its flag, in the same way as the
    // failure count.
    facts.utilitiesFoundKnown = true;
    facts.utilitiesFound = 2;
    facts.driverMissing = true;
    const TExposition exposition = Parsed(writer, facts);
    EXPECT_TRUE(SamplesStartingWith(exposition, "lsi_background_operation_progress_ratio").empty());
    EXPECT_EQ(1, ValueOf(exposition, "lsi_inventory_up", {}));
    EXPECT_EQ(1, ValueOf(exposition, "lsi_inventory_controllers", {}));
    EXPECT_EQ(2, ValueOf(exposition, "lsi_inventory_utilities_found", {}));
    EXPECT_EQ(1, ValueOf(exposition, "lsi_inventory_driver_missing", {}));

    // The setup failure text is made without a writer, and its argument is the number of utilities
    // found. The zeros expected below require the series to be written, because a missing one
    // would read as -1.
    const TExposition failed = ParseExposition(SetupFailureMetrics(3));
    EXPECT_EQ(0, ValueOf(failed, "lsi_inventory_up", {}));
    EXPECT_EQ(0, ValueOf(failed, "lsi_inventory_controllers", {}));
    EXPECT_EQ(3, ValueOf(failed, "lsi_inventory_utilities_found", {}));
    // The failure text is an exposition of its own, so it has to pass the same check as the
    // writer's output.
    EXPECT_EQ(0, PromtoolCheckMetrics(SetupFailureMetrics(3)).exitCode);
}

}  // namespace
