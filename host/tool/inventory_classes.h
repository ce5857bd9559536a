// The classes of a full inventory, in the order inventory-host requests them.
#pragma once

#include <string>
#include <vector>

// SCSI and SAS instance classes, then their associations, then the MegaIDE instance classes and
// their associations; each class is a request of its own.
const std::vector<std::string>& FullInventoryClasses();
