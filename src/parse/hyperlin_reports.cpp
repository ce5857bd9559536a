#include "parse/hyperlin_reports.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"
#include "parse/number_text.h"
#include "parse/text_scanning.h"
#include "parse/value_classifiers.h"

namespace lsiparse {

namespace {

// A count printed in the report bounds the items read, but never beyond the items the rest of
// the report can still hold: a corrupt count must not make the reader loop for billions of turns.
unsigned int boundedCount(unsigned int printed, const TLSIWorkingText& text,
                          const std::string& itemMarker) {
    if (printed == 0) return 0;
    return std::min(printed, countPhrase(text.view(), itemMarker));
}

// The number of non-overlapping occurrences of a marker from any point of a report on, as
// countPhrase counts them there, without reading the rest of the report again: every occurrence
// (overlapping ones included) is found once, and the count from each is one more than the count
// from the first occurrence that begins after its end.
class TOccurrences {
  public:
    TOccurrences(std::string_view report, const std::string& marker) {
        if (marker.empty()) return;
        for (size_t at = report.find(marker); at != std::string_view::npos;
             at = report.find(marker, at + 1))
            fPositions.push_back(at);
        fCounts.assign(fPositions.size() + 1, 0);
        size_t next = fPositions.size();
        for (size_t i = fPositions.size(); i-- > 0;) {
            // next becomes the first occurrence at or after the end of occurrence i.
            while (next > i + 1 && fPositions[next - 1] >= fPositions[i] + marker.size()) --next;
            fCounts[i] = 1 + fCounts[next];
        }
    }
    // As countPhrase on the report from position from on.
    unsigned int From(size_t from) const {
        const size_t first =
            std::lower_bound(fPositions.begin(), fPositions.end(), from) - fPositions.begin();
        return fCounts.empty() ? 0 : fCounts[first];
    }

