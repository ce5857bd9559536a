#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "inventory/lsi_vocabulary.h"
#include "plugin/lsi_controller_plugin.h"

// Records, for every controller, the identifiers of what belongs to it, under the controller
// number that its family's utility uses (the ControllerNum it publishes). Association
// publication links a pair only when such a record exists.
void TLSIControllerPluginCallbacks::CreateAssociations() {
    TLSIInformation* store = TLSIInformation::GetInstance();
    if (!store) return;
    const eLsiType family = TLSIInformation::GetControllerType();
    const bool ide = family == eLsiIDE;
    std::vector<TLSIController> controllers = store->getControllers();

    for (unsigned int i = 0; i < controllers.size(); ++i) {
        TLSIController& controller = controllers[i];
        const std::string n = std::to_string(i + 1);
        const int number = (family == eLsi1030 || family == eLsiIDE) ? static_cast<int>(i + 1)
                                                                     : static_cast<int>(i);

        if (ide) {
            store->setAssociations(number, lsiControllerDevice + n + lsiideControllerFirmware);
            // The MegaIDE BIOS element is matched by its SoftwareElementID.
            store->setAssociations(number, lsiideControllerBios + n);
        } else {
            store->setAssociations(number, lsiControllerDevice + n + " Firmware");
            store->setAssociations(number, lsiControllerDevice + n + " BIOS");
        }

        for (unsigned int j = 0; j < controller.getPhysicalVectorSize(); ++j) {
            const std::string m = std::to_string(j + 1);
            if (ide) {
                store->setAssociations(number, lsiideScsiController + n + lsiScsiPhysical + m);
                store->setAssociations(number, lsiideDiskFirmware + n + lsiScsiPhysical + m);
            } else {
                store->setAssociations(number,
                                       lsiControllerDevice + n + lsiControllerPhysicalDevice + m);
                store->setAssociations(number, lsiDiskFirmware + n + lsiScsiPhysical + m);
            }
        }

        for (unsigned int k = 0; k < controller.getLogicalVectorSize(); ++k) {
            const std::string m = std::to_string(k + 1);
            store->setAssociations(
                number, (ide ? lsiideScsiController : lsiScsiController) + n + lsiScsiLogical + m);
        }
    }
}
