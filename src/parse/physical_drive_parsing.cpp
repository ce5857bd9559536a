// The devices attached to one controller, one inventory entry per device. For MegaIDE this also
// runs each drive's boot-sector check and decodes the drives' identification dump.
#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"
#include "inventory/lsi_vocabulary.h"
#include "publish/cim_value_conversion.h"

namespace {

// Fills one map per attached device and hands it to the TLSIController, with the number of devices
// kept in deviceCount. TLSIGetPhysicalDevice reads the section at the given index for SCSI and SAS
// types and leaves MegaIDE to parseIDEPhysicalDevices. That function joins three sources by
// position: the array report, the drive report and the identification dump decoded by the optional
// helper. Working texts are read from front to back, so the order of the parse calls has to match
// the order of the printed lines.
typedef TLSIOutputParser P;
typedef std::map<eLsiPhysicalInformation, std::string> TDevice;

// Compared with the code that TLSIGetPhysicalDeviceType returns, not with the words of the report.
const char* const kEnclosureServicesCode = "2";

// cfg1030 prints the INQUIRY identification as one text: an 8-character vendor part, the product
// and a 4-character revision. Shorter texts keep what can be cut without guessing.
void cutInquiryIdentification(const std::string& id, TDevice& device) {
    // A 28-character text gives characters 8 to 23 as the model and the last 4 as the revision. At
    // 10 characters the revision is still cut, but the model is empty. The check for 12 also keeps
    // the unsigned size - 12 from wrapping around. Both keys are set whatever the length, and
    // blanks used as padding stay in.
    const size_t size = id.size();
    device[ePhysFirmwareRevision] = size >= 4 ? id.substr(size - 4) : "";
    device[ePhysModelNumber] = size >= 12 ? id.substr(8, size - 12) : "";
}

// The drive report's lines of one drive, in report order, with the classifier of each coded value.
struct TDriveRead {
    eLsiPhysicalInformation key;
    const std::string* marker;
    // A null pointer means that the value is stored as printed.
    std::string (*classify)(std::string);
};

// The rows are read from top to bottom on one working text, so a new row belongs where its line
// stands in the report, not at the end by habit.
const TDriveRead kDriveReads[] = {
    {ePhysModelString, &idePhysModelStr, nullptr},
    {ePhysSerialNumber, &idePhysSerialNum, nullptr},
    {ePhysMaxAddSector, &idePhysMaxAddSec, nullptr},
    {ePhysMaxPIOModeSupport, &idePhysMaxPIOModeSup, &P::TLSIIDEGetPIONumber},
    {ePhysMaxMDMAModeSupport, &idePhysMaxMDMAModeSup, &P::TLSIIDEGetMDMANumber},
    {ePhysMaxUDMAModeSupport, &idePhysMaxUDMAModeSup, &P::TLSIIDEGetUDMANumber},
    {ePhysMDMAModeProgrammed, &idePhysMDMAModeProg, &P::TLSIIDEGetMDMANumber},
    {ePhysUDMAModeProgrammed, &idePhysUDMAModeProg, &P::TLSIIDEGetUDMANumber},
    {ePhysSMARTFeatureSupport, &idePhysSMARTFeatureSup, &P::TLSIIDEGetYNumber},
    {ePhysHOSTFeatureSupport, &idePhysHOSTFeatureSup, &P::TLSIIDEGetYNumber},
    {ePhysPwrFeatureSupport, &idePhysPwrFeatureSup, &P::TLSIIDEGetYNumber},
    {ePhysSMARTFeatureEnable, &idePhysSMARTFeatureEn, &P::TLSIIDEGetYNumber},
    {ePhysHOSTFeatureEnabled, &idePhysHOSTFeatureEn, &P::TLSIIDEGetYNumber},
    {ePhysPwrFeatureEnable, &idePhysPwrFeatureEn, &P::TLSIIDEGetYNumber},
};

// Returns the number of drives added.
unsigned int parseIDEPhysicalDevices(TLSIOutputParser& owner, TLSIController& controller) {
    // Without a drive report nothing is done at all: no boot-sector check, no decoding of the dump
    // and no entry.
    if (owner.ideDriveReport.empty()) return 0;
    LSIIDEHelper* helper = owner.ideHelper.get();

    // One check per "PHYSICAL_DRIVE" in the array report, its two "TOTAL_PHYSICAL_DRIVES" lines
    // included; the drive numbers are read from the drive report.
    const unsigned int occurrences = P::TLSICountPhrase(owner.ideArrayReport, ideLogPhysicalDisk);
    if (helper != nullptr) {
        // The checks read through a text of their own, so that the device loop below can start
        // again from the top of the drive report.
        TLSIWorkingText checks(owner.ideDriveReport);
        for (unsigned int c = 0; c < occurrences; ++c) {
            const unsigned int drive = createCIMValue<unsigned int>(
                P::TLSIParseColonValue(checks, ideLogPhysicalDisk), 0, eLsiValueUint32);
            owner.TLSIIDECheckBootSector(drive);
        }
    }

    // Takes off the two total lines: four drives give six occurrences and so four devices. With
    // fewer than two occurrences the unsigned subtraction would wrap around, hence the 0.
    const unsigned int deviceCount = occurrences >= 2 ? occurrences - 2 : 0;
    if (helper != nullptr) helper->parseHex(owner.ideIdentifyReport, static_cast<int>(deviceCount));

    TLSIWorkingText arrays(owner.ideArrayReport);
    TLSIWorkingText drives(owner.ideDriveReport);
    // Read once for the whole report and copied to each drive: element 1 becomes ePhysBus and
    // element 0 becomes ePhysIDEBus.
    std::string busDevice[2];
    P::TLSIIDEParseBusDevice(drives, busDevice);

    // Each turn takes the next drive from both texts and asks the helper for index j. Nothing
    // compares drive numbers between the sources, so a read added or dropped here must keep them
    // in step.
    for (unsigned int j = 0; j < deviceCount; ++j) {
        TDevice device;
        // Without a helper the key is still set, with an empty value.
        device[ePhysIDEFirmwareRevision] =
            helper != nullptr ? helper->getValuefromHex(46, 53, static_cast<int>(j)) : "";
        device[ePhysBus] = busDevice[1];
        device[ePhysIDEBus] = busDevice[0];

        // The total lines contain the drive marker as well. They are passed first, or the read of
        // ideLogPhysicalDisk could take a total for the drive's number.
        P::TLSIIDERemoveRightPastSomthing(arrays, ideLogPhysicalHardDisks);
        P::TLSIIDERemoveRightPastSomthing(arrays, ideLogPhysicalHardDisks);
        device[ePhysIDEDrive] = P::TLSIParseColonValue(arrays, ideLogPhysicalDisk);
        const std::string driveId = P::TLSIParseColonValue(arrays, ideLogPhysicalDiskID);
        device[ePhysIDEDriveID] = driveId;
        // Compared as text: an ID of "255" gives status "0", while any other, such as "3", gives
        // "1".
        device[ePhysDriveStatus] = driveId == "255" ? "0" : "1";
        device[ePhysMaxMediaSize] = P::TLSIParseColonValue(arrays, ideLogPhysicalDiskSize);

        for (const TDriveRead& read : kDriveReads) {
            const std::string value = P::TLSIParseColonValue(drives, *read.marker);
            device[read.key] = read.classify != nullptr ? read.classify(value) : value;
        }
        controller.setPhysicalInformation(device);
    }
    return deviceCount;
}

}  // namespace

