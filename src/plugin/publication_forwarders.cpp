// The plug-in object's publication and diagnostics members, forwarded to publish/ and diag/.
#include "diag/debug_dump.h"
#include "plugin/lsi_controller_plugin.h"
#include "publish/publication.h"

using namespace NZORVYN20;

// Takes the two strings by value and hands them on unchanged. The instance pointer goes by
// reference, so lsipublish can replace what the caller holds.
void TLSIControllerPluginCallbacks::prepareCIMInstances(
    TClassList& classes, boost::shared_ptr<ICIMInstance>& instance, unsigned int controllerNum,
    unsigned int itemIndex, std::string versionText, std::string nameSuffix) {
    lsipublish::prepareInstance(classes, instance, controllerNum, itemIndex, versionText,
                                nameSuffix);
}

// GetData calls this with the iterator of its own walk over classes, so both arguments refer to
// the same list. The namespace is not passed on.
void TLSIControllerPluginCallbacks::buildCIMInstances(TClassList::iterator it,
                                                      boost::shared_ptr<ICIMNamespace> /*ns*/,
                                                      TClassList& classes) {
    lsipublish::buildInstances(it, classes);
}

// Needs a store whose controller type is already set, because the records are numbered by it;
// runParser calls it in that order.
void TLSIControllerPluginCallbacks::CreateAssociations() { lsipublish::createAssociations(); }

// Returns 0 without a store or namespace and 1 for a class that has no association builder;
// GetData ignores the result.
int TLSIControllerPluginCallbacks::buildCIMReferences(TClassList& classes,
                                                      boost::shared_ptr<ICIMNamespace> ns,
                                                      std::string className) {
    return lsipublish::buildReferences(classes, ns, className);
}

void TLSIControllerPluginCallbacks::printForDebug() { lsidiag::printForDebug(); }
