#include "inventory/lsi_raw_data.h"

#include <string_view>
#include <utility>

#include "inventory/lsi_vocabulary.h"

using NZORVYN20::TCIMValue;

LSIRawData::LSIRawData() {}

LSIRawData::LSIRawData(std::string program, std::string argument1, std::string argument2,
                       int controllerIndex, std::string output)
    : LSIRawData(program == cfg1064Windows || program == cfg1064Linux ? eLsi1064 : eLsi1030,
                 program, std::move(argument1), std::move(argument2), controllerIndex,
                 std::move(output)) {}

LSIRawData::LSIRawData(eLsiType family, std::string program, std::string argument1,
                       std::string argument2, int controllerIndex, std::string output) {
    // The SAS utilities count controllers from 0 and take the number first; cfg1030 counts from
    // 1 and takes it after its command word.
    const bool sasForm = family == eLsi1064;
    const std::string number = std::to_string(sasForm ? controllerIndex : controllerIndex + 1);
    fCommand = sasForm ? program + " " + number + " " + argument1 + " " + argument2
                       : program + " " + argument1 + " " + number + " " + argument2;

    fOutput = std::make_shared<const std::string>(std::move(output));
}

namespace {

// Where the line that begins at start ends: its LF, or a CR that no LF follows. The CR of a
// CR LF pair stays in its line, as the utility printed it.
size_t lineEnd(const std::string& output, size_t start, bool hasCR) {
    if (!hasCR) return output.find('\n', start);
    for (size_t at = output.find_first_of("\r\n", start); at != std::string::npos;
         at = output.find_first_of("\r\n", at + 1)) {
        if (output[at] == '\n' || at + 1 >= output.size() || output[at + 1] != '\n') return at;
    }
    return std::string::npos;
}

// Calls line for every line of output, without its line end; a CR alone ends a line too. Text
// after the last line end is kept as a final line: it is still what the utility printed.
template <typename TLine>
void forEachLine(const std::string& output, TLine line) {
    const bool hasCR = output.find('\r') != std::string::npos;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = lineEnd(output, start, hasCR);
        if (end == std::string::npos) {
            line(output, start, output.size() - start);
            break;
        }
        line(output, start, end - start);
        start = end + 1;
    }
}

}  // namespace

LSIRawData::~LSIRawData() {}

std::string LSIRawData::GetCommand() { return fCommand; }

std::vector<std::string> LSIRawData::GetOutputLines() const {
    std::vector<std::string> lines;
    if (fOutput)
        forEachLine(*fOutput, [&](const std::string& text, size_t at, size_t length) {
            lines.push_back(text.substr(at, length));
        });
    return lines;
}

TCIMValue LSIRawData::GetRawData() {
    if (!fOutput || fOutput->empty()) return TCIMValue();
    // Room made for the lines beforehand, so that a report of many short lines is not held
    // twice; the lines are packed straight from the output.
    const std::string& output = *fOutput;
    size_t count = 0;
    size_t characters = 0;
    forEachLine(output, [&](const std::string&, size_t, size_t length) {
        ++count;
        characters += length;
    });
    TCIMValue::TTextArrayBuilder lines(count, characters);
    forEachLine(output, [&lines](const std::string& text, size_t at, size_t length) {
        lines.Append(std::string_view(text).substr(at, length));
    });
    return lines.Done();
}
