// The decoder of hyperlin's identification dump: blocks of 32 data lines of 16 hex fields, with
// the byte pairs swapped. Whatever the dump, decoding ends, adds whole blocks only, and reading a
// value of any block stays inside the decoded bytes.
#include <cstdlib>

#include "fuzz_support.h"
#include "parse/hyperlin_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int blocks = data[0] % 8;
    const std::string dump(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string slots[lsiparse::kIdentifyBlockSize];
    std::vector<std::string> decoded;
    int column = 0;
    lsiparse::decodeIdentifyDump(dump, blocks, slots, decoded, column);
    if (decoded.size() % lsiparse::kIdentifyBlockSize != 0) std::abort();
    if (decoded.size() > static_cast<size_t>(blocks) * lsiparse::kIdentifyBlockSize) std::abort();
    for (int block = 0; block <= blocks; ++block) lsiparse::identifyValue(decoded, 46, 53, block);
    lsiparse::hexDigitsValue(dump.c_str());
    ResetPluginState();
    return 0;
}
