// A recorded machine answering the command lines of a fuzz target from the input's parts, in
// order; every other line prints nothing. Runs are bounded, so that no input can loop a scan.
#pragma once

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/recorded_machine.h"

class TFuzzMachine : public TRecordedMachine {
  public:
    TFuzzMachine(const uint8_t* data, size_t size, const std::vector<std::string>& lines) {
        const std::vector<std::string> parts = FuzzParts(data, size, lines.size());
        for (size_t i = 0; i < lines.size(); ++i) Answer(lines[i], parts[i]);
        StopAfter(4000);
    }
};
