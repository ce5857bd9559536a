// Disk instances of the SCSI and SAS families: logical disks, disk drives and their firmware.
#include <string>

#include "inventory/lsi_vocabulary.h"
#include "publish/cim_value_conversion.h"
#include "publish/instance_builders.h"
#include "publish/instance_identifiers.h"

using namespace NZORVYN20;
using lsiidentifiers::joined;

namespace lsipublish {

namespace {

// Device-type code of a hard disk: only hard disks carry a firmware element.
const unsigned int kHardDiskType = 14;

}  // namespace

// Publishes one instance per volume, going through the controllers and then the volumes of each.
// All values come from the volume's texts, and the two families differ only in VolumeID.
void buildLogicalDisks(TBuildContext& context) {
    const bool sasFamily = context.family == eLsi1064;
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        for (unsigned int j = 0; j < controller.getLogicalVectorSize(); ++j) {
            // The controller number is passed counted from 1, but the volume as its table index
            // from 0. Adding 1 to j here as well would move every volume identifier by one.
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(context, i + 1, j, "", "");
            if (!instance) continue;
            ICIMInstance& out = *instance;
            setProperty(out, "VolumeNumber",
                        uint8Value(controller.logicalText(j, eLogVolumeNumber)));
            // For the other families the property stays unset, rather than being published as the
            // default 0.
            if (sasFamily)
                setProperty(out, "VolumeID", uint8Value(controller.logicalText(j, eLogVolumeID)));
            setProperty(out, "VolumeStatus",
                        uint8Value(controller.logicalText(j, eLogVolumeStatus)));
            setProperty(out, "RAIDLevel", uint8Value(controller.logicalText(j, eLogRAIDLevel)));
            // The volume size as the report gives it, whatever the property's name says.
            setProperty(out, "BlockSize", uint64Value(controller.logicalText(j, eLogSize)));
            setProperty(out, "PhysicalHardDisks",
                        textValue(controller.logicalText(j, eLogPhysicalHardDisks)));
            // The background operation the volume's STATUS block shows running, with its
            // progress: the controller names only the first of them.
            const std::string& operation = controller.logicalText(j, eLogCurrentOperation);
            // An empty operation text means that nothing is running, and the whole progress group
            // stays unset. Otherwise the default 0 would read as an operation that has just begun.
            if (!operation.empty()) {
                setProperty(out, "CurrentOperation", textValue(operation));
                // This size comes from the operation's own report (eLogOperationSize), a separate
                // text from the eLogSize that BlockSize carries.
                setProperty(out, "LogicalDriveSize",
                            uint64Value(controller.logicalText(j, eLogOperationSize)));
                setProperty(out, "NumRemainingSectors",
                            uint64Value(controller.logicalText(j, eLogRemainingSectors)));
                const std::string& percent = controller.logicalText(j, eLogPercentComplete);
                setProperty(out, "PercentComplete", uint32Value(percent));
                // An empty percentage gives the number 0 above, the same as a real "0". The text
                // property is set only for a reported value, so its absence tells the two cases
                // apart.
                if (!percent.empty()) setProperty(out, "PercentCompleteText", textValue(percent));
            }
            commit(out);
        }
    }
}

