// Placeholder: to be written.
#include "collect/lsi_output_parser.h"

void TLSIOutputParser::TLSISort1064(std::string) {}

void TLSIOutputParser::TLSISort1064ListOpt(std::string&) {}
