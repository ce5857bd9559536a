// What the fuzz targets share: cutting one input into the reports of a machine, and putting the
// plug-in's process-wide state (the store, the recorded log) back as it was after each input, so
// that leak detection stays on and every input starts alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "vyn/core_logger.h"

// The input cut at NUL bytes into at most count parts; missing parts are empty.
inline std::vector<std::string> FuzzParts(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::string> parts(count);
    size_t part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part + 1 < count)
            ++part;
        else
            parts[part] += static_cast<char>(data[i]);
    }
    return parts;
}

inline void ResetPluginState() {
    TLSIInformation::ClearInstance();
    NZORVYN20::TRecordingLogger::Instance().Clear();
}
