#include "parse/number_text.h"

#include <limits>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number the way formatted extraction from a text stream does with default
// settings: leading blanks skipped, an optional sign, then the longest run of digits. Fails when
// no digit follows, or when the magnitude exceeds maxMagnitude. A minus sign is accepted only
// when allowMinus is set; for unsigned widths it is refused rather than wrapped around.
bool readDecimal(const std::string& text, bool allowMinus, std::uint64_t maxPositive,
                 std::uint64_t maxNegative, bool& negative, std::uint64_t& magnitude) {
    std::string::size_type pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    if (pos >= text.size() || !isDigit(text[pos])) return false;
    if (negative && !allowMinus) return false;

    const std::uint64_t limit = negative ? maxNegative : maxPositive;
    magnitude = 0;
    bool overflow = false;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[pos] - '0');
        // Keep consuming the digits after an overflow: the reading fails as a whole.
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    return !overflow;
}

}  // namespace

namespace lsiparse {

bool readUnsignedText(const std::string& text, std::uint64_t maxValue, std::uint64_t& value) {
    bool negative = false;
    return readDecimal(text, false, maxValue, 0, negative, value);
}

bool readSigned32Text(const std::string& text, std::int32_t& value) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    const std::uint64_t maxPositive = static_cast<std::uint64_t>(INT32_MAX);
    const std::uint64_t maxNegative = maxPositive + 1;
    if (!readDecimal(text, true, maxPositive, maxNegative, negative, magnitude)) return false;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

unsigned int countOf(const std::string& text) {
    std::uint64_t value = 0;
    return readUnsignedText(text, std::numeric_limits<std::uint32_t>::max(), value)
               ? static_cast<unsigned int>(value)
               : 0;
}

}  // namespace lsiparse
