// Placeholder: to be written.
#include "collect/lsi_output_parser.h"

std::string TLSIOutputParser::RemoveSpaces(std::string text) { return text; }

std::string TLSIOutputParser::TLSIParseColonValue(TLSIWorkingText&, const std::string&) { return ""; }

std::string TLSIOutputParser::TLSIParseValue(TLSIWorkingText&, const std::string&) { return ""; }

bool TLSIOutputParser::TLSICheckColonProp(std::string_view, const std::string&) { return false; }

unsigned int TLSIOutputParser::TLSICountPhrase(std::string_view, const std::string&) { return 0; }

std::string TLSIOutputParser::TLSIParseListOpt(const std::string&, unsigned int, unsigned int) { return ""; }

void TLSIOutputParser::TLSIIDERemoveRightPastSomthing(TLSIWorkingText&, const std::string&) {}

void TLSIOutputParser::TLSIIDEParseBusDevice(TLSIWorkingText&, std::string (&)[2]) {}

void TLSIOutputParser::TLSIParseInitID(TLSIWorkingText&, std::string (&)[2]) {}