// Publishes one instance per physical device, whatever its type; the hard disk filter applies only
// to firmware elements. SAS devices add enclosure, slot, connector and protocol, and their
// identifying text is built from the slot instead of the channel.
void buildDiskDrives(TBuildContext& context) {
    const bool sasFamily = context.family == eLsi1064;
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            // Both ids are read once as signed numbers, because each is used twice: as an unsigned
            // property and as decimal text in OtherIdentifyingInfo.
            const int targetID = sint32Of(controller.physicalText(j, ePhysTargetID));
            const int slotID = sint32Of(controller.physicalText(j, ePhysSlotID));
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(context, i + 1, j, "", "");
            if (!instance) continue;
            ICIMInstance& out = *instance;
            // The bus is kept as text, since the SCSI identifying text repeats it exactly as
            // reported while the Bus property needs a number.
            const std::string& bus = controller.physicalText(j, ePhysBus);

            setProperty(out, "Bus", uint32Value(bus));
            if (sasFamily) {
                setProperty(out, "EnclosureNum",
                            uint32Value(controller.physicalText(j, ePhysEnclosureNum)));
                // Signed ids keep their 32-bit pattern: -1 is published as 4294967295.
                setProperty(out, "SlotID", TCIMValue(static_cast<unsigned int>(slotID)));
                setProperty(out, "ConnectorID",
                            uint32Value(controller.physicalText(j, ePhysConnectorID)));
            }
            // The cast affects only the property: an id of -1 becomes 4294967295 here but stays
            // "-1" in the identifying text below.
            setProperty(out, "TargetID", TCIMValue(static_cast<unsigned int>(targetID)));
            setProperty(out, "DeviceType",
                        uint32Value(controller.physicalText(j, ePhysDeviceType)));
            setProperty(out, "State", uint8Value(controller.physicalText(j, ePhysState)));
            setProperty(out, "MaxMediaSize",
                        uint64Value(controller.physicalText(j, ePhysMaxMediaSize)));
            setProperty(out, "InquiryData",
                        textValue(controller.physicalText(j, ePhysInquiryData)));
            // Slot 3 with target 5 gives "Slot:3|Target ID:5" on SAS. Channel "0" with target 5
            // gives "Channel:0|SCSI ID:5" on SCSI. The first array element also differs, so a
            // reader can tell which form follows.
            if (sasFamily)
                setProperty(out, "OtherIdentifyingInfo",
                            textArrayValue(lsiControllerDevice,
                                           joined({"Slot:", std::to_string(slotID), "|",
                                                   "Target ID:", std::to_string(targetID)})));
            else
                setProperty(out, "OtherIdentifyingInfo",
                            textArrayValue(lsi1030Device, joined({"Channel:", bus, "|", "SCSI ID:",
                                                                  std::to_string(targetID)})));
            setProperty(out, "ModelNumber",
                        textValue(controller.physicalText(j, ePhysModelNumber)));
            setProperty(out, "FirmwareRevision",
                        textValue(controller.physicalText(j, ePhysFirmwareRevision)));
            setProperty(out, "ZORFruCru", textValue(controller.physicalText(j, ePhysFruCru)));
            setProperty(out, "ZORPartNumber",
                        textValue(controller.physicalText(j, ePhysPartNumber)));
            setProperty(out, "SerialNo", textValue(controller.physicalText(j, ePhysSerialNo)));
            setProperty(out, "DriveType", textValue(controller.physicalText(j, ePhysDriveType)));
            if (sasFamily)
                setProperty(out, "Protocol", textValue(controller.physicalText(j, ePhysProtocol)));
            commit(out);
        }
    }
}

// Publishes a firmware element for each hard disk and passes over every other device. The revision
// text is handed to prepareInstance as the version and is not set as a separate property.
void buildDiskFirmwareElements(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            // The default must be a value other than kHardDiskType, so that a device whose type is
            // empty or unreadable is skipped. "14" passes, and so does "14 x", because reading
            // stops at the first character that is not a digit; "-14" is out of range for an
            // unsigned kind and gives 0.
            const unsigned int deviceType = readCIMValue<unsigned int>(
                controller.physicalText(j, ePhysDeviceType), 0, eLsiValueUint32);
            if (deviceType != kHardDiskType) continue;
            // j stays the index in the full physical table and is not a count of published
            // elements. If row 0 is skipped and row 1 is a hard disk, 1 is passed, the same index
            // buildDiskDrives uses for that drive, so the two numberings agree.
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(
                context, i + 1, j, controller.physicalText(j, ePhysFirmwareRevision), "");
            if (!instance) continue;
            // The inquiry text of the drive serves as its manufacturer, unlike controller
            // elements, which carry the constant lsiManufacturer.
            setProperty(*instance, "Manufacturer",
                        textValue(controller.physicalText(j, ePhysInquiryData)));
            setProperty(*instance, "ProductID",
                        textValue(controller.physicalText(j, ePhysModelNumber)));
            commit(*instance);
        }
    }
}

}  // namespace lsipublish
