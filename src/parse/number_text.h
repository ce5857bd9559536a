// Decimal numbers in report and inventory texts, read the way formatted extraction from a text
// stream reads them with default settings: leading blanks skipped, an optional sign, then the
// longest run of digits.
#pragma once

#include <cstdint>
#include <string>

namespace lsiparse {

// False when no digit follows or the value exceeds maxValue; a minus sign is refused.
bool readUnsignedText(const std::string& text, std::uint64_t maxValue, std::uint64_t& value);
// False when no digit follows or the value lies outside the 32-bit signed range.
bool readSigned32Text(const std::string& text, std::int32_t& value);
// A count printed in a report; 0 when the text is no such number.
unsigned int countOf(const std::string& text);

}  // namespace lsiparse
