// Request dispatch: which group a class belongs to, when the store is (re)built, and which
// publication serves the class, all read from the table of published classes.
#include <exception>
#include <string>

#include "collect/lsi_output_parser.h"
#include "inventory/lsi_information.h"
#include "inventory/plugin_log.h"
#include "plugin/lsi_controller_plugin.h"
#include "publish/published_classes.h"
#include "vyn/core.h"

using namespace NZORVYN20;

namespace {

const int kMixedRequestStatus = 2;

}  // namespace

void TLSIControllerPluginCallbacks::GetData(boost::shared_ptr<ICIMNamespace> ns,
                                            TClassList& classes) {
    for (const eClassGroup group : {eGroupScsiSas, eGroupMegaIde}) {
        // Once a class of the pass's group has been met, every later class must belong to it.
        bool groupSeen = false;
        for (TClassList::iterator it = classes.begin(); it != classes.end(); ++it) {
            const std::string name = (*it)->GetName(TCIMContext());
            const TPublishedClass* row = FindPublishedClass(name);
            const bool ofGroup = row != nullptr && row->group == group;

            if (ofGroup) {
                if (row->refreshes) TLSIInformation::ClearInstance();
                runParser(CollectedFamily(group));
                groupSeen = true;
            }
            if (!groupSeen) continue;
            if (!ofGroup) throw TVYNException(TVYNStatusCode(kMixedRequestStatus));

            if (!GroupServesFamily(group, TLSIInformation::GetControllerType())) continue;
            if (row->kind == eInstanceClass)
                buildCIMInstances(it, ns, classes);
            else
                buildCIMReferences(classes, ns, name);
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
        lsiLog(kLogInfo, std::string("LSIController: collection run failed: ") + failure.what());
    }
    if (fControllerCount == 0) return;

    if (family == eLsi1030)
        TLSIInformation::SetControllerType(found1030 ? eLsi1030 : eLsi1064);
    else
        TLSIInformation::SetControllerType(eLsiIDE);
    CreateAssociations();
}
