// Conversion of inventory texts into the integers of typed CIM properties.
#include "publish/cim_value_conversion.h"

#include <cstdint>
#include <limits>
#include <type_traits>

#include "inventory/plugin_log.h"
#include "parse/number_text.h"

namespace {

// Parses into 64 bits with the largest Extracted as the limit, which the narrowing cast relies on.
// On failure value keeps what the caller put there.
template <typename Extracted>
bool readUnsigned(const std::string& text, Extracted& value) {
    std::uint64_t magnitude = 0;
    if (!lsiparse::readUnsignedText(text, std::numeric_limits<Extracted>::max(), magnitude))
        return false;
    value = static_cast<Extracted>(magnitude);
    return true;
}

// Whether text begins, after blanks, like a number: a digit, or a sign and a digit. Such a text
// that does not read is a number out of range, not a missing value.
bool looksNumeric(const std::string& text) {
    // "N/A" and "" give false, while " -5" gives true: the blank is skipped, then the sign, and a
    // digit follows.
    size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string::npos) return false;
    if (text[at] == '+' || text[at] == '-') ++at;
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// Names the result type for the log message only. The one signed type instantiated below is int,
// so a single signed name is enough.
template <typename T>
const char* typeName() {
    if (std::numeric_limits<T>::is_signed) return "sint32";
    switch (sizeof(T)) {
        case 1:
            return "uint8";
        case 2:
            return "uint16";
        case 4:
            return "uint32";
        default:
            return "uint64";
    }
}

// Returns the default it was given, so that callers can log and return in one expression.
template <typename T>
T outOfRange(const std::string& text, T dflt) {
    lsiLog(kLogInfo, "LSIController: value \"" + text + "\" is out of range for " + typeName<T>() +
                         "; the default is used");
    return dflt;
}

template <typename T, typename Extracted>
bool fits(Extracted value) {
    // Negative values must be settled before the unsigned comparison below: cast to unsigned long
    // long, -1 would become the largest value and pass for a 64-bit T.
    if constexpr (std::is_signed<Extracted>::value) {
        if (value < 0)
            return std::is_signed<T>::value &&
                   static_cast<long long>(value) >=
                       static_cast<long long>(std::numeric_limits<T>::min());
    }
    return static_cast<unsigned long long>(value) <=
           static_cast<unsigned long long>(std::numeric_limits<T>::max());
}

// The value read, when it fits T; else the default, logged.
template <typename T, typename Extracted>
T fitted(bool read, Extracted value, const std::string& text, T dflt) {
    // A missing or non-numeric text takes the default silently; only a text that starts like a
    // number is logged.
    if (!read) return looksNumeric(text) ? outOfRange(text, dflt) : dflt;
    if (!fits<T>(value)) return outOfRange(text, dflt);
    return static_cast<T>(value);
}

}  // namespace

// Two ranges apply: kind selects the width the text is parsed at, and T is what the result must
// fit. With eLsiValueUint16 and an unsigned char T, "300" parses as 300, exceeds 255 in fits, and
// yields the logged default.
template <typename T>
T readCIMValue(const std::string& text, T dflt, eLsiValueTypes kind) {
    switch (kind) {
        case eLsiValueUint16: {
            std::uint16_t value = 0;
            const bool read = readUnsigned(text, value);
            return fitted(read, value, text, dflt);
        }
        case eLsiValueUint64: {
            std::uint64_t value = 0;
            const bool read = readUnsigned(text, value);
            return fitted(read, value, text, dflt);
        }
        case eLsiValueUint32: {
            std::uint32_t value = 0;
            const bool read = readUnsigned(text, value);
            return fitted(read, value, text, dflt);
        }
        // The only kind that can produce a negative value, hence its own reader; fits then rejects
        // a negative for an unsigned T.
        case eLsiValueSint32: {
            std::int32_t value = 0;
            const bool read = lsiparse::readSigned32Text(text, value);
            return fitted(read, value, text, dflt);
        }
    }
    // Reached only when kind is none of the four above; the result is then 0, not dflt.
    return static_cast<T>(0);
}

// The same conversion for callers that pass the text by value.
template <typename T>
T createCIMValue(std::string text, T dflt, eLsiValueTypes kind) {
    return readCIMValue(text, dflt, kind);
}

// The templates are defined in this source file, so other sources can link only against the types
// instantiated here; a new T needs its own line for each function used.
template unsigned char readCIMValue<unsigned char>(const std::string&, unsigned char,
                                                   eLsiValueTypes);
template unsigned int readCIMValue<unsigned int>(const std::string&, unsigned int, eLsiValueTypes);
template unsigned long long readCIMValue<unsigned long long>(const std::string&, unsigned long long,
                                                             eLsiValueTypes);
template int readCIMValue<int>(const std::string&, int, eLsiValueTypes);
template unsigned char createCIMValue<unsigned char>(std::string, unsigned char, eLsiValueTypes);
template unsigned int createCIMValue<unsigned int>(std::string, unsigned int, eLsiValueTypes);
template unsigned long long createCIMValue<unsigned long long>(std::string, unsigned long long,
                                                               eLsiValueTypes);
template int createCIMValue<int>(std::string, int, eLsiValueTypes);
