// The scanning operations the report readers read through. Most of them consume the working text
// from the front, so a reader walks a report from top to bottom by asking for its markers in the
// order the utility prints them; a marker above the point already read is no longer found.
#pragma once

#include <string>
#include <string_view>

#include "parse/working_text.h"

namespace lsiparse {

// The first line of text without its line end, trimmed of blanks, cut before the first byte
// that is neither printable nor a blank (logged).
std::string removeSpaces(std::string text);
// The same for a text that is not copied first.
std::string cleanValue(std::string_view text);
// The cleaned rest of the line after marker and the colon that follows it; consumes through
// that line. "" (or "0" for the four counters) when the marker or the colon is missing.
std::string parseColonValue(TLSIWorkingText& text, const std::string& marker);
// The cleaned rest of the line right after marker; consumes through that line.
std::string parseValue(TLSIWorkingText& text, const std::string& marker);
bool checkColonProp(std::string_view text, const std::string& marker);
// Non-overlapping occurrences of phrase.
unsigned int countPhrase(std::string_view text, const std::string& phrase);
// The cleaned field of a LIST row at column start; "" for a parallel-SCSI row.
std::string parseListOpt(const std::string& line, unsigned int start, unsigned int length);
// The cleaned word-th blank-separated field of a LIST row, counted from 0; "" when the row has
// fewer fields.
std::string listWord(std::string_view line, unsigned int word);
// Consumes through the line of marker, keeping a line end right after its colon.
void removeRightPastSomething(TLSIWorkingText& text, const std::string& marker);
// The PCI bus text and the two-character device number of a MegaIDE report.
void parseBusDevice(TLSIWorkingText& text, std::string (&pair)[2]);
// The two initiator IDs of "first/second".
void parseInitID(TLSIWorkingText& text, std::string (&pair)[2]);

}  // namespace lsiparse
