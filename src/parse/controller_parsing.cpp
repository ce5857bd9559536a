// Placeholder: to be written.
#include "collect/lsi_output_parser.h"

void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerDevice(unsigned int, TLSIController&) {}

void TLSIOutputParser::TLSIControllerParser::TLSIGetControllerStatus(unsigned int, TLSIController&) {}
