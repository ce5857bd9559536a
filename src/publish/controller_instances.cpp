// Controller-level instances: raw output, protocol controllers, their firmware and BIOS
// elements, and SAS enclosures.
#include <string>
#include <vector>

#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"
#include "publish/instance_builders.h"
#include "publish/instance_identifiers.h"
#include "vyn/core.h"

using namespace NZORVYN20;

namespace lsipublish {

// Publishes what the inventory knows at controller level, with one loop per class over the records
// or the controller table. Each pass obtains a fresh instance, skips that entry if none was made,
// sets the properties and ends with commit, so a failed entry does not stop the rest. Raw output
// and enclosures take their instances straight from the first class in the context, while
// controllers and their firmware and BIOS elements go through prepareInstance, which also sets the
// keys. Optional texts are tested before they are set, so that an absent value stays unset.
void buildRawData(TBuildContext& context) {
    std::vector<LSIRawData>& records = context.records;
    // Tested before the class list is touched, so a run without records only leaves a log line.
    if (records.empty()) {
        lsiLog(kLogInfo, "LSIRawDataVector is empty: inside LSIPluginCallback");
        return;
    }
    ICIMClass& cimClass = *context.target.front();
    for (LSIRawData& record : records) {
        boost::shared_ptr<ICIMInstance> instance = cimClass.CreateInstance(TCIMContext());
        if (!instance) continue;
        setProperty(*instance, "Command", textValue(record.GetCommand()));
        // A section without any line has no array to publish: the property stays unset.
        const TCIMValue lines = record.GetRawData();
        if (!lines.IsNull()) setProperty(*instance, "RawResults", lines);
        commit(*instance);
    }
}

// Publishes one instance for each row of the controller table. The row index serves as the
// fallback number, so the order of the table shows in the output.
void buildProtocolControllers(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        // Published controller numbers count from 1 and table rows from 0, hence i + 1. A
        // controller has no item, version or name suffix of its own, so those arguments are
        // neutral.
        boost::shared_ptr<ICIMInstance> instance = prepareInstance(context, i + 1, 0, "", "");
        if (!instance) continue;
        ICIMInstance& out = *instance;

        // The number under which the family's utility knows the controller: a SAS controller
        // of a later utility than cfggen has the number its own utility gave it.
        const std::string& number = controller.controllerText(eCtrlNum);
        // For the third row (i = 2), eLsi1030 gives "3". For eLsi1064 a reported number such as
        // "5" is used as it stands, and an empty one falls back to "2". Any other family also
        // gives "2".
        const std::string utilityNumber =
            context.family == eLsi1064 && !number.empty()
                ? number
                : std::to_string(context.family == eLsi1030 ? i + 1 : i);
        // The enumerator's own value is published, so renumbering eLsiType would change the
        // output. The cast makes it an 8-bit value.
        setProperty(out, "LSIType", TCIMValue(static_cast<unsigned char>(context.family)));
        // The blank before "Controller:" belongs to the text. The MegaIDE builder writes the same
        // label without it.
        setProperty(
            out, "OtherIdentifyingInfo",
            textArrayValue(controller.controllerText(eCtrlType), " Controller:" + utilityNumber));
        // This is the reported number, not utilityNumber: with an empty text it becomes the
        // default 0, while the text above falls back to the row index.
        setProperty(out, "ControllerNum", uint32Value(controller.controllerText(eCtrlNum)));
        setProperty(out, "ControllerType", textValue(controller.controllerText(eCtrlType)));
        const std::string& subSysDevID = controller.controllerText(eCtrlSubSysDevID);
        if (!subSysDevID.empty()) setProperty(out, "SubSysDevID", textValue(subSysDevID));
        setProperty(out, "SCSIChannelDescription",
                    textValue(controller.controllerText(eCtrlSCSIChannelDescription)));
        setProperty(out, "InitiatorIDs",
                    uint32Value(controller.controllerText(eCtrlInitiatorIDsFirst)));

        // Background-operation status, only while an operation is reported.
        const std::string& operation = controller.controllerText(eCtrlCurrentOperation);
        // The operation text decides for the whole group. Without this test the number helpers
        // would turn missing texts into 0, and an idle controller would look like one at 0
        // percent.
        if (!operation.empty()) {
            if (context.family == eLsi1064)
                setProperty(out, "VolumeID", uint8Value(controller.controllerText(eCtrlVolumeID)));
            setProperty(out, "CurrentOperation", textValue(operation));
            setProperty(out, "LogicalDriveInProgress",
                        uint8Value(controller.controllerText(eCtrlLogicalDriveInProgress)));
            setProperty(out, "VolumeStatus",
                        textValue(controller.controllerText(eCtrlVolumeStatus)));
            setProperty(out, "VolumeState", textValue(controller.controllerText(eCtrlVolumeState)));
            setProperty(out, "LogicalDriveSize",
                        uint64Value(controller.controllerText(eCtrlLogicalDriveSize)));
            setProperty(out, "NumRemainingSectors",
                        uint64Value(controller.controllerText(eCtrlNumRemainingSectors)));
            setProperty(out, "PercentComplete",
                        uint32Value(controller.controllerText(eCtrlPercentComplete)));
        }
        commit(out);
    }
}

