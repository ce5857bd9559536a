// Disk instances of the SCSI and SAS families: logical disks, disk drives and their firmware.
#include <string>

#include "inventory/lsi_vocabulary.h"
#include "publish/cim_value_conversion.h"
#include "publish/instance_builders.h"

using namespace NZORVYN20;

namespace lsipublish {

namespace {

// Device-type code of a hard disk: only hard disks carry a firmware element.
const unsigned int kHardDiskType = 14;

}  // namespace

void buildLogicalDisks(TBuildContext& context) {
    const bool sasFamily = context.family == eLsi1064;
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        for (unsigned int j = 0; j < controller.getLogicalVectorSize(); ++j) {
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(context, i + 1, j, "", "");
            if (!instance) continue;
            ICIMInstance& out = *instance;
            setProperty(out, "VolumeNumber",
                        uint8Value(controller.getLogicalInformation(j, eLogVolumeNumber)));
            if (sasFamily)
                setProperty(out, "VolumeID",
                            uint8Value(controller.getLogicalInformation(j, eLogVolumeID)));
            setProperty(out, "VolumeStatus",
                        uint8Value(controller.getLogicalInformation(j, eLogVolumeStatus)));
            setProperty(out, "RAIDLevel",
                        uint8Value(controller.getLogicalInformation(j, eLogRAIDLevel)));
            // The volume size as the report gives it, whatever the property's name says.
            setProperty(out, "BlockSize",
                        uint64Value(controller.getLogicalInformation(j, eLogSize)));
            setProperty(out, "PhysicalHardDisks",
                        textValue(controller.getLogicalInformation(j, eLogPhysicalHardDisks)));
            commit(out);
        }
    }
}

void buildDiskDrives(TBuildContext& context) {
    const bool sasFamily = context.family == eLsi1064;
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            const int targetID = sint32Of(controller.getPhysicalInformation(j, ePhysTargetID));
            const int slotID = sint32Of(controller.getPhysicalInformation(j, ePhysSlotID));
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(context, i + 1, j, "", "");
            if (!instance) continue;
            ICIMInstance& out = *instance;
            const std::string bus = controller.getPhysicalInformation(j, ePhysBus);

            setProperty(out, "Bus", uint32Value(bus));
            if (sasFamily) {
                setProperty(out, "EnclosureNum",
                            uint32Value(controller.getPhysicalInformation(j, ePhysEnclosureNum)));
                // Signed ids keep their 32-bit pattern: -1 is published as 4294967295.
                setProperty(out, "SlotID", TCIMValue(static_cast<unsigned int>(slotID)));
                setProperty(out, "ConnectorID",
                            uint32Value(controller.getPhysicalInformation(j, ePhysConnectorID)));
            }
            setProperty(out, "TargetID", TCIMValue(static_cast<unsigned int>(targetID)));
            setProperty(out, "DeviceType",
                        uint32Value(controller.getPhysicalInformation(j, ePhysDeviceType)));
            setProperty(out, "State", uint8Value(controller.getPhysicalInformation(j, ePhysState)));
            setProperty(out, "MaxMediaSize",
                        uint64Value(controller.getPhysicalInformation(j, ePhysMaxMediaSize)));
            setProperty(out, "InquiryData",
                        textValue(controller.getPhysicalInformation(j, ePhysInquiryData)));
            if (sasFamily)
                setProperty(out, "OtherIdentifyingInfo",
                            textArrayValue({lsiControllerDevice,
                                            "Slot:" + std::to_string(slotID) + "|" +
                                                "Target ID:" + std::to_string(targetID)}));
            else
                setProperty(out, "OtherIdentifyingInfo",
                            textArrayValue({lsi1030Device, "Channel:" + bus + "|" + "SCSI ID:" +
                                                               std::to_string(targetID)}));
            setProperty(out, "ModelNumber",
                        textValue(controller.getPhysicalInformation(j, ePhysModelNumber)));
            setProperty(out, "FirmwareRevision",
                        textValue(controller.getPhysicalInformation(j, ePhysFirmwareRevision)));
            setProperty(out, "ZORFruCru",
                        textValue(controller.getPhysicalInformation(j, ePhysFruCru)));
            setProperty(out, "ZORPartNumber",
                        textValue(controller.getPhysicalInformation(j, ePhysPartNumber)));
            setProperty(out, "SerialNo",
                        textValue(controller.getPhysicalInformation(j, ePhysSerialNo)));
            setProperty(out, "DriveType",
                        textValue(controller.getPhysicalInformation(j, ePhysDriveType)));
            if (sasFamily)
                setProperty(out, "Protocol",
                            textValue(controller.getPhysicalInformation(j, ePhysProtocol)));
            commit(out);
        }
    }
}

void buildDiskFirmwareElements(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            const unsigned int deviceType = createCIMValue<unsigned int>(
                controller.getPhysicalInformation(j, ePhysDeviceType), 0, eLsiValueUint32);
            if (deviceType != kHardDiskType) continue;
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(
                context, i + 1, j, controller.getPhysicalInformation(j, ePhysFirmwareRevision), "");
            if (!instance) continue;
            setProperty(*instance, "Manufacturer",
                        textValue(controller.getPhysicalInformation(j, ePhysInquiryData)));
            setProperty(*instance, "ProductID",
                        textValue(controller.getPhysicalInformation(j, ePhysModelNumber)));
            commit(*instance);
        }
    }
}

}  // namespace lsipublish
