// The plug-in object: identity, lifecycle, what it tells the host of its classes and utilities,
// request dispatch and publication into the host.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "inventory/lsi_enumerations.h"
#include "vyn/plugin.h"

class TLSIControllerPluginCallbacks : public NZORVYN20::IPluginCallbacks,
                                      public NZORVYN20::IPluginBasicQueryCallbacks,
                                      public NZORVYN20::IPluginInventoryQuery {
  public:
    typedef std::vector<boost::shared_ptr<NZORVYN20::ICIMClass> > TClassList;

    // Registers the object with the host's plugin manager.
    TLSIControllerPluginCallbacks();
    ~TLSIControllerPluginCallbacks() override;

    // ---- Lifecycle (plugin/) ----
    int GetType() override;
    std::string GetName() override;
    std::string GetVersion() override;
    std::string GetInterfaceVersion() override;
    void PrepareForUnload() override;
    // Loads the mptctl management module when only mptbase is listed by lsmod.
    void Init() override;
    void DeInit() override;

    // ---- Request dispatch (plugin/) ----
    void GetData(boost::shared_ptr<NZORVYN20::ICIMNamespace> ns, TClassList& classes) override;
    // One collection run for the family group (eLsi1030: SCSI and SAS, eLsiIDE: MegaIDE),
    // unless a store exists.
    void runParser(eLsiType family);

    // ---- What the host learns of the plug-in (plugin/) ----
    // The published classes in their groups, from the table of published classes.
    std::vector<NZORVYN20::TPluginClassGroup> GetClassGroups() override;
    // The utilities the collection runs from lsicontroller/.
    NZORVYN20::TPluginPrograms GetPrograms() override;

    // ---- Publication and diagnostics, forwarded to publish/ and diag/ ----
    void prepareCIMInstances(TClassList& classes,
                             boost::shared_ptr<NZORVYN20::ICIMInstance>& instance,
                             unsigned int controllerNum, unsigned int itemIndex,
                             std::string versionText, std::string nameSuffix);
    void buildCIMInstances(TClassList::iterator it, boost::shared_ptr<NZORVYN20::ICIMNamespace> ns,
                           TClassList& classes);
    void CreateAssociations();
    int buildCIMReferences(TClassList& classes, boost::shared_ptr<NZORVYN20::ICIMNamespace> ns,
                           std::string className);

    void printForDebug();

    unsigned int GetControllerCount() const { return fControllerCount; }

  private:
    unsigned int fControllerCount;
};

// The answers of GetClassGroups and GetPrograms, without an object.
std::vector<NZORVYN20::TPluginClassGroup> LSIClassGroups();
NZORVYN20::TPluginPrograms LSIPrograms();

// Creates the plug-in object; called once while the library loads.
void LSIControllerInit();
