// Placeholder: to be written.
#include "collect/lsi_output_parser.h"

TLSIOutputParser::TLSIControllerParser::TLSIControllerParser(TLSIOutputParser& owner) : sectionOwner(owner) {}

TLSIOutputParser::TLSIControllerParser::~TLSIControllerParser() {}

void TLSIOutputParser::TLSIFillRawData() {}

void TLSIOutputParser::TLSIParseMeSomeData() {}

const std::string* TLSIOutputParser::TLSIControllerParser::sectionAt(const std::vector<std::string>& list, unsigned int index) {
    return index < list.size() && !list[index].empty() ? &list[index] : nullptr;
}

void TLSIOutputParser::TLSIControllerParser::addRawRecord(const std::vector<std::string>&, unsigned int, const std::string&, const std::string&, const std::string&) {}

void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerDeviceRawData(unsigned int) {}

void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerStatusRawData(unsigned int) {}

void TLSIOutputParser::TLSIControllerParser::TLSIGetLogicalDeviceRawData(unsigned int) {}

void TLSIOutputParser::TLSIControllerParser::TLSIGetPhysicalDeviceRawData(unsigned int) {}

void TLSIOutputParser::TLSIControllerParser::TLSIGetEnclosureInformationRawData(unsigned int) {}
