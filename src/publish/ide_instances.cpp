// MegaIDE instances: the controller, its arrays, drives, drive firmware and BIOS.
#include <string>
#include <vector>

#include "inventory/lsi_vocabulary.h"
#include "publish/instance_builders.h"

using namespace NZORVYN20;

namespace lsipublish {

namespace {

// Member drive ids, each written with a ":" after it ("0:1:"); text after the last ":" is not an
// id. An empty piece reads as 0.
std::vector<TCIMValue> memberDriveIDs(const std::string& members) {
    std::vector<TCIMValue> ids;
    std::string::size_type start = 0;
    // For "0:1:" the first colon is at 1 and gives "0", then start is 2, the next colon is at 3
    // and gives "1", and the search from 4 finds nothing. "0::2" gives 0 and 0, and the final "2"
    // is dropped.
    for (std::string::size_type colon = members.find(':'); colon != std::string::npos;
         colon = members.find(':', start)) {
        // The ids are pushed as signed 32-bit values because buildIDELogicalDisks declares the
        // array with that element type; the two must change together.
        ids.push_back(TCIMValue(sint32Of(members.substr(start, colon - start))));
        start = colon + 1;
    }
    return ids;
}

}  // namespace

// Publishes one instance per MegaIDE controller. Two numbers appear: ControllerNum is the reported
// one, while the keys and the identifying text count table rows from 1.
void buildIDEProtocolControllers(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        boost::shared_ptr<ICIMInstance> instance = prepareInstance(context, i + 1, 0, "", "");
        if (!instance) continue;
        ICIMInstance& out = *instance;
        setProperty(out, "ControllerNum", uint32Value(controller.controllerText(eCtrlNum)));
        setProperty(out, "ControllerType", textValue(controller.controllerText(eCtrlType)));
        // The MegaIDE device number is taken from the eCtrlInitiatorIDsFirst text, which
        // buildProtocolControllers publishes as the number InitiatorIDs. Here it stays text.
        setProperty(out, "ControllerDevNum",
                    textValue(controller.controllerText(eCtrlInitiatorIDsFirst)));
        setProperty(out, "OtherIdentifyingInfo",
                    textArrayValue(lsiideMegaDevice, "Controller:" + std::to_string(i + 1)));
        commit(out);
    }
}

// Publishes one instance per drive. The table pairs a property name with the key of its text, so a
// further property of this kind needs only one more row, provided that its value fits 8 bits.
void buildIDEDiskDrives(TBuildContext& context) {
    static const struct {
        const char* property;
        eLsiPhysicalInformation key;
    } kModeProperties[] = {
        {"MaxPIOModeSupport", ePhysMaxPIOModeSupport},
        {"MaxMDMAModeSupport", ePhysMaxMDMAModeSupport},
        {"MaxUDMAModeSupport", ePhysMaxUDMAModeSupport},
        {"MDMAModeProgrammed", ePhysMDMAModeProgrammed},
        {"UDMAModeProgrammed", ePhysUDMAModeProgrammed},
        {"SMARTFeatureSupport", ePhysSMARTFeatureSupport},
        {"HOSTFeatureSupport", ePhysHOSTFeatureSupport},
        {"PwrFeatureSupport", ePhysPwrFeatureSupport},
        {"SMARTFeatureEnable", ePhysSMARTFeatureEnable},
        {"HOSTFeatureEnabled", ePhysHOSTFeatureEnabled},
        {"PwrFeatureEnable", ePhysPwrFeatureEnable},
    };

    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            // Read as a signed number and used twice below, for TargetID and in the identifying
            // text.
            const int driveID = sint32Of(controller.physicalText(j, ePhysIDEDriveID));
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(context, i + 1, j, "", "");
            if (!instance) continue;
            ICIMInstance& out = *instance;
            const std::string& bus = controller.physicalText(j, ePhysIDEBus);

            setProperty(out, "Bus", uint32Value(bus));
            setProperty(out, "DriveStatus",
                        uint8Value(controller.physicalText(j, ePhysDriveStatus)));
            // The cast keeps the 32-bit pattern, so an id of -1 is published as 4294967295, while
            // the text below shows "-1".
            setProperty(out, "TargetID", TCIMValue(static_cast<unsigned int>(driveID)));
            setProperty(out, "MaxMediaSize",
                        uint64Value(controller.physicalText(j, ePhysMaxMediaSize)));
            setProperty(out, "ModelString",
                        textValue(controller.physicalText(j, ePhysModelString)));
            setProperty(out, "SerialNumber",
                        textValue(controller.physicalText(j, ePhysSerialNumber)));
            setProperty(out, "MaxAddSector",
                        textValue(controller.physicalText(j, ePhysMaxAddSector)));
            // Every row is set for every drive. A text that is missing therefore appears as the
            // default 0 and not as an unset property.
            for (const auto& mode : kModeProperties)
                setProperty(out, mode.property, uint8Value(controller.physicalText(j, mode.key)));
            // The parts follow each other without a separator: bus "0" and drive 1 give
            // "Channel:0Drive:1". Consumers that compare the text depend on this exact form.
            setProperty(out, "OtherIdentifyingInfo",
                        textArrayValue(lsiideMegaDevice,
                                       "Channel:" + bus + "Drive:" + std::to_string(driveID)));
            commit(out);
        }
    }
}

