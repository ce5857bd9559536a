// Placeholder: to be written.
#include "collect/lsi_output_parser.h"

void TLSIOutputParser::TLSIControllerParser::TLSIGetEnclosureInformation(unsigned int, TLSIController&) {}