  private:
    std::vector<size_t> fPositions;
    std::vector<unsigned int> fCounts;
};

TLogicalItem readArray(TLSIWorkingText& text, const TOccurrences& driveIds, size_t reportSize) {
    TLogicalItem volume;
    volume[eLogVolumeNumber] = parseColonValue(text, ideLogVolNum);
    volume[eLogRAIDLevel] = ideRaidNumber(parseColonValue(text, ideLogRAIDLevel));
    volume[eLogStripeSize] = parseColonValue(text, ideLogBlockSize);
    volume[eLogTotalStripe] = parseColonValue(text, ideLogTotalStripe);
    const unsigned int printed = countOf(parseColonValue(text, ideLogPhysicalHardDisks));
    const unsigned int drives = std::min(printed, driveIds.From(reportSize - text.size()));
    std::string members;
    for (unsigned int d = 0; d < drives; ++d) {
        removeRightPastSomething(text, ideLogPhysicalDisk);
        members += parseColonValue(text, ideLogPhysicalDiskID) + ":";
        removeRightPastSomething(text, ideLogPhysicalDiskSize);
    }
    volume[eLogPhysicalHardDisks] = members;
    return volume;
}

// The drive report's lines of one drive, in report order, with the classifier of each coded value.
struct TDriveRead {
    eLsiPhysicalInformation key;
    const std::string* marker;
    std::string (*classify)(const std::string&);
};

const TDriveRead kDriveReads[] = {
    {ePhysModelString, &idePhysModelStr, nullptr},
    {ePhysSerialNumber, &idePhysSerialNum, nullptr},
    {ePhysMaxAddSector, &idePhysMaxAddSec, nullptr},
    {ePhysMaxPIOModeSupport, &idePhysMaxPIOModeSup, &idePIONumber},
    {ePhysMaxMDMAModeSupport, &idePhysMaxMDMAModeSup, &ideMDMANumber},
    {ePhysMaxUDMAModeSupport, &idePhysMaxUDMAModeSup, &ideUDMANumber},
    {ePhysMDMAModeProgrammed, &idePhysMDMAModeProg, &ideMDMANumber},
    {ePhysUDMAModeProgrammed, &idePhysUDMAModeProg, &ideUDMANumber},
    {ePhysSMARTFeatureSupport, &idePhysSMARTFeatureSup, &ideYesNoNumber},
    {ePhysHOSTFeatureSupport, &idePhysHOSTFeatureSup, &ideYesNoNumber},
    {ePhysPwrFeatureSupport, &idePhysPwrFeatureSup, &ideYesNoNumber},
    {ePhysSMARTFeatureEnable, &idePhysSMARTFeatureEn, &ideYesNoNumber},
    {ePhysHOSTFeatureEnabled, &idePhysHOSTFeatureEn, &ideYesNoNumber},
    {ePhysPwrFeatureEnable, &idePhysPwrFeatureEn, &ideYesNoNumber},
};

// ---- The identification dump ----

const size_t kBlockLineLength = 64;   // the first line of a block, before its "\n"
const size_t kLastShortLineEnd = 47;  // a line ending at or before this column is no data line
const int kLastFieldColumn = 47;
const int kLinesPerBlock = 32;

// Removes the first line, through its "\n"; the whole rest when there is none.
void DropLine(TLSIWorkingText& dump) {
    const size_t end = dump.find("\n");
    if (end == TLSIWorkingText::npos) {
        dump.clear();
    } else {
        dump.consume(end + 1);
    }
}

// Where the first line ends: its "\n", or the end of the text for a last line without one.
size_t LineEnd(const TLSIWorkingText& dump) {
    const size_t end = dump.find("\n");
    return end == TLSIWorkingText::npos ? dump.size() : end;
}

void FindEndChar(TLSIWorkingText& dump) {
    while (!dump.empty()) {
        const size_t end = dump.find("\n");
        if (end == TLSIWorkingText::npos) {
            dump.clear();
            return;
        }
        if (end == kBlockLineLength) return;
        dump.consume(end + 1);
    }
}

// Drops the first line when it is too short to be a data line; true when it did.
bool DropShortLine(TLSIWorkingText& dump) {
    if (LineEnd(dump) > kLastShortLineEnd) return false;
    DropLine(dump);
    return true;
}

template <typename TStep>
void OnText(std::string& dump, TStep step) {
    TLSIWorkingText text(std::move(dump));
    step(text);
    dump = text.str();
}

}  // namespace

TControllerValues readHyperlinController(const std::string& driveReport,
                                         const std::string& biosReport, unsigned int number) {
    TControllerValues values;
    values.emplace_back(eCtrlType, ideControllerTypeInfo);
    TLSIWorkingText drives(driveReport);
    std::string busDevice[2];
    parseBusDevice(drives, busDevice);
    values.emplace_back(eCtrlNum, std::to_string(number));
    values.emplace_back(eCtrlInitiatorIDsFirst, busDevice[1]);
    // hyperlin /V prints "BIOS Version : 2.04.08  Build 1119"; without the line nothing is stored.
    TLSIWorkingText bios(biosReport);
    const std::string biosVersion = parseColonValue(bios, ideControllerBiosInfo);
    if (!biosVersion.empty()) values.emplace_back(eCtrlBiosVersion, biosVersion);
    return values;
}

std::vector<TLogicalItem> readHyperlinArrays(const std::string& printed, unsigned int limit) {
    // The drive IDs are counted in the same text the reads walk through.
    const std::string arrayReport = withLineFeeds(printed);
    TLSIWorkingText text(arrayReport);
    // The controller's PCI location line, then the array count and the options line.
    removeRightPastSomething(text, idePhysTargetID);
    const std::string arrays = parseColonValue(text, ideLogLogicalArrays);
    removeRightPastSomething(text, ideLogLogicalOptions);
    const unsigned int count = std::min(boundedCount(countOf(arrays), text, ideLogVolNum), limit);
    const TOccurrences driveIds(arrayReport, ideLogPhysicalDiskID);
    std::vector<TLogicalItem> volumes;
    for (unsigned int v = 0; v < count; ++v)
        volumes.push_back(readArray(text, driveIds, arrayReport.size()));
    return volumes;
}

std::vector<unsigned int> bootCheckDrives(const std::string& arrayReport,
                                          const std::string& driveReport, unsigned int limit) {
    const unsigned int occurrences = countPhrase(arrayReport, ideLogPhysicalDisk);
    std::vector<unsigned int> drives;
    // Each check costs a utility run: a drive number read again (a missing value reads as drive
    // 0, and a corrupt report may repeat its lines) is checked once.
    std::set<unsigned int> listed;
    TLSIWorkingText checks(driveReport);
    for (unsigned int c = 0; c < occurrences && drives.size() < limit; ++c) {
        const unsigned int drive = countOf(parseColonValue(checks, ideLogPhysicalDisk));
        if (listed.insert(drive).second) drives.push_back(drive);
    }
    return drives;
}

unsigned int hyperlinDriveCount(const std::string& arrayReport) {
    const unsigned int occurrences = countPhrase(arrayReport, ideLogPhysicalDisk);
    return occurrences >= 2 ? occurrences - 2 : 0;
}

std::vector<TPhysicalItem> readHyperlinDrives(const std::string& arrayReport,
                                              const std::string& driveReport,
                                              const std::vector<std::string>* identify,
                                              unsigned int limit) {
    const unsigned int count = std::min(hyperlinDriveCount(arrayReport), limit);
    TLSIWorkingText arrays(arrayReport);
    TLSIWorkingText drives(driveReport);
    std::string busDevice[2];
    parseBusDevice(drives, busDevice);

    std::vector<TPhysicalItem> devices;
    for (unsigned int j = 0; j < count; ++j) {
        TPhysicalItem device;
        device[ePhysIDEFirmwareRevision] =
            identify != nullptr ? identifyValue(*identify, 46, 53, static_cast<int>(j)) : "";
        device[ePhysBus] = busDevice[1];
        device[ePhysIDEBus] = busDevice[0];

        removeRightPastSomething(arrays, ideLogPhysicalHardDisks);
        removeRightPastSomething(arrays, ideLogPhysicalHardDisks);
        device[ePhysIDEDrive] = parseColonValue(arrays, ideLogPhysicalDisk);
        const std::string driveId = parseColonValue(arrays, ideLogPhysicalDiskID);
        device[ePhysIDEDriveID] = driveId;
        device[ePhysDriveStatus] = driveId == "255" ? "0" : "1";
        device[ePhysMaxMediaSize] = parseColonValue(arrays, ideLogPhysicalDiskSize);

        for (const TDriveRead& read : kDriveReads) {
            const std::string value = parseColonValue(drives, *read.marker);
            device[read.key] = read.classify != nullptr ? read.classify(value) : value;
        }
        devices.push_back(device);
    }
    return devices;
}

bool bootReadSucceeded(const std::string& report) {
    return countPhrase(report, ideControllerSuccess) != 0;
}

void skipToBlockLine(std::string& dump) { OnText(dump, FindEndChar); }

void dropShortLine(std::string& dump) { OnText(dump, DropShortLine); }

void dropFirstLine(std::string& dump) { OnText(dump, DropLine); }

int hexDigitsValue(const char* text) {
    if (text == nullptr) return 0;
    int value = 0;
    for (int i = 0; i < 4 && text[i] != '\0'; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '*' && c <= '?') {
            digit = c & 0x0F;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

void decodeIdentifyDump(std::string dump, int blocks, std::string (&slots)[kIdentifyBlockSize],
                        std::vector<std::string>& decoded, int& column) {
    lsiLog(kLogInfo, "Entering Parse Hex");
    // A cursor over the dump keeps decoding linear in its length.
    TLSIWorkingText text(std::move(dump));
    for (int block = 0; block < blocks; ++block) {
        int k = 0;
        FindEndChar(text);
        if (text.empty()) continue;

        // A dump that ends before the block's 32 lines leaves the remaining slots as they were.
        int dataLines = 0;
        while (dataLines < kLinesPerBlock && !text.empty()) {
            column = 0;
            if (DropShortLine(text)) continue;
            // A data line reaches at least one column past the last field, so every field lies
            // inside it.
            const std::string_view line = text.view();
            while (column <= kLastFieldColumn) {
                const std::string_view field = line.substr(column, 2);
                // Room for the four characters hexDigitsValue may look at, so it never reads past.
                char digits[5] = {};
                field.copy(digits, field.size());
                const int slot = (k % 2 == 0) ? k + 1 : k - 1;
                slots[slot] = std::string(1, static_cast<char>(hexDigitsValue(digits)));
                column += 3;
                ++k;
            }
            DropLine(text);
            ++dataLines;
        }
        decoded.insert(decoded.end(), slots, slots + kIdentifyBlockSize);
    }
    lsiLog(kLogInfo, "Leaving Parse Hex");
}

std::string identifyValue(const std::vector<std::string>& decoded, int first, int last, int block) {
    const long long start = static_cast<long long>(block) * kIdentifyBlockSize + first;
    const long long end = static_cast<long long>(block) * kIdentifyBlockSize + last;
    const long long size = static_cast<long long>(decoded.size());
    std::string value;
    if (start < 0 || start >= size) return value;
    for (long long at = start; at <= end && at < size; ++at) {
        const std::string& entry = decoded[static_cast<size_t>(at)];
        if (entry == " ") continue;
        value += entry;
    }
    return value;
}

}  // namespace lsiparse
