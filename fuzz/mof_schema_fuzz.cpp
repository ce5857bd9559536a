// The host's MOF schema reader: any text either reads as a schema or is refused with an
// exception; it never crashes or hangs.
#include <exception>

#include "vyn/cim_schema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        NZORVYN20::TCIMSchema::ParseMOF(text);
    } catch (const std::exception&) {
    }
    return 0;
}
