// Loading of a plug-in library: dlopen, then the plug-in that registered itself while loading.
#pragma once

#include <string>

#include "vyn/plugin.h"

namespace NZORVYN20 {

class TPluginLoader {
  public:
    // Loads the library and returns the plug-in it registered. On failure returns null and puts
    // a clear message into error: the file is missing, is not a shared object, or registered no
    // plug-in.
    static IPluginCallbacks* Load(const std::string& path, std::string& error);
};

}  // namespace NZORVYN20