namespace {

// One firmware, BIOS or uEFI driver element of controller table index i.
void publishControllerElement(TBuildContext& context, unsigned int i, const std::string& version,
                              const std::string& nameSuffix) {
    // The version and suffix are only handed on to the key form; controllerBiosKeys, for example,
    // puts the suffix into Name and the version into Version.
    boost::shared_ptr<ICIMInstance> instance =
        prepareInstance(context, i + 1, 0, version, nameSuffix);
    if (!instance) return;
    setProperty(*instance, "Manufacturer", textValue(lsiManufacturer));
    setProperty(*instance, "ProductID",
                textValue(context.controllers[i].controllerText(eCtrlType)));
    commit(*instance);
}

}  // namespace

// Every controller gets a firmware element, even when its version text is empty. The suffix is
// empty because controllerFirmwareKeys composes the name without one.
void buildFirmwareElements(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i)
        publishControllerElement(context, i,
                                 context.controllers[i].controllerText(eCtrlFirmwareVersion), "");
}

// Publishes one or two elements per controller: the BIOS element without a condition, the uEFI
// driver element only when a usable version was reported.
void buildBIOSElements(TBuildContext& context) {
    for (unsigned int i = 0; i < context.controllers.size(); ++i) {
        const TLSIController& controller = context.controllers[i];
        publishControllerElement(context, i, controller.controllerText(eCtrlBiosVersion),
                                 lsiidentifiers::scsiBiosSuffix);
        const std::string& efiVersion = controller.controllerText(eCtrlEfiBsdVersion);
        // The marker is searched anywhere in the text, so "N/A" with blanks around it is also
        // skipped. Under controllerBiosKeys both elements get the same SoftwareElementID, so the
        // name suffix must stay different to tell them apart.
        if (!efiVersion.empty() && efiVersion.find("N/A") == std::string::npos)
            publishControllerElement(context, i, efiVersion, lsiidentifiers::scsiEfiDriverSuffix);
    }
}

void buildEnclosures(TBuildContext& context) {
    // Other families return here, before the class list is used.
    if (context.family != eLsi1064) return;
    ICIMClass& cimClass = *context.target.front();
    for (const TLSIController& controller : context.controllers) {
        for (unsigned int j = 0; j < controller.getEnclosureVectorSize(); ++j) {
            // No key form runs for an enclosure: the builder sets just the properties below.
            boost::shared_ptr<ICIMInstance> instance = cimClass.CreateInstance(TCIMContext());
            if (!instance) continue;
            ICIMInstance& out = *instance;
            setProperty(out, "EnclosureNum", uint8Value(controller.enclosureText(j, eEnclNum)));
            setProperty(out, "LogicalID", textValue(controller.enclosureText(j, eEnclLogicalID)));
            setProperty(out, "Numslots", uint8Value(controller.enclosureText(j, eEnclNumSlots)));
            setProperty(out, "StartSlot", uint8Value(controller.enclosureText(j, eEnclStartSlot)));
            setProperty(out, "StartTargetID",
                        uint8Value(controller.enclosureText(j, eEnclStartTargetID)));
            setProperty(out, "StartBus", uint8Value(controller.enclosureText(j, eEnclStartBus)));
            commit(out);
        }
    }
}

}  // namespace lsipublish
