// The entry points of publication, which the plug-in object's members forward to.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "vyn/cim_interfaces.h"

namespace lsipublish {

typedef std::vector<boost::shared_ptr<NZORVYN20::ICIMClass> > TClassList;

// Publishes every instance of the class at it from the current store.
void buildInstances(TClassList::iterator it, TClassList& classes);
// Creates an instance of the first class of classes with its key properties; null when the
// class made none.
void prepareInstance(TClassList& classes, boost::shared_ptr<NZORVYN20::ICIMInstance>& instance,
                     unsigned int controllerNum, unsigned int itemIndex,
                     const std::string& versionText, const std::string& nameSuffix);
// Appends the association records of the current store.
void createAssociations();
// Publishes the association class className between the instances published in ns; 0 without
// a store or a namespace, else 1 unless a builder found nothing to pair.
int buildReferences(TClassList& classes, boost::shared_ptr<NZORVYN20::ICIMNamespace> ns,
                    const std::string& className);

}  // namespace lsipublish
