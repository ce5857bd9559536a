// The report as JSON, in the shape that users and tests rely on:
// {"plugin":{"name","version","interfaceVersion","type"},
//  "requests":[{"classes":[..],"error":null|{"statusCode","message"},
//               "instances":[{"class","path","properties":[{"name","type","value"}]}]}],
//  "log":[{"level","message"}], "schemaViolations":[{"class","property","problem"}],
//  "utilityFailures":[{"command","reason"}]}
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "inventory_report.h"

nlohmann::ordered_json ReportToJSON(const TInventoryReport& report);

// Indented text; bytes that are not UTF-8 are replaced rather than refused.
std::string FormatJSON(const TInventoryReport& report);
