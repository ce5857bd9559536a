// The working text's searches against a plain search: the text is consumed from the front in
// steps the input chooses, and every search must answer what a search of the remaining text
// answers, whatever the markers asked for before (its kept answers must never go stale).
#include <cstdlib>
#include <string_view>

#include "fuzz_support.h"
#include "parse/text_scanning.h"
#include "parse/working_text.h"

namespace {

const char* const kNeedles[] = {":", "\n",      "Target on ID #", "Device is a ", "State",
                                "/", "PCI Bus", "Device",         "aa",           "a"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t steps = data[0] < size ? data[0] : size - 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1 + steps, size - 1 - steps);
    TLSIWorkingText working(text);
    // The working text reads every line end as an LF.
    std::string plain = withLineFeeds(text);
    for (size_t s = 0; s < steps; ++s) {
        const uint8_t step = data[1 + s];
        const std::string_view needle = kNeedles[step % 10];
        const size_t from = (step >> 4) % 3;
        const size_t expected = std::string_view(plain).find(needle, from);
        if (working.find(needle, from) != expected) std::abort();
        if (working.view() != plain) std::abort();
        // Consume through what was found, or a few characters, as the readers do.
        const size_t count = expected != std::string_view::npos && (step & 8)
                                 ? expected + needle.size()
                                 : (step >> 6);
        working.consume(count);
        plain.erase(0, count < plain.size() ? count : plain.size());
    }
    // The scanning operations on what is left.
    TLSIWorkingText rest(working.str());
    lsiparse::parseColonValue(rest, "State");
    lsiparse::parseValue(rest, "Device is a ");
    std::string pair[2];
    lsiparse::parseBusDevice(rest, pair);
    lsiparse::parseInitID(rest, pair);
    lsiparse::removeRightPastSomething(rest, "Device");
    ResetPluginState();
    return 0;
}
