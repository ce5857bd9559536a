// Messages of the plug-in go to the host's core logger, with a level: 1 for a missing management
// driver, 4 for traces, 3 for everything else.
#pragma once

#include <string>

#include "vyn/core.h"

inline void logToHost(int level, const std::string& message) {
    if (NZORVYN20::ICoreLogger* logger = NZORVYN20::TRootObject::GetCoreLogger())
        logger->Log(level, message);
}
