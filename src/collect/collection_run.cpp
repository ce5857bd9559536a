// Placeholder: to be written.
#include "collect/lsi_ide_helper.h"
#include "collect/lsi_output_parser.h"

TLSIOutputParser::TLSIOutputParser(eLsiType type, unsigned int& count, bool& found, TPrepareOnly)
    : lsiType(type), controllerCount(count), found1030(found) {}

TLSIOutputParser::TLSIOutputParser(eLsiType type, unsigned int& count, bool& found)
    : lsiType(type), controllerCount(count), found1030(found) {
    run(type);
}

TLSIOutputParser::~TLSIOutputParser() {}

void TLSIOutputParser::run(eLsiType) {}
