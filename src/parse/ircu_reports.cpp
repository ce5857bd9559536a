#include "parse/ircu_reports.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "inventory/lsi_vocabulary.h"
#include "parse/cfggen_reports.h"
#include "parse/physical_fields.h"
#include "parse/scsi_sections.h"
#include "parse/text_scanning.h"
#include "parse/value_classifiers.h"

namespace lsiparse {

namespace {

const char* const kEnclosureServicesCode = "2";
// A volume block of a STATUS report; DISPLAY writes its own "IR volume" in lower case.
const std::string kStatusVolume = "IR Volume ";

struct TStatusBlock {
    std::string number;
    std::string text;
};

// The "IR Volume N" blocks of a STATUS report, each up to the next one.
std::vector<TStatusBlock> statusBlocks(const std::string& report) {
    std::vector<TStatusBlock> blocks;
    const std::string text = withLineFeeds(report);
    size_t start = text.find(kStatusVolume);
    while (start != std::string::npos) {
        const size_t next = text.find(kStatusVolume, start + kStatusVolume.size());
        TStatusBlock block;
        block.text = text.substr(start, next == std::string::npos ? next : next - start);
        // N: the rest of the heading line the block starts with, read in place.
        const size_t headingEnd = block.text.find(endLine);
        if (headingEnd != std::string::npos)
            block.number =
                cleanValue(std::string_view(block.text)
                               .substr(kStatusVolume.size(), headingEnd - kStatusVolume.size()));
        blocks.push_back(std::move(block));
        start = next;
    }
    return blocks;
}

const std::string& valueOf(const TControllerValues& values, eLsiControllerInformation key) {
    static const std::string none;
    for (const auto& value : values)
        if (value.first == key) return value.second;
    return none;
}

// The members listed after the volume just read, up to the next volume's first line.
std::string readMembers(TLSIWorkingText& text) {
    std::string members;
    for (;;) {
        const size_t member = text.find(ircuMemberInfo);
        if (member == TLSIWorkingText::npos) break;
        const size_t nextVolume = text.find(log1064VolumeNum);
        if (nextVolume != TLSIWorkingText::npos && nextVolume < member) break;
        // Consumes at least the marker, so the loop always moves on.
        const std::string pair = parseColonValue(text, ircuMemberInfo);
        if (pair.empty()) continue;
        if (!members.empty()) members += ' ';
        members += pair;
    }
    return members;
}

// One device block, read in the order the later layout prints its lines (the protocol before the
// drive type). A line that stands elsewhere in the block is still found, from the block's start;
// one the block lacks takes the default of a missing value. The block's line ends are LFs; text
// is the working text the blocks are read through in turn.
TPhysicalItem readDeviceBlock(std::string_view block, TLSIWorkingText& text) {
    text.assign(block);
    auto value = [block, &text](const std::string& marker) {
        if (text.find(marker) != TLSIWorkingText::npos ||
            block.find(marker) == std::string_view::npos)
            return parseColonValue(text, marker);
        TLSIWorkingText fromStart{std::string(block)};
        return parseColonValue(fromStart, marker);
    };
    TPhysicalFields device;
    device[ePhysBus] = "0";
    const std::string kind = physicalDeviceType(parseValue(text, physDeviceIsAInfo));
    device[ePhysDeviceType] = kind;
    const bool enclosureServices = kind == kEnclosureServicesCode;

    device[ePhysEnclosureNum] = value(EnclosureNumber1064);
    device[ePhysSlotID] = value(SlotNumber1064);
    device[ePhysConnectorID] = value(phys1064ConnectorId);
    device[ePhysTargetID] = value(physDeviceSCSIID1064);
    device[ePhysState] = physicalDeviceState(value(physDeviceState));
    // As in cfggen's layout: no size for an enclosure services device, "0" for a block that
    // prints none (a missing disk).
    if (block.find(physDeviceSize) != std::string_view::npos) {
        if (!enclosureServices) device[ePhysMaxMediaSize] = value(physDeviceSize);
    } else {
        device[ePhysMaxMediaSize] = "0";
    }
    device[ePhysInquiryData] = value(phys1064DeviceID);
    device[ePhysModelNumber] = value(phys1064Model);
    device[ePhysFirmwareRevision] = value(phys1064Firmware);
    // The later layout prints an enclosure services device's serial as any device's; it has
    // no FRU/CRU or part number lines.
    if (!enclosureServices) {
        device[ePhysFruCru] = value(phys1064ZORFru);
        device[ePhysPartNumber] = value(phys1064ZORPartNum);
    }
    device[ePhysSerialNo] = value(phys1064Serial);
    device[ePhysProtocol] = value(phys1064Protocol);
    device[ePhysDriveType] = value(phys1064DriveType);
    return device.item();
}

}  // namespace

bool isIrcuVolumeLayout(const std::string& section) {
    return section.find(logicalPhysicalHDInfo1064) == std::string::npos;
}

bool isIrcuDeviceLayout(const std::string& section) {
    return section.find(physTargetInfo1064) == std::string::npos;
}

std::vector<TLogicalItem> readIrcuVolumes(const std::string& section, unsigned int limit) {
    const unsigned int count = std::min(countPhrase(section, log1064VolumeID), limit);
    std::vector<TLogicalItem> volumes;
    TLSIWorkingText text(section);
    for (unsigned int v = 0; v < count; ++v) {
        TLogicalItem volume = readVolumeLines(eLsi1064, text);
        volume[eLogPhysicalHardDisks] = readMembers(text);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

TDeviceSection readIrcuDevices(const std::string& section, unsigned int limit) {
    TDeviceSection result;
    TLSIWorkingText text(section);
    result.initiator = parseValue(text, physInitIDInfo1064);
    result.controllerValues.emplace_back(eCtrlInitiatorIDsFirst, result.initiator);

    const std::string_view rest = text.view();
    const size_t markerSize = physDeviceIsAInfo.size();
    result.devices.reserve(std::min(countPhrase(rest, physDeviceIsAInfo), limit));
    TLSIWorkingText block;
    size_t start = rest.find(physDeviceIsAInfo);
    while (start != std::string_view::npos && result.devices.size() < limit) {
        const size_t next = rest.find(physDeviceIsAInfo, start + markerSize);
        const size_t end = next == std::string_view::npos ? rest.size() : next;
        result.devices.push_back(readDeviceBlock(rest.substr(start, end - start), block));
        start = next;
    }
    return result;
}

TControllerValues readSasStatus(const std::string& report) {
    const std::vector<TStatusBlock> blocks = statusBlocks(report);
    if (blocks.empty()) return readStatusReport(eLsi1064, report);
    TControllerValues first;
    for (const TStatusBlock& block : blocks) {
        TControllerValues values = readStatusReport(eLsi1064, block.text);
        if (valueOf(values, eCtrlCurrentOperation).empty()) {
            if (first.empty()) first = std::move(values);
            continue;
        }
        for (auto& value : values)
            if (value.first == eCtrlLogicalDriveInProgress && value.second.empty())
                value.second = block.number;
        return values;
    }
    return first;
}

std::vector<TVolumeOperation> readVolumeOperations(const std::string& report) {
    std::vector<TVolumeOperation> operations;
    for (const TStatusBlock& block : statusBlocks(report)) {
        const TControllerValues values = readStatusReport(eLsi1064, block.text);
        TVolumeOperation operation;
        operation.operation = valueOf(values, eCtrlCurrentOperation);
        if (operation.operation.empty()) continue;
        operation.volumeNumber = block.number;
        operation.size = valueOf(values, eCtrlLogicalDriveSize);
        operation.remaining = valueOf(values, eCtrlNumRemainingSectors);
        if (block.text.find(controllerStatPercentComp) != std::string::npos)
            operation.percent = valueOf(values, eCtrlPercentComplete);
        operations.push_back(std::move(operation));
    }
    return operations;
}

void addVolumeOperations(const std::string& statusReport, std::vector<TLogicalItem>& volumes) {
    // The first volume of each number, so that a long report costs one look-up per block.
    std::unordered_map<std::string, TLogicalItem*> byNumber;
    for (TLogicalItem& volume : volumes) {
        const auto number = volume.find(eLogVolumeNumber);
        if (number != volume.end()) byNumber.emplace(number->second, &volume);
    }
    for (const TVolumeOperation& operation : readVolumeOperations(statusReport)) {
        const auto found = byNumber.find(operation.volumeNumber);
        if (found == byNumber.end()) continue;
        TLogicalItem& volume = *found->second;
        // The first block of a number decides, as the first volume of it takes it.
        if (volume.count(eLogCurrentOperation) != 0) continue;
        volume[eLogCurrentOperation] = operation.operation;
        volume[eLogOperationSize] = operation.size;
        volume[eLogRemainingSectors] = operation.remaining;
        volume[eLogPercentComplete] = operation.percent;
    }
}

std::vector<TLogicalItem> readSasVolumes(const std::string& section, unsigned int limit) {
    return isIrcuVolumeLayout(section) ? readIrcuVolumes(section, limit)
                                       : readCfggenVolumes(section, limit);
}

TDeviceSection readSasDevices(const std::string& section, unsigned int limit) {
    return isIrcuDeviceLayout(section) ? readIrcuDevices(section, limit)
                                       : readCfggenDevices(section, limit);
}

}  // namespace lsiparse
