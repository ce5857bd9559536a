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
    // The checks made before the library is opened: "" for a regular file that looks like a
    // whole shared object, else what is wrong with it, as in "cannot be found: ...".
    static std::string CheckFile(const std::string& path);
};

}  // namespace NZORVYN20
