#include "publish/cim_value_conversion.h"

#include <cstdint>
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

template <typename Extracted>
bool readUnsigned(const std::string& text, Extracted& value) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!readDecimal(text, false, std::numeric_limits<Extracted>::max(), 0, negative, magnitude))
        return false;
    value = static_cast<Extracted>(magnitude);
    return true;
}

bool readSigned32(const std::string& text, std::int32_t& value) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    const std::uint64_t maxPositive = static_cast<std::uint64_t>(INT32_MAX);
    const std::uint64_t maxNegative = maxPositive + 1;
    if (!readDecimal(text, true, maxPositive, maxNegative, negative, magnitude)) return false;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

}  // namespace

template <typename T>
T createCIMValue(std::string text, T dflt, eLsiValueTypes kind) {
    switch (kind) {
        case eLsiValueUint16: {
            std::uint16_t value = 0;
            return readUnsigned(text, value) ? static_cast<T>(value) : dflt;
        }
        case eLsiValueUint64: {
            std::uint64_t value = 0;
            return readUnsigned(text, value) ? static_cast<T>(value) : dflt;
        }
        case eLsiValueUint32: {
            std::uint32_t value = 0;
            return readUnsigned(text, value) ? static_cast<T>(value) : dflt;
        }
        case eLsiValueSint32: {
            std::int32_t value = 0;
            return readSigned32(text, value) ? static_cast<T>(value) : dflt;
        }
    }
    return static_cast<T>(0);
}

template unsigned char createCIMValue<unsigned char>(std::string, unsigned char, eLsiValueTypes);
template unsigned int createCIMValue<unsigned int>(std::string, unsigned int, eLsiValueTypes);
template unsigned long long createCIMValue<unsigned long long>(std::string, unsigned long long,
                                                               eLsiValueTypes);
template int createCIMValue<int>(std::string, int, eLsiValueTypes);
