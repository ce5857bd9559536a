// Conversion of inventory texts into the integers of typed CIM properties.
#include "publish/cim_value_conversion.h"

#include <cstdint>
#include <limits>

#include "parse/number_text.h"

namespace {

template <typename Extracted>
bool readUnsigned(const std::string& text, Extracted& value) {
    std::uint64_t magnitude = 0;
    if (!lsiparse::readUnsignedText(text, std::numeric_limits<Extracted>::max(), magnitude))
        return false;
    value = static_cast<Extracted>(magnitude);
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
            return lsiparse::readSigned32Text(text, value) ? static_cast<T>(value) : dflt;
        }
    }
    return static_cast<T>(0);
}

template unsigned char createCIMValue<unsigned char>(std::string, unsigned char, eLsiValueTypes);
template unsigned int createCIMValue<unsigned int>(std::string, unsigned int, eLsiValueTypes);
template unsigned long long createCIMValue<unsigned long long>(std::string, unsigned long long,
                                                               eLsiValueTypes);
template int createCIMValue<int>(std::string, int, eLsiValueTypes);
