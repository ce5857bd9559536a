// Placeholder: to be written.
#include "collect/lsi_output_parser.h"

unsigned int TLSIOutputParser::TLSICallSpawnProcess() { return 0; }

unsigned int TLSIOutputParser::TLSIDiscover1064() { return 0; }
