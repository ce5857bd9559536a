/*
 * Passes each message to the log last set, which it does not own.
 */
#include "inventory/plugin_log.h"

namespace {

ILSILog* currentLog = nullptr;

}  // namespace

void lsiLog(int level, const std::string& message) {
    if (currentLog != nullptr) currentLog->Write(level, message);
}

void SetLSILog(ILSILog* log) { currentLog = log; }
