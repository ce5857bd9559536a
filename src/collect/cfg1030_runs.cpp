// Placeholder: to be written.
#include "collect/lsi_output_parser.h"

unsigned int TLSIOutputParser::recover1030(unsigned int) { return controllerCount; }
