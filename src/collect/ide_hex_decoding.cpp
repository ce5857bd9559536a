// Decoding of hyperlin's hexadecimal dump of the drives' identification data. A block is 32 data
// lines of 64 characters, each holding 16 two-digit byte fields 3 columns apart; shorter lines
// may stand anywhere and are skipped. The bytes of each pair are swapped, which puts the text
// fields of the identification data (two characters per word, listed low byte first) in order.
#include <string_view>

#include "collect/lsi_ide_helper.h"
#include "parse/working_text.h"
#include "plugin/host_log.h"
#include "vyn/core.h"

using namespace NZORVYN20;

namespace {

const size_t kBlockLineLength = 64;   // the first line of a block, before its "\n"
const size_t kLastShortLineEnd = 47;  // a line ending at or before this column is no data line
const int kLastFieldColumn = 47;
const int kLinesPerBlock = 32;
const int kBlockSize = 512;

// Set when the current dump line is too short to be a data line.
bool garbageLine = false;

// Removes the first line, through its "\n"; the whole rest when there is none.
void DropLine(TLSIWorkingText& dump) {
    const size_t end = dump.find("\n");
    if (end == TLSIWorkingText::npos) {
        dump.clear();
    } else {
        dump.consume(end + 1);
    }
}

// Where the first line ends: its "\n", or the end of the text for a last line without one.
size_t LineEnd(const TLSIWorkingText& dump) {
    const size_t end = dump.find("\n");
    return end == TLSIWorkingText::npos ? dump.size() : end;
}

void FindEndChar(TLSIWorkingText& dump) {
    while (!dump.empty()) {
        const size_t end = dump.find("\n");
        if (end == TLSIWorkingText::npos) {
            dump.clear();
            return;
        }
        if (end == kBlockLineLength) return;
        dump.consume(end + 1);
    }
}

void CheckLine(TLSIWorkingText& dump) {
    if (LineEnd(dump) <= kLastShortLineEnd) {
        garbageLine = true;
        DropLine(dump);
    }
}

template <typename TStep>
void OnText(std::string& dump, TStep step) {
    TLSIWorkingText text(std::move(dump));
    step(text);
    dump = text.str();
}

}  // namespace

void LSIIDEHelper::findEndChar(std::string& dump) { OnText(dump, FindEndChar); }

void LSIIDEHelper::checkLine(std::string& dump) { OnText(dump, CheckLine); }

void LSIIDEHelper::chopStart(std::string& dump) { OnText(dump, DropLine); }

int LSIIDEHelper::axtoi(const char* text) {
    if (text == nullptr) return 0;
    int value = 0;
    for (int i = 0; i < 4 && text[i] != '\0'; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '*' && c <= '?') {
            digit = c & 0x0F;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + digit;
    }
    return value;
}

void LSIIDEHelper::parseHex(std::string dump, int blocks) {
    logToHost(3, "Entering Parse Hex");
    garbageLine = false;
    // A cursor over the dump keeps decoding linear in its length.
    TLSIWorkingText text(std::move(dump));
    for (int block = 0; block < blocks; ++block) {
        int k = 0;
        FindEndChar(text);
        if (text.empty()) continue;

        // A dump that ends before the block's 32 lines leaves the remaining slots as they were.
        int dataLines = 0;
        while (dataLines < kLinesPerBlock && !text.empty()) {
            linePos = 0;
            CheckLine(text);
            if (garbageLine) {
                garbageLine = false;
                continue;
            }
            // A data line reaches at least one column past the last field, so every field lies
            // inside it.
            const std::string_view line = text.view();
            while (linePos <= kLastFieldColumn) {
                const std::string_view field = line.substr(linePos, 2);
                // Room for the four characters axtoi may look at, so it never reads past.
                char digits[5] = {};
                field.copy(digits, field.size());
                const int slot = (k % 2 == 0) ? k + 1 : k - 1;
                hexBytes[slot] = std::string(1, static_cast<char>(axtoi(digits)));
                linePos += 3;
                ++k;
            }
            DropLine(text);
            ++dataLines;
        }
        hexData.insert(hexData.end(), hexBytes, hexBytes + kBlockSize);
    }
    logToHost(3, "Leaving Parse Hex");
}

std::string LSIIDEHelper::getValuefromHex(int first, int last, int block) {
    const long long start = static_cast<long long>(block) * kBlockSize + first;
    const long long end = static_cast<long long>(block) * kBlockSize + last;
    const long long size = static_cast<long long>(hexData.size());
    std::string value;
    if (start < 0 || start >= size) return value;
    for (long long at = start; at <= end && at < size; ++at) {
        const std::string& entry = hexData[static_cast<size_t>(at)];
        if (entry == " ") continue;
        value += entry;
    }
    return value;
}
