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
const int kFailedCollectionStatus = 2;

// The group whose classes built the current store; meaningful only while a store exists.
eClassGroup storeGroup = eGroupScsiSas;

}  // namespace

void TLSIControllerPluginCallbacks::GetData(boost::shared_ptr<ICIMNamespace> ns,
                                            TClassList& classes) {
    for (const eClassGroup group : kClassGroups) {
        // Once a class of the pass's group has been met, every later class must belong to it.
        bool groupSeen = false;
        for (TClassList::iterator it = classes.begin(); it != classes.end(); ++it) {
            const std::string name = (*it)->GetName(TCIMContext());
            const TPublishedClass* row = FindPublishedClass(name);
            const bool ofGroup = row != nullptr && row->group == group;

            if (ofGroup) {
                // A store of the other group holds nothing of this one: collect afresh, as a
                // refresh class does.
                if (row->refreshes || storeGroup != group) TLSIInformation::ClearInstance();
                runParser(CollectedFamily(group));
                storeGroup = group;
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
    std::string failure;
    try {
        // The whole run happens in the constructor.
        {
            TLSIOutputParser parser(family == eLsi1030 ? eLsi1064 : eLsiIDE, fControllerCount,
                                    found1030);
        }
        if (fControllerCount == 0) return;
        if (family == eLsi1030)
            TLSIInformation::SetControllerType(found1030 ? eLsi1030 : eLsi1064);
        else
            TLSIInformation::SetControllerType(eLsiIDE);
        CreateAssociations();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (!failure.empty()) {
        // What a failed run stored is incomplete: it is dropped, so that nothing of it is
        // published and the next request collects afresh; the request itself fails.
        TLSIInformation::ClearInstance();
        fControllerCount = 0;
        lsiLog(kLogInfo, "LSIController: collection run failed: " + failure);
        throw TVYNException(TVYNStatusCode(kFailedCollectionStatus));
    }
}
