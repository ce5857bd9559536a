// The builders of association classes: each publishes pairs of references between instances
// already published in the request's namespace, linked when the store's association records
// (association_table.cpp) tie them to one controller.
#pragma once

#include <string>

#include "publish/publication.h"
#include "vyn/cim_interfaces.h"

namespace lsipublish {

struct TAssociationContext {
    TClassList& classes;  // the request's classes
    NZORVYN20::ICIMNamespace& ns;
    const std::string& className;  // the association being filled
};

int linkControllersToVolumes(TAssociationContext& context);
int linkControllersToDrives(TAssociationContext& context);
int linkFirmwareToControllers(TAssociationContext& context);
int linkBiosToControllers(TAssociationContext& context);
int linkDiskFirmwareToDrives(TAssociationContext& context);
int linkIDEControllersToArrays(TAssociationContext& context);
int linkIDEControllersToDrives(TAssociationContext& context);
int linkIDEFirmwareToDrives(TAssociationContext& context);
int linkIDEBiosToControllers(TAssociationContext& context);

}  // namespace lsipublish
