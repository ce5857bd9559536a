// The report as MOF text: instance declarations, with the requests and problems as comments.
#pragma once

#include <string>

#include "inventory_report.h"
#include "vyn/cim_value.h"

std::string FormatMOF(const TInventoryReport& report);

// One value in MOF notation: strings quoted and escaped, arrays in braces, a reference as its
// quoted object path, NULL when empty.
std::string MOFValue(const NZORVYN20::TCIMValue& value);
