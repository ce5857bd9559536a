// Plug-in interfaces of the inventory host framework.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "vyn/cim_interfaces.h"

namespace NZORVYN20 {

class IPluginCallbacks {
  public:
    virtual ~IPluginCallbacks() {}
    virtual int GetType() = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetVersion() = 0;
    virtual std::string GetInterfaceVersion() = 0;
    virtual void PrepareForUnload() = 0;
    virtual void Init() = 0;
    virtual void DeInit() = 0;
};

class IPluginBasicQueryCallbacks {
  public:
    virtual ~IPluginBasicQueryCallbacks() {}
    virtual void GetData(boost::shared_ptr<ICIMNamespace> ns,
                         std::vector<boost::shared_ptr<ICIMClass> >& classes) = 0;
};

// What a host learns of a plug-in before it makes requests, so that it needs no knowledge of the
// plug-in's classes or programs of its own.
struct TPluginClass {
    std::string name;
    // A request for the class makes its group collect afresh; the other classes of the group
    // reuse the group's last collection.
    bool refreshes = false;
};

// Classes collected together: a request holds classes of one group only.
struct TPluginClassGroup {
    std::vector<TPluginClass> classes;  // in the order a full inventory requests them
    std::string name;                   // for people, in log lines: "SCSI and SAS"
};

// The programs a plug-in runs from the host's work directory.
struct TPluginPrograms {
    std::string directory;           // relative to the work directory, ending in "/"
    std::vector<std::string> names;  // in the order the plug-in looks for them
};

// The query a plug-in object answers besides its callbacks; a host finds it by dynamic_cast
// from the registered IPluginCallbacks. Each answer stays the same for the object's life.
class IPluginInventoryQuery {
  public:
    virtual ~IPluginInventoryQuery() {}
    // Every class the plug-in serves, in groups, in the order of a full inventory.
    virtual std::vector<TPluginClassGroup> GetClassGroups() = 0;
    virtual TPluginPrograms GetPrograms() = 0;
};

// The namespace through which plug-ins register themselves.
class TPluginManagerNamespace : public ICIMNamespace {
  public:
    TPluginManagerNamespace();
    ~TPluginManagerNamespace() override;

    boost::shared_ptr<ICIMClass> GetClass(const std::string& name, TCIMContext context) override;
    void RegisterPlugin(IPluginCallbacks* plugin);

    // Plug-ins registered so far, in registration order (not owned).
    const std::vector<IPluginCallbacks*>& GetPlugins() const;
    void ForgetPlugins();

  private:
    std::vector<IPluginCallbacks*> fPlugins;
};

}  // namespace NZORVYN20