void TLSIOutputParser::TLSIControllerParser::TLSIGetPhysicalDevice(unsigned int index,
                                                                   TLSIController& controller) {
    const eLsiType type = sectionOwner.lsiType;
    if (type == eLsiIDE) {
        deviceCount = parseIDEPhysicalDevices(sectionOwner, controller);
        return;
    }

    // An index without a section leaves deviceCount, the controller and the line texts below
    // untouched.
    const std::string* section = sectionAt(sectionOwner.physicalSections, index);
    if (section == nullptr) return;
    deviceCount = TLSICountPhrase(*section, type == eLsi1064 ? physTargetInfo1064 : physTargetInfo);
    TLSIWorkingText text(*section);

    // The channel or initiator line is read once, before the loop, because the device reads move
    // the text on. The channel then serves as the bus of each eLsi1030 device, while the other
    // types get "0".
    if (type == eLsi1030) {
        channelText = TLSIParseValue(text, physChannelInfo);
    } else {
        initiatorText = TLSIParseValue(text, physInitIDInfo1064);
        controller.setControllerInformation(eCtrlInitiatorIDsFirst, initiatorText);
    }

    for (unsigned int d = 0; d < deviceCount; ++d) {
        TDevice device;
        device[ePhysBus] = type == eLsi1030 ? channelText : "0";
        // The type is settled first because it decides which of the later lines are read for this
        // device.
        const std::string kind = TLSIGetPhysicalDeviceType(TLSIParseValue(text, physDeviceIsAInfo));
        device[ePhysDeviceType] = kind;
        const bool enclosureServices = kind == kEnclosureServicesCode;

        if (type == eLsi1064) {
            device[ePhysEnclosureNum] = TLSIParseColonValue(text, EnclosureNumber1064);
            device[ePhysSlotID] = TLSIParseColonValue(text, SlotNumber1064);
            device[ePhysConnectorID] = TLSIParseColonValue(text, phys1064ConnectorId);
            device[ePhysTargetID] = TLSIParseColonValue(text, physDeviceSCSIID1064);
        } else {
            device[ePhysTargetID] = TLSIParseColonValue(text, physDeviceSCSIID);
        }
        device[ePhysState] = TLSIGetPhysicalDeviceState(TLSIParseColonValue(text, physDeviceState));

        // An enclosure services device has no media size; its size line is left unread.
        if (TLSICheckColonProp(text.view(), physDeviceSize)) {
            // An enclosure services device whose size line is found ends up without an
            // ePhysMaxMediaSize key, which differs from the "0" stored when no such line is found.
            if (!enclosureServices) {
                device[ePhysMaxMediaSize] = TLSIParseColonValue(text, physDeviceSize);
            }
        } else {
            device[ePhysMaxMediaSize] = "0";
        }

        if (type == eLsi1030) {
            // The identification is kept whole as the inquiry data and also cut into model and
            // revision, since this layout has no separate lines read for them.
            const std::string id = TLSIParseColonValue(text, physDeviceID);
            device[ePhysInquiryData] = id;
            cutInquiryIdentification(id, device);
        } else {
            device[ePhysInquiryData] = TLSIParseColonValue(text, phys1064DeviceID);
            device[ePhysModelNumber] = TLSIParseColonValue(text, phys1064Model);
            device[ePhysFirmwareRevision] = TLSIParseColonValue(text, phys1064Firmware);
            // The three keys stay absent for an enclosure services device. The text holds the
            // following devices too, so looking for a line that this one does not print could pick
            // up a neighbour's value.
            if (!enclosureServices) {
                device[ePhysFruCru] = TLSIParseColonValue(text, phys1064ZORFru);
                device[ePhysPartNumber] = TLSIParseColonValue(text, phys1064ZORPartNum);
                device[ePhysSerialNo] = TLSIParseColonValue(text, phys1064Serial);
            }
            // Drive type comes before protocol here, the reverse of readDeviceBlock, whose layout
            // prints the protocol first.
            device[ePhysDriveType] = TLSIParseColonValue(text, phys1064DriveType);
            device[ePhysProtocol] = TLSIParseColonValue(text, phys1064Protocol);
        }
        controller.setPhysicalInformation(device);
    }
}
