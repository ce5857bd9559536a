// The published classes as the plug-in reads them: request dispatch (group, kind, refresh),
// buildCIMInstances and buildCIMReferences (builder) and prepareCIMInstances (key form) all look
// a class up here, and the host learns the classes and their groups from it (plugin/).
#pragma once

#include <string>
#include <vector>

#include "inventory/lsi_enumerations.h"
#include "publish/association_builders.h"
#include "publish/instance_builders.h"
#include "publish/instance_keys.h"

enum eClassGroup {
    eGroupScsiSas,  // the LSI53C1020/1030 and SAS1064 families
    eGroupMegaIde,
};

// The groups in the order requests are dispatched to them and a full inventory requests them.
constexpr eClassGroup kClassGroups[] = {eGroupScsiSas, eGroupMegaIde};

enum eClassKind {
    eInstanceClass,
    eAssociationClass,
};

// What publishes a class: instances, or associations between published instances.
struct TClassBuilder {
    TClassBuilder(void (*builder)(lsipublish::TBuildContext&)) : instances(builder) {}
    TClassBuilder(int (*builder)(lsipublish::TAssociationContext&)) : associations(builder) {}
    void (*instances)(lsipublish::TBuildContext&) = nullptr;
    int (*associations)(lsipublish::TAssociationContext&) = nullptr;
};

struct TPublishedClass {
    const char* name;
    eClassGroup group;
    eClassKind kind;
    bool refreshes;  // the class discards the store, so that its group collects afresh
    TClassBuilder builder;
    lsipublish::TKeyForm keys;  // null: no key form of its own
};

// Every row, in the order of a full inventory.
const std::vector<TPublishedClass>& PublishedClasses();
// The row of a class name (exact, case-sensitive), or null.
const TPublishedClass* FindPublishedClass(const std::string& name);

// The family runParser collects for a group.
eLsiType CollectedFamily(eClassGroup group);
// Whether a store of family publishes the group's classes.
bool GroupServesFamily(eClassGroup group, eLsiType family);
