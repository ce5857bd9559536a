// The classes of a full inventory, in the order inventory-host requests them.
#pragma once

#include <string>
#include <vector>

// SCSI and SAS instance classes, then their associations. ZORSG_lsiRawData comes first: it makes
// the plug-in collect afresh, and the classes after it reuse that collection.
const std::vector<std::string>& ScsiSasInventoryClasses();
// MegaIDE instance classes, then their associations; ZORSG_LSIIDEProtocolController collects
// afresh.
const std::vector<std::string>& MegaIdeInventoryClasses();
// Both groups, SCSI and SAS first; each class is a request of its own.
const std::vector<std::string>& FullInventoryClasses();

// For a class of the plug-in's groups: its group (0 SCSI and SAS, 1 MegaIDE) and whether a
// request for it makes the group collect afresh; false for any other class.
bool InventoryClassCollection(const std::string& name, int& group, bool& collectsAfresh);
