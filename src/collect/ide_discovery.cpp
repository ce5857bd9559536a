// Placeholder: to be written.
#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"

unsigned int TLSIOutputParser::TLSIDiscoverIDE() { return 0; }

bool TLSIOutputParser::TLSIIDECheckBootSector(unsigned int) { return true; }
