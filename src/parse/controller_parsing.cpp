// The controller's identity and the state of a background command on its volume, read from the
// controller section, the LIST row and the status report of one controller index.
#include "collect/lsi_output_parser.h"
#include "inventory/lsi_vocabulary.h"

namespace {

// Lets the free function below reach the parser's static helpers by a short name.
typedef TLSIOutputParser P;

// Takes the identity from the drive report, whose bus and device text TLSIIDEParseBusDevice splits
// into two parts; only the second part is stored, as the first initiator ID.
void parseIDEControllerDevice(TLSIOutputParser& owner, unsigned int index,
                              TLSIController& controller) {
    // An empty array list ends the call before anything is stored, even though the values below
    // come from the drive report.
    if (owner.ideArrayReport.empty()) return;
    controller.setControllerInformation(eCtrlType, ideControllerTypeInfo);
    TLSIWorkingText drives(owner.ideDriveReport);
    std::string busDevice[2];
    P::TLSIIDEParseBusDevice(drives, busDevice);
    controller.setControllerInformation(eCtrlNum, std::to_string(index + 1));
    controller.setControllerInformation(eCtrlInitiatorIDsFirst, busDevice[1]);
}

}  // namespace

// Walks one cursor through the controller section, each read going on from where the previous one
// left it, so the reads must keep the order of the report's lines. The LIST row adds only the
// subsystem ID.
void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerDevice(unsigned int index,
                                                                     TLSIController& controller) {
    const eLsiType type = sectionOwner.lsiType;
    if (type == eLsiIDE) {
        parseIDEControllerDevice(sectionOwner, index, controller);
        return;
    }

    // Index 2 is stored as "2" for eLsi1064 but as "3" for the other type, whose numbers start at
    // 1.
    const unsigned int number = type == eLsi1064 ? index : index + 1;
    const std::string* section = sectionAt(sectionOwner.controllerSections, index);
    // Without a section nothing is stored, not even the number or the value from the LIST row.
    if (section == nullptr) return;
    TLSIWorkingText text(*section);
    // A missing LIST row is no error: it becomes an empty string, and the subsystem ID is then
    // left unset.
    const std::string* rowEntry = sectionAt(sectionOwner.listRows, index);
    const std::string row = rowEntry != nullptr ? *rowEntry : std::string();

    controller.setControllerInformation(eCtrlNum, std::to_string(number));
    controller.setControllerInformation(eCtrlType, TLSIParseColonValue(text, controllerTypeInfo));

    // The BIOS version may stand under either of two labels; the second is tried only when the
    // first gives an empty value.
    std::string bios = TLSIParseColonValue(text, controllerBiosInfo);
    if (bios.empty()) bios = TLSIParseColonValue(text, controllerOptionRomVersion);
    const std::string firmware = TLSIParseColonValue(text, controllerFirmInfo);
    controller.setControllerInformation(eCtrlBiosVersion, bios);
    controller.setControllerInformation(eCtrlFirmwareVersion, firmware);

    // Every type but eLsi1030 uses the 1064 label here.
    const std::string& channelMarker =
        type == eLsi1030 ? controllerSCSIChanInfo : controllerSCSIChanInfo1064;
    controller.setControllerInformation(eCtrlSCSIChannelDescription,
                                        TLSIParseColonValue(text, channelMarker));

    // A value of "7/6" holds two initiator IDs: the split leaves "6" in idText, and it is copied
    // to pair[1] if that is still empty. Without a "/" pair[1] stays as the split set it.
    if (type == eLsi1030) {
        const std::string ids = TLSIParseColonValue(text, controllerInitInfo);
        TLSIWorkingText idText(ids);
        std::string pair[2];
        TLSIParseInitID(idText, pair);
        // The value has been cleaned and has no line end, so the split leaves the part after
        // the "/" in the text; that part is the second initiator ID.
        if (ids.find('/') != std::string::npos && pair[1].empty()) pair[1] = idText.str();
        controller.setControllerInformation(eCtrlInitiatorIDsFirst, pair[0]);
        controller.setControllerInformation(eCtrlInitiatorIDsSecond, pair[1]);
        controller.setControllerInformation(eCtrlFamilyCode, "0");
    } else {
        // cfggen's initiator ID comes from the physical-device section; this read only moves
        // past the line.
        TLSIParseColonValue(text, controller1064InitInfo);
        controller.setControllerInformation(eCtrlFamilyCode, "3");
    }

    // The column and width belong to the table's heading, so one pair serves the rows of all
    // controllers.
    if (!row.empty()) {
        controller.setControllerInformation(
            eCtrlSubSysDevID,
            TLSIParseListOpt(row, sectionOwner.listDevIdColumn, sectionOwner.listDevIdWidth));
    }
}

// Reads the status report in a single forward pass; without a report the controller keeps the
// values it had.
void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerStatus(unsigned int index,
                                                                     TLSIController& controller) {
    const std::string* report = sectionAt(sectionOwner.statusReports, index);
    if (report == nullptr) return;
    const eLsiType type = sectionOwner.lsiType;
    TLSIWorkingText text(*report);

    // The volume ID has to be read before the table below, because the cursor does not go back.
    if (type == eLsi1064) {
        controller.setControllerInformation(eCtrlVolumeID,
                                            TLSIParseColonValue(text, log1064VolumeID));
    }
    // The size line is labelled differently per family; the other reads share their labels.
    const std::string& sizeMarker =
        type == eLsi1064 ? log1064VolumeSize : controllerStatLogicalDeviceSize;
    // The order of the entries is the order of reading, so a new entry belongs where its line
    // stands in the report.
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
        controller.setControllerInformation(read.first, TLSIParseColonValue(text, *read.second));
    }
}
