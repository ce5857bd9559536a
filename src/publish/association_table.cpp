// The association records of a collection run.
#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "inventory/lsi_vocabulary.h"
#include "publish/cim_value_conversion.h"
#include "publish/instance_identifiers.h"
#include "publish/publication.h"

using namespace lsiidentifiers;

// Records, for every controller, the identifiers of what belongs to it, under the controller
// number that its family's utility uses (the ControllerNum it publishes). Association
// publication links a pair only when such a record exists.
namespace lsipublish {

void createAssociations() {
    TLSIInformation* store = TLSIInformation::GetInstance();
    if (!store) return;
    const eLsiType family = TLSIInformation::GetControllerType();
    const bool ide = family == eLsiIDE;
    const std::vector<TLSIController>& controllers = store->controllerTable();

    for (unsigned int i = 0; i < controllers.size(); ++i) {
        const TLSIController& controller = controllers[i];
        const std::string n = std::to_string(i + 1);
        // A SAS controller of a later utility than cfggen is numbered by its own utility, as
        // it publishes ControllerNum; cfggen's own are numbered by their position.
        const std::string& utilityNumber = controller.controllerText(eCtrlNum);
        int number = (family == eLsi1030 || family == eLsiIDE) ? static_cast<int>(i + 1)
                                                               : static_cast<int>(i);
        if (family == eLsi1064 && !utilityNumber.empty())
            number =
                static_cast<int>(readCIMValue<unsigned int>(utilityNumber, 0, eLsiValueUint32));

        if (ide) {
            store->setAssociations(number, lsiControllerDevice + n + lsiideControllerFirmware);
            // The MegaIDE BIOS element is matched by its SoftwareElementID.
            store->setAssociations(number, ideBiosID(n));
        } else {
            store->setAssociations(number, scsiFirmwareName(n));
            store->setAssociations(number, scsiBiosName(n, scsiBiosSuffix));
        }

        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            const std::string m = std::to_string(j + 1);
            store->setAssociations(number, ide ? ideDrive(n, m) : scsiDrive(n, m));
            store->setAssociations(number,
                                   ide ? ideDiskFirmwareID(n, m) : scsiDiskFirmwareID(n, m));
        }

        for (unsigned int k = 0; k < controller.getLogicalVectorSize(); ++k) {
            const std::string m = std::to_string(k + 1);
            store->setAssociations(number, ide ? ideVolume(n, m) : scsiVolume(n, m));
        }
    }
}

}  // namespace lsipublish
