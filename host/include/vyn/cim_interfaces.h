// CIM object model interfaces of the inventory host framework.
#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "vyn/cim_value.h"

namespace NZORVYN20 {

class ICIMProperty {
  public:
    virtual ~ICIMProperty() {}
    virtual const TCIMValue& GetValue(TCIMContext context) = 0;
};

class ICIMInstance {
  public:
    virtual ~ICIMInstance() {}
    // Hands the instance to the host: it joins the answer of the current request.
    virtual void Commit(TCIMContext context) = 0;
    virtual TCIMReference GetReference(TCIMContext context) = 0;
    // Null when the instance has no such property set.
    virtual boost::shared_ptr<ICIMProperty> GetProperty(const std::string& name,
                                                        TCIMContext context) = 0;
    virtual void SetProperty(const std::string& name, const TCIMValue& value,
                             TCIMContext context) = 0;
};

typedef boost::function<bool(boost::shared_ptr<ICIMInstance>)> TInstanceCallback;

class ICIMClass {
  public:
    virtual ~ICIMClass() {}
    virtual const std::string& GetName(TCIMContext context) = 0;
    virtual boost::shared_ptr<ICIMInstance> CreateInstance(TCIMContext context) = 0;
    // Calls back once per committed instance, in commit order, until the callback answers false.
    virtual void EnumerateInstances(TInstanceCallback callback, int flags, TCIMContext context) = 0;
};

class ICIMNamespace {
  public:
    virtual ~ICIMNamespace() {}
    // Null when the namespace holds no such class.
    virtual boost::shared_ptr<ICIMClass> GetClass(const std::string& name, TCIMContext context) = 0;
};

// Enumeration callback that appends every instance to a vector.
template <class T>
class TAddToVectorCallback {
  public:
    explicit TAddToVectorCallback(std::vector<boost::shared_ptr<T> >& target) : fTarget(&target) {}
    bool operator()(boost::shared_ptr<T> item) {
        fTarget->push_back(item);
        return true;
    }

  private:
    std::vector<boost::shared_ptr<T> >* fTarget;
};

struct TCIMSchemaHelper {
    static const std::string kContextName;    // context key naming the schema provider
    static const std::string kPluginNSPName;  // the plug-in namespace provider
};

}  // namespace NZORVYN20
