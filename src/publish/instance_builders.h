// The class branches of instance publication and the value helpers they share. Each builder
// publishes every instance of one class from the store's controller table.
#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "publish/instance_keys.h"
#include "publish/publication.h"
#include "vyn/cim_interfaces.h"

namespace lsipublish {

typedef std::vector<TLSIController> TControllerTable;

// What every builder works with: a class list that starts with the class being filled, and the
// store's own tables, which no builder changes.
struct TBuildContext {
    TClassList& target;
    const std::string& className;  // the name of the class being filled
    TKeyForm keys;                 // and its key form
    const TControllerTable& controllers;
    std::vector<LSIRawData>& records;
    eLsiType family;
};

// Typed values of the published properties; numbers read from inventory texts with default 0.
NZORVYN20::TCIMValue textValue(const std::string& text);
NZORVYN20::TCIMValue uint8Value(const std::string& text);
NZORVYN20::TCIMValue uint32Value(const std::string& text);
NZORVYN20::TCIMValue uint64Value(const std::string& text);
int sint32Of(const std::string& text);
// A text array of two elements.
NZORVYN20::TCIMValue textArrayValue(const std::string& first, const std::string& second);

void setProperty(NZORVYN20::ICIMInstance& instance, const std::string& name,
                 const NZORVYN20::TCIMValue& value);
void commit(NZORVYN20::ICIMInstance& instance);

// A fresh instance with its key properties; null when the class made none.
boost::shared_ptr<NZORVYN20::ICIMInstance> prepareInstance(TBuildContext& context,
                                                           unsigned int controllerNum,
                                                           unsigned int itemIndex,
                                                           const std::string& versionText,
                                                           const std::string& nameSuffix);

// Controller-level classes.
void buildRawData(TBuildContext& context);
void buildProtocolControllers(TBuildContext& context);
void buildFirmwareElements(TBuildContext& context);
void buildBIOSElements(TBuildContext& context);
void buildEnclosures(TBuildContext& context);

// Disk classes of the SCSI and SAS families.
void buildLogicalDisks(TBuildContext& context);
void buildDiskDrives(TBuildContext& context);
void buildDiskFirmwareElements(TBuildContext& context);

// MegaIDE classes.
void buildIDEProtocolControllers(TBuildContext& context);
void buildIDEDiskDrives(TBuildContext& context);
void buildIDELogicalDisks(TBuildContext& context);
void buildIDEFirmwareElements(TBuildContext& context);
void buildIDEBIOSElements(TBuildContext& context);

}  // namespace lsipublish
