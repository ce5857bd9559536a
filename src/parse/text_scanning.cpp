#include "parse/text_scanning.h"

#include <algorithm>

#include "inventory/lsi_vocabulary.h"
#include "inventory/plugin_log.h"

namespace {

// The four counters whose missing value reads as "0" rather than "".
bool isCounterMarker(const std::string& marker) {
    return marker == physDeviceSize || marker == controllerStatLogicalDeviceSize ||
           marker == controllerStatRemainingSect || marker == controllerStatPercentComp;
}

// A letter, a digit, white space or punctuation of the C locale: the printable ASCII characters
// and the white-space controls. Bytes of 0x80 and above are refused, whatever a locale says.
bool isPrintableOrSpace(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7f) || (u >= '\t' && u <= '\r');
}

}  // namespace

namespace lsiparse {

std::string cleanValue(std::string_view text) {
    size_t cut = text.find('\n');
    if (cut != std::string_view::npos) text = text.substr(0, cut);
    cut = text.find('\r');
    if (cut != std::string_view::npos) text = text.substr(0, cut);

    const size_t last = text.find_last_not_of(' ');
    if (last == std::string_view::npos) return std::string();
    text = text.substr(0, last + 1);
    text.remove_prefix(text.find_first_not_of(' '));

    for (size_t i = 0; i < text.size(); ++i) {
        if (!isPrintableOrSpace(text[i])) {
            lsiLog(kLogInfo,
                   "RemoveSpaces inString encounter not alpha numeric :" + std::string(text));
            text = text.substr(0, i);
            break;
        }
    }
    return std::string(text);
}

std::string removeSpaces(std::string text) {
    if (text.empty()) return text;
    return cleanValue(text);
}

std::string parseColonValue(TLSIWorkingText& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at != TLSIWorkingText::npos) {
        text.consume(at + marker.size());
        const size_t colon = text.find(":");
        if (colon != TLSIWorkingText::npos) {
            text.consume(colon + 1);
            const size_t end = text.find(endLine);
            // A last line without a line end is handed back as it stands.
            if (end == TLSIWorkingText::npos) return text.str();
            const std::string_view raw = text.view().substr(0, end);
            text.consume(end + 1);
            return cleanValue(raw);
        }
    }
    return isCounterMarker(marker) ? "0" : "";
}

std::string parseValue(TLSIWorkingText& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == TLSIWorkingText::npos) return "";
    text.consume(at + marker.size());
    const size_t end = text.find(endLine);
    if (end == TLSIWorkingText::npos) return "";
    const std::string_view raw = text.view().substr(0, end);
    text.consume(end + 1);
    return cleanValue(raw);
}

bool checkColonProp(std::string_view text, const std::string& marker) {
    return text.find(marker) != std::string_view::npos;
}

unsigned int countPhrase(std::string_view text, const std::string& phrase) {
    if (phrase.empty()) return 0;
    unsigned int count = 0;
    for (size_t at = text.find(phrase); at != std::string_view::npos;
         at = text.find(phrase, at + phrase.size())) {
        ++count;
    }
    return count;
}

std::string parseListOpt(const std::string& line, unsigned int start, unsigned int length) {
    if (line.empty()) return "";
    // Parallel-SCSI controllers have no subsystem device ID in the LIST table.
    if (line.find("53C1030") != std::string::npos || line.find("53C1020") != std::string::npos) {
        return "";
    }
    // A row that ends before the column holds no field.
    if (start >= line.size()) return "";
    return removeSpaces(line.substr(start, length));
}

std::string listWord(std::string_view line, unsigned int word) {
    const char* const blanks = " \t\r\n";
    size_t start = line.find_first_not_of(blanks);
    for (unsigned int k = 0; start != std::string_view::npos; ++k) {
        const size_t end = std::min(line.find_first_of(blanks, start), line.size());
        if (k == word) return cleanValue(line.substr(start, end - start));
        start = line.find_first_not_of(blanks, end);
    }
    return "";
}

void removeRightPastSomething(TLSIWorkingText& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == TLSIWorkingText::npos) return;
    text.consume(at + marker.size());
    const size_t colon = text.find(":");
    if (colon == TLSIWorkingText::npos) return;
    // The colon and the blank after it; a line end right after the colon belongs to this line
    // and is left for the search below, so an empty value does not swallow the next line.
    size_t skip = colon + 1;
    if (skip < text.size() && text.view()[skip] != '\n') ++skip;
    text.consume(skip);
    const size_t end = text.find(endLine);
    if (end == TLSIWorkingText::npos) return;
    text.consume(end + 1);
}

void parseBusDevice(TLSIWorkingText& text, std::string (&pair)[2]) {
    if (text.find(idePhysBusInfo) == TLSIWorkingText::npos) return;
    const size_t colon = text.find(":");
    if (colon == TLSIWorkingText::npos) return;
    text.consume(colon + 2);

    const size_t device = text.find(idePhysTargetID);
    std::string bus =
        device == TLSIWorkingText::npos ? text.str() : std::string(text.view().substr(0, device));
    text.consume(device == TLSIWorkingText::npos ? text.size() : device);

    const size_t deviceColon = text.find(":");
    if (deviceColon != TLSIWorkingText::npos) text.consume(deviceColon + 1);
    std::string number(text.view().substr(0, 2));
    text.consume(number.size());

    pair[0] = bus;
    pair[1] = number;
}

void parseInitID(TLSIWorkingText& text, std::string (&pair)[2]) {
    const size_t slash = text.find("/");
    if (slash == TLSIWorkingText::npos) return;
    pair[0] = std::string(text.view().substr(0, slash));
    text.consume(slash + 1);
    const size_t end = text.find(endLine);
    if (end != TLSIWorkingText::npos) pair[1] = std::string(text.view().substr(0, end));
}

}  // namespace lsiparse
