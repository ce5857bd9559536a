/*
 * Walks the controllers filed in the inventory store and writes their values to standard output as
 * labelled lines. Each controller gets its own values first, then a status block if an operation
 * is recorded, then its volumes and its physical drives. Every value is fetched by an enumerator
 * key, the items also by zero-based position. The parse pass has to file its controllers before
 * this runs, since an empty store prints nothing.
 */
#include "diag/debug_dump.h"

#include <iostream>
#include <vector>

#include "inventory/lsi_information.h"

// Prints what the parsers stored, controller by controller, for a developer at the console.
void lsidiag::printForDebug() {
    TLSIInformation* store = TLSIInformation::GetInstance();
    // Without a store the dump ends silently, before even a heading is written.
    if (!store) return;
    std::vector<TLSIController> controllers = store->getControllers();
    std::ostream& out = std::cout;

    for (TLSIController& controller : controllers) {
        out << std::endl << "Controller Information--------" << std::endl << std::endl;
        out << "ControllerNum: " << controller.getControllerInformation(eCtrlNum) << std::endl;
        out << "ControllerType: " << controller.getControllerInformation(eCtrlType) << std::endl;
        out << "SCSIChannelDescription: "
            << controller.getControllerInformation(eCtrlSCSIChannelDescription) << std::endl;
        out << "InitiatorIDs: " << controller.getControllerInformation(eCtrlInitiatorIDsFirst)
            << " " << controller.getControllerInformation(eCtrlInitiatorIDsSecond) << std::endl;

        // The current operation decides for the whole block: when it is empty, a volume status or
        // state stored without it is not shown either.
        if (!controller.getControllerInformation(eCtrlCurrentOperation).empty()) {
            // Row order is print order, and each label stays paired with its key, so another
            // status value needs only a new row.
            static const struct {
                const char* label;
                eLsiControllerInformation key;
            } kStatusLines[] = {
                {"CurrentOperation: ", eCtrlCurrentOperation},
                {"LogicalDriveInProgress: ", eCtrlLogicalDriveInProgress},
                {"VolumeStatus: ", eCtrlVolumeStatus},
                {"VolumeState: ", eCtrlVolumeState},
                {"LogicalDriveSize: ", eCtrlLogicalDriveSize},
                {"NumRemainingSectors: ", eCtrlNumRemainingSectors},
                {"PercentComplete: ", eCtrlPercentComplete},
            };
            for (const auto& line : kStatusLines)
                out << line.label << controller.getControllerInformation(line.key) << std::endl;
        }

        out << "Logical Drives-------" << std::endl << std::endl;
        for (unsigned int j = 0; j < controller.getLogicalVectorSize(); ++j) {
            // This is the position in the controller's list, counted from 1 (j = 0 prints 1),
            // while VolumeNumber below is the stored value, so the two can differ.
            out << "LogicalNum: " << j + 1 << std::endl;
            out << "VolumeNumber: " << controller.getLogicalInformation(j, eLogVolumeNumber)
                << std::endl;
            out << "VolumeStatus: " << controller.getLogicalInformation(j, eLogVolumeStatus)
                << std::endl;
            out << "RAIDLevel: " << controller.getLogicalInformation(j, eLogRAIDLevel) << std::endl;
            out << "BlockSize: " << controller.getLogicalInformation(j, eLogSize) << std::endl;
            out << "PhysicalHardDisks: "
                << controller.getLogicalInformation(j, eLogPhysicalHardDisks) << std::endl;
        }

        out << "Physical Drives------" << std::endl << std::endl;
        // Only six of the physical keys are printed; values stored under others, such as
        // ePhysSerialNumber or ePhysSlotID, do not appear here.
        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            out << "Bus: " << controller.getPhysicalInformation(j, ePhysBus) << std::endl;
            out << "TargetID: " << controller.getPhysicalInformation(j, ePhysTargetID) << std::endl;
            out << "DeviceType: " << controller.getPhysicalInformation(j, ePhysDeviceType)
                << std::endl;
            out << "State: " << controller.getPhysicalInformation(j, ePhysState) << std::endl;
            out << "MaxMediaSize: " << controller.getPhysicalInformation(j, ePhysMaxMediaSize)
                << std::endl;
            out << "InquiryData: " << controller.getPhysicalInformation(j, ePhysInquiryData)
                << std::endl;
        }
    }
}
