// Request dispatch: which family a class belongs to, when the store is (re)built, and which
// publication serves the class.
#include <algorithm>
#include <exception>
#include <string>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_information.h"
#include "inventory/lsi_vocabulary.h"
#include "plugin/host_log.h"
#include "plugin/lsi_controller_plugin.h"
#include "vyn/core.h"

using namespace NZORVYN20;

namespace {

const int kMixedRequestStatus = 2;

struct TClassGroup {
    std::vector<std::string> instanceClasses;
    std::vector<std::string> associationClasses;
    std::vector<std::string> refreshClasses;
    eLsiType collectFamily;
    bool (*servesFamily)(eLsiType);
};

bool isScsiOrSasFamily(eLsiType family) { return family == eLsi1030 || family == eLsi1064; }
bool isIdeFamily(eLsiType family) { return family == eLsiIDE; }

const TClassGroup& scsiAndSasGroup() {
    static const TClassGroup group = {
        {"ZORSG_LSISCSIProtocolController", "ZORSG_LSILogicalDisk", "ZORSG_LSIDiskDrive",
         "ZORSG_LSIFirmwareElement", "ZORSG_LSIDiskFirmwareElement", "ZORSG_LSIBIOSElement",
         "ZORSG_lsiRawData", enclosureInfoClass},
        {"ZORSG_LSIProtocolControllerForUnit", "ZORSG_LSIProtocolControllerForPhysicalDisk",
         "ZORSG_LSIControllerFirmwareElement", "ZORSG_LSIControllerBIOSElement",
         "ZORSG_LSIDiskFirmware"},
        {"ZORSG_LSIProtocolControllerForPhysicalDisk", "ZORSG_lsiRawData"},
        eLsi1030,
        isScsiOrSasFamily};
    return group;
}

const TClassGroup& megaIdeGroup() {
    static const TClassGroup group = {
        {"ZORSG_LSIIDEProtocolController", "ZORSG_LSIIDELogicalDisk", "ZORSG_LSIIDEDiskDrive",
         "ZORSG_LSIIDEFirmwareElement", "ZORSG_LSIIDEBIOSElement"},
        {"ZORSG_LSIIDEProtocolControllerForPhysicalDisk", "ZORSG_LSIIDEProtocolControllerForUnit",
         "ZORSG_LSIIDEControllerBIOSElement", "ZORSG_LSIIDEControllerFirmwareElement"},
        {"ZORSG_LSIIDEProtocolController", "ZORSG_LSIIDEProtocolControllerForPhysicalDisk"},
        eLsiIDE,
        isIdeFamily};
    return group;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void TLSIControllerPluginCallbacks::GetData(boost::shared_ptr<ICIMNamespace> ns,
                                            TClassList& classes) {
    const TClassGroup* passes[] = {&scsiAndSasGroup(), &megaIdeGroup()};
    for (const TClassGroup* group : passes) {
        // Once a class of the pass's group has been met, every later class must belong to it.
        bool groupSeen = false;
        for (TClassList::iterator it = classes.begin(); it != classes.end(); ++it) {
            const std::string name = (*it)->GetName(TCIMContext());
            const bool isInstanceClass = listed(group->instanceClasses, name);
            const bool isAssociationClass = listed(group->associationClasses, name);

            if (isInstanceClass || isAssociationClass) {
                if (listed(group->refreshClasses, name)) TLSIInformation::ClearInstance();
                runParser(group->collectFamily);
                groupSeen = true;
            }
            if (!groupSeen) continue;

            if (isInstanceClass) {
                if (group->servesFamily(TLSIInformation::GetControllerType()))
                    buildCIMInstances(it, ns, classes);
            } else if (isAssociationClass) {
                if (group->servesFamily(TLSIInformation::GetControllerType()))
                    buildCIMReferences(classes, ns, name);
            } else {
                throw TVYNException(TVYNStatusCode(kMixedRequestStatus));
            }
        }
    }
}

void TLSIControllerPluginCallbacks::runParser(eLsiType family) {
    if (TLSIInformation::GetInstance() != nullptr) return;
    TLSIInformation::Initialize();
    if (family != eLsi1030 && family != eLsiIDE) return;

    fControllerCount = 0;
    bool found1030 = false;
    try {
        // The whole run happens in the constructor.
        TLSIOutputParser parser(family == eLsi1030 ? eLsi1064 : eLsiIDE, fControllerCount,
                                found1030);
    } catch (const std::exception& failure) {
        // Nothing of a collection run may reach the host; what was stored so far is kept.
        logToHost(3, std::string("LSIController: collection run failed: ") + failure.what());
    }
    if (fControllerCount == 0) return;

    if (family == eLsi1030)
        TLSIInformation::SetControllerType(found1030 ? eLsi1030 : eLsi1064);
    else
        TLSIInformation::SetControllerType(eLsiIDE);
    CreateAssociations();
}
