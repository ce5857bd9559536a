#include "inventory/lsi_raw_data.h"

#include <utility>

#include "inventory/lsi_vocabulary.h"

using NZORVYN20::TCIMValue;

LSIRawData::LSIRawData() {}

LSIRawData::LSIRawData(std::string program, std::string argument1, std::string argument2,
                       int controllerIndex, std::string output) {
    // cfggen counts controllers from 0 and takes the number first; cfg1030 counts from 1 and
    // takes it after its command word.
    const bool sasForm = program == cfg1064Windows || program == cfg1064Linux;
    const std::string number = std::to_string(sasForm ? controllerIndex : controllerIndex + 1);
    fCommand = sasForm ? program + " " + number + " " + argument1 + " " + argument2
                       : program + " " + argument1 + " " + number + " " + argument2;

    // Text after the last line end is kept as a final line: it is still what the utility printed.
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            fOutputLines.push_back(output.substr(start));
            break;
        }
        fOutputLines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
}

LSIRawData::~LSIRawData() {}

std::string LSIRawData::GetCommand() { return fCommand; }

TCIMValue LSIRawData::GetRawData() {
    if (fOutputLines.empty()) return TCIMValue();
    std::vector<TCIMValue> lines;
    lines.reserve(fOutputLines.size());
    for (const std::string& line : fOutputLines) lines.push_back(TCIMValue(line));
    TCIMValue value;
    value.Set(TCIMValue::TCIMType(NZORVYN20::eCIMTypeString),
              static_cast<unsigned int>(lines.size()), lines);
    return value;
}
