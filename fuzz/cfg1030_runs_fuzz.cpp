// The cfg1030 runs through the machine door: cfggen prints nothing, so the run hands over to
// cfg1030, whose controller, logical, physical and status reports of controllers 1 to 3 come
// from the input; then raw capture and the parse pass fill the store.
#include "machine_fuzz.h"
#include "plugin/lsi_controller_plugin.h"
#include "vyn/core.h"

namespace {

std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 3; ++n) {
        const std::string number = std::to_string(n);
        for (const char* section : {"AD", "LD", "PD"})
            lines.push_back("./lsicontroller/cfg1030 GETCONFIG " + number + " " + section);
        lines.push_back("./lsicontroller/cfg1030 GETSTATUS " + number);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TLSIControllerPluginCallbacks* plugin = new TLSIControllerPluginCallbacks();
    {
        TFuzzMachine machine(data, size, Lines());
        try {
            plugin->runParser(eLsi1030);
        } catch (const NZORVYN20::TVYNException&) {
        }
    }
    ResetPluginState();
    return 0;
}
