// Classifiers that turn report words into the small codes kept in the inventory. Each tests its
// words in a fixed order as case-sensitive substrings; the first one found decides.
#pragma once

#include <string>

namespace lsiparse {

std::string physicalDeviceType(const std::string& value);
std::string logicalDeviceStatus(const std::string& value);
std::string raidLevel(const std::string& value);
std::string physicalDeviceState(const std::string& value);
std::string idePIONumber(const std::string& value);
std::string ideMDMANumber(const std::string& value);
std::string ideUDMANumber(const std::string& value);
// Yes is 0, no is 1.
std::string ideYesNoNumber(const std::string& value);
std::string ideRaidNumber(const std::string& value);

}  // namespace lsiparse