// Publishes one instance per array. Its member drives are published as a list of numbers, where
// buildLogicalDisks passes the member text on unchanged.
void buildIDELogicalDisks(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        for (unsigned int j = 0; j < controller.getLogicalVectorSize(); ++j) {
            const TCIMValue volumeNumber = uint8Value(controller.logicalText(j, eLogVolumeNumber));
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(context, i + 1, j, "", "");
            if (!instance) continue;
            ICIMInstance& out = *instance;
            setProperty(out, "VolumeNumber", volumeNumber);
            setProperty(out, "RAIDLevel", uint8Value(controller.logicalText(j, eLogRAIDLevel)));
            // Here BlockSize carries the stripe size, whereas the SCSI and SAS builder puts the
            // volume size into the property of the same name.
            setProperty(out, "BlockSize", uint64Value(controller.logicalText(j, eLogStripeSize)));
            setProperty(out, "TotalStripe", uint8Value(controller.logicalText(j, eLogTotalStripe)));
            const std::vector<TCIMValue> members =
                memberDriveIDs(controller.logicalText(j, eLogPhysicalHardDisks));
            // A text without any ":" yields no ids, and the property then stays unset instead of
            // holding an empty array. The explicit type must match the signed values made by
            // memberDriveIDs.
            if (!members.empty())
                setProperty(out, "PhysicalHardDisks",
                            TCIMValue(TCIMValue::TCIMType(eCIMTypeSInt32), 0, members));
            commit(out);
        }
    }
}

// Publishes one element per drive, without a test of the device type. The condition is on the
// controller: two drives and no array give no elements, two drives and one array give two.
void buildIDEFirmwareElements(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        // Drive firmware is published only for a controller that has an array.
        if (controller.getLogicalVectorSize() == 0) continue;
        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            boost::shared_ptr<ICIMInstance> instance = prepareInstance(
                context, i + 1, j, controller.physicalText(j, ePhysIDEFirmwareRevision), "");
            // Nothing is set beyond what prepareInstance provides, so the revision text reaches
            // the instance only as the version passed above.
            if (instance) commit(*instance);
        }
    }
}

// Publishes one BIOS element per controller, with or without arrays and even when the version text
// is empty. No suffix is passed, because ideBiosKeys takes the whole name from the identifier
// helpers.
void buildIDEBIOSElements(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        boost::shared_ptr<ICIMInstance> instance =
            prepareInstance(context, i + 1, 0, controller.controllerText(eCtrlBiosVersion), "");
        if (!instance) continue;
        setProperty(*instance, "Manufacturer", textValue(lsiManufacturer));
        commit(*instance);
    }
}

}  // namespace lsipublish
