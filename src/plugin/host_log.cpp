// The plug-in's messages go to the host's core logger, with their level.
#include "inventory/plugin_log.h"
#include "vyn/core.h"

namespace {

class THostLog : public ILSILog {
  public:
    void Write(int level, const std::string& message) override {
        if (NZORVYN20::ICoreLogger* logger = NZORVYN20::TRootObject::GetCoreLogger())
            logger->Log(level, message);
    }
};

THostLog hostLog;
// Installed during the library's static initialisation, before the plug-in object exists.
const bool installed = (SetLSILog(&hostLog), true);

}  // namespace
