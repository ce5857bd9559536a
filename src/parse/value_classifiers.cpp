// Placeholder: to be written.
#include "collect/lsi_output_parser.h"

std::string TLSIOutputParser::TLSIGetPhysicalDeviceType(std::string) { return ""; }

std::string TLSIOutputParser::TLSIGetLogicalDeviceStatus(std::string) { return ""; }

std::string TLSIOutputParser::TLSIGetRAIDLevel(std::string) { return ""; }

std::string TLSIOutputParser::TLSIGetPhysicalDeviceState(std::string) { return ""; }

std::string TLSIOutputParser::TLSIIDEGetPIONumber(std::string) { return ""; }

std::string TLSIOutputParser::TLSIIDEGetMDMANumber(std::string) { return ""; }

std::string TLSIOutputParser::TLSIIDEGetUDMANumber(std::string) { return ""; }

std::string TLSIOutputParser::TLSIIDEGetYNumber(std::string) { return ""; }

std::string TLSIOutputParser::TLSIIDEGetRaidNumber(std::string) { return ""; }
