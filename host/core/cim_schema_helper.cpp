// Names used in CIM call contexts.
#include "vyn/cim_interfaces.h"

namespace NZORVYN20 {

const std::string TCIMSchemaHelper::kContextName = "SchemaProvider";
const std::string TCIMSchemaHelper::kPluginNSPName = "plugin.nsp";

}  // namespace NZORVYN20
