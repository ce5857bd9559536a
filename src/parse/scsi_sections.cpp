/*
 * Turns the controller, status, volume and device sections of cfggen and cfg1030 reports into
 * inventory values. A section reader copies its input into a working text and asks for markers
 * from top to bottom. Since a read consumes everything through the line it found, the calls must
 * stay in the order of the printed lines. Volumes and devices are first counted by a marker, then
 * read one after another from the same working text, while the classifiers turn words into codes.
 */
#include "parse/scsi_sections.h"

#include <algorithm>

#include "inventory/lsi_vocabulary.h"
#include "parse/number_text.h"
#include "parse/physical_fields.h"
#include "parse/text_scanning.h"
#include "parse/value_classifiers.h"

namespace lsiparse {

namespace {

// The position of physDeviceTypeEND, counted from 0, in the list physicalDeviceType takes its
// codes from; reordering that list changes this code too.
const char* const kEnclosureServicesCode = "2";

// cfg1030 prints the INQUIRY identification as one text: an 8-character vendor part, the product
// and a 4-character revision. Shorter texts keep what can be cut without guessing.
void cutInquiryIdentification(const std::string& id, TPhysicalFields& device) {
    const size_t size = id.size();
    device[ePhysFirmwareRevision] = size >= 4 ? id.substr(size - 4) : "";
    // A 28-character text gives the 16 characters from position 8 as the model and the last 4 as
    // the revision. At 12 characters the model is empty; below that the check keeps the unsigned
    // size - 12 from wrapping round.
    device[ePhysModelNumber] = size >= 12 ? id.substr(8, size - 12) : "";
}

}  // namespace

// An eLsi1030 volume gets no eLogVolumeID. A missing status line reads as "", which
// logicalDeviceStatus turns into "3", its code for everything unrecognised.
TLogicalItem readVolumeLines(eLsiType type, TLSIWorkingText& text) {
    TLogicalItem volume;
    if (type == eLsi1030) {
        volume[eLogVolumeNumber] = parseValue(text, logicalVolumeInfoLinux);
        volume[eLogVolumeStatus] =
            logicalDeviceStatus(parseColonValue(text, logicalVolumeStatusLinux));
    } else {
        volume[eLogVolumeNumber] = parseValue(text, log1064VolumeNum);
        volume[eLogVolumeID] = parseColonValue(text, log1064VolumeID);
        volume[eLogVolumeStatus] = logicalDeviceStatus(parseColonValue(text, log1064VolumeStat));
    }
    volume[eLogRAIDLevel] = raidLevel(parseColonValue(text, logicalRaidInfo));
    volume[eLogSize] = parseColonValue(text, logicalDeviceSize);
    volume[eLogPhysicalHardDisks] = parseColonValue(
        text, type == eLsi1030 ? logicalPhysicalHDInfoLinux : logicalPhysicalHDInfo1064);
    return volume;
}

namespace {

// Starts where the previous device's reads stopped and leaves text after the last line it read.
// channel is used for eLsi1030 only; other devices get bus "0".
TPhysicalItem readDevice(TLSIWorkingText& text, eLsiType type, const std::string& channel) {
    TPhysicalFields device;
    device[ePhysBus] = type == eLsi1030 ? channel : "0";
    // The kind follows its marker without a colon, hence parseValue. An unknown or missing kind
    // becomes "15", the number of known kinds, and the device is then read as an ordinary one.
    const std::string kind = physicalDeviceType(parseValue(text, physDeviceIsAInfo));
    device[ePhysDeviceType] = kind;
    const bool enclosureServices = kind == kEnclosureServicesCode;

    if (type == eLsi1064) {
        device[ePhysEnclosureNum] = parseColonValue(text, EnclosureNumber1064);
        device[ePhysSlotID] = parseColonValue(text, SlotNumber1064);
        device[ePhysConnectorID] = parseColonValue(text, phys1064ConnectorId);
        device[ePhysTargetID] = parseColonValue(text, physDeviceSCSIID1064);
    } else {
        device[ePhysTargetID] = parseColonValue(text, physDeviceSCSIID);
    }
    // The state is found by its abbreviation: "Online (ONL)" gives "1", and a text with no known
    // abbreviation gives "0".
    device[ePhysState] = physicalDeviceState(parseColonValue(text, physDeviceState));

    // An enclosure services device has no media size; its size line is left unread.
    // Through the working text's search, which remembers where the size line is: asking every
    // device for a size the report lacks must not search the rest of the report each time.
    if (text.find(physDeviceSize) != TLSIWorkingText::npos) {
        if (!enclosureServices) device[ePhysMaxMediaSize] = parseColonValue(text, physDeviceSize);
    } else {
        // The same "0" parseColonValue returns for this marker when it is missing. An enclosure
        // services device gets it too, but its size field is not set when a size line is found.
        device[ePhysMaxMediaSize] = "0";
    }

    if (type == eLsi1030) {
        const std::string id = parseColonValue(text, physDeviceID);
        device[ePhysInquiryData] = id;
        cutInquiryIdentification(id, device);
    } else {
        device[ePhysInquiryData] = parseColonValue(text, phys1064DeviceID);
        device[ePhysModelNumber] = parseColonValue(text, phys1064Model);
        device[ePhysFirmwareRevision] = parseColonValue(text, phys1064Firmware);
        // A read searches all the remaining text. For a line this device does not print, it would
        // take the next device's and consume everything before it, so these reads are skipped by
        // kind.
        if (!enclosureServices) {
            device[ePhysFruCru] = parseColonValue(text, phys1064ZORFru);
            device[ePhysPartNumber] = parseColonValue(text, phys1064ZORPartNum);
            device[ePhysSerialNo] = parseColonValue(text, phys1064Serial);
        }
        device[ePhysDriveType] = parseColonValue(text, phys1064DriveType);
        device[ePhysProtocol] = parseColonValue(text, phys1064Protocol);
    }
    return device.item();
}

}  // namespace

TControllerValues readControllerSection(eLsiType type, const std::string& section,
                                        const TListField& list, unsigned int number) {
    TControllerValues values;
    TLSIWorkingText text(section);
    values.emplace_back(eCtrlNum, std::to_string(number));
    values.emplace_back(eCtrlType, parseColonValue(text, controllerTypeInfo));

    std::string bios = parseColonValue(text, controllerBiosInfo);
    // A missing BIOS marker consumes nothing, so this second search starts from the same place.
    if (bios.empty()) bios = parseColonValue(text, controllerOptionRomVersion);
    const std::string firmware = parseColonValue(text, controllerFirmInfo);
    values.emplace_back(eCtrlBiosVersion, bios);
    values.emplace_back(eCtrlFirmwareVersion, firmware);

    const std::string& channelMarker =
        type == eLsi1030 ? controllerSCSIChanInfo : controllerSCSIChanInfo1064;
    values.emplace_back(eCtrlSCSIChannelDescription, parseColonValue(text, channelMarker));

    if (type == eLsi1030) {
        const std::string ids = parseColonValue(text, controllerInitInfo);
        TLSIWorkingText idText(ids);
        // For "7/8" parseInitID stores "7" and consumes through the slash, leaving "8". Without a
        // slash it changes nothing and both IDs stay empty.
        std::string pair[2];
        parseInitID(idText, pair);
        // The value has been cleaned and has no line end, so the split leaves the part after
        // the "/" in the text; that part is the second initiator ID.
        if (ids.find('/') != std::string::npos && pair[1].empty()) pair[1] = idText.str();
        values.emplace_back(eCtrlInitiatorIDsFirst, pair[0]);
        values.emplace_back(eCtrlInitiatorIDsSecond, pair[1]);
        values.emplace_back(eCtrlFamilyCode, "0");
    } else {
        // cfggen's initiator ID comes from the physical-device section; this read only moves
        // past the line.
        parseColonValue(text, controller1064InitInfo);
        values.emplace_back(eCtrlFamilyCode, "3");
    }

    // Without a LIST row the property is left out altogether, not published as empty. A word of 0
    // or more selects a blank-separated field; a negative one selects the fixed column and width.
    if (!list.row.empty()) {
        values.emplace_back(eCtrlSubSysDevID,
                            list.word >= 0
                                ? listWord(list.row, static_cast<unsigned int>(list.word))
                                : parseListOpt(list.row, list.column, list.width));
    }
    return values;
}

TControllerValues readStatusReport(eLsiType type, const std::string& report) {
    TControllerValues values;
    TLSIWorkingText text(report);
    if (type == eLsi1064)
        values.emplace_back(eCtrlVolumeID, parseColonValue(text, log1064VolumeID));
    const std::string& sizeMarker =
        type == eLsi1064 ? log1064VolumeSize : controllerStatLogicalDeviceSize;
    // The rows are in reading order, so moving one can put its line behind the point already
    // consumed. Each row yields a value even when its line is missing: "0" for remaining sectors
    // and percent complete, "" for the operation.
    const std::pair<eLsiControllerInformation, const std::string*> reads[] = {
        {eCtrlCurrentOperation, &controllerStatOperationInfo},
        {eCtrlLogicalDriveInProgress, &controllerStatLogicalInProgressInfo},
        {eCtrlVolumeStatus, &controllerStatVolumeStatus},
        {eCtrlVolumeState, &controllerStatVolumeState},
        {eCtrlPhysicalDiskIOs, &controllerStatPhysDiskIO},
        {eCtrlLogicalDriveSize, &sizeMarker},
        {eCtrlNumRemainingSectors, &controllerStatRemainingSect},
        {eCtrlPercentComplete, &controllerStatPercentComp},
    };
    for (const auto& read : reads) {
        std::string value = parseColonValue(text, *read.second);
        // "None" is no operation: nothing runs, so no progress is published for it.
        if (read.first == eCtrlCurrentOperation && value == "None") value.clear();
        values.emplace_back(read.first, std::move(value));
    }
    return values;
}

std::vector<TLogicalItem> readLogicalSection(eLsiType type, const std::string& section,
                                             unsigned int limit) {
    // The count has to come first because a read that finds nothing only returns an empty text,
    // which cannot end the loop. Three markers with a limit of 2 give two volumes; no marker gives
    // an empty list.
    const unsigned int count = std::min(
        countPhrase(section, type == eLsi1030 ? logicalVolumeInfoLinux : log1064VolumeID), limit);
    std::vector<TLogicalItem> volumes;
    TLSIWorkingText text(section);
    for (unsigned int v = 0; v < count; ++v) volumes.push_back(readVolumeLines(type, text));
    return volumes;
}

TDeviceSection readPhysicalSection(eLsiType type, const std::string& section, unsigned int limit) {
    TDeviceSection result;
    const unsigned int count = std::min(
        countPhrase(section, type == eLsi1064 ? physTargetInfo1064 : physTargetInfo), limit);
    TLSIWorkingText text(section);
    if (type == eLsi1030) {
        // The channel line is read once, before the devices, and then passed to each of them;
        // reading it later would find it already consumed.
        result.channel = parseValue(text, physChannelInfo);
    } else {
        result.initiator = parseValue(text, physInitIDInfo1064);
        // Returned as a controller value because readControllerSection discards the initiator ID
        // it reads for cfggen.
        result.controllerValues.emplace_back(eCtrlInitiatorIDsFirst, result.initiator);
    }
    // count cannot exceed the markers in the section, so even an unlimited call reserves only what
    // the report can fill.
    result.devices.reserve(count);
    for (unsigned int d = 0; d < count; ++d)
        result.devices.push_back(readDevice(text, type, result.channel));
    return result;
}

// Works on its own copy of the section, so it can be called before or after readControllerSection
// on the same text.
unsigned int readMaximumDevices(const std::string& section) {
    TLSIWorkingText text(section);
    return countOf(parseColonValue(text, controllerMaxPhysDevices));
}

}  // namespace lsiparse
