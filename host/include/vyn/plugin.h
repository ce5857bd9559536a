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
