// Loading a plug-in library: checks the file, opens it with dlopen and picks up the plug-in that
// registered itself during the library's static initialisation.
#include "vyn/plugin_loader.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <fstream>

#include "vyn/core.h"

namespace NZORVYN20 {

namespace {

boost::shared_ptr<TPluginManagerNamespace> PluginManager() {
    boost::shared_ptr<TPluginManagerNamespace> manager =
        boost::dynamic_pointer_cast<TPluginManagerNamespace>(TRootObject::GetPluginManager());
    if (!manager) {
        manager = boost::make_shared<TPluginManagerNamespace>();
        TRootObject::SetPluginManager(manager);
    }
    return manager;
}

bool HasElfHeader(const std::string& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    char magic[4] = {0, 0, 0, 0};
    file.read(magic, sizeof magic);
    return file.gcount() == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' &&
           magic[3] == 'F';
}

}  // namespace

IPluginCallbacks* TPluginLoader::Load(const std::string& path, std::string& error) {
    error.clear();
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = "The plug-in " + path + " cannot be found: " + strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "The plug-in " + path + " is not a regular file";
        return nullptr;
    }
    if (!HasElfHeader(path)) {
        error = "The plug-in " + path + " is not a shared object (it has no ELF header)";
        return nullptr;
    }

    boost::shared_ptr<TPluginManagerNamespace> manager = PluginManager();
    const size_t registeredBefore = manager->GetPlugins().size();

    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = "The plug-in " + path +
                " cannot be loaded as a shared object: " + (reason ? reason : "unknown reason");
        return nullptr;
    }
    if (manager->GetPlugins().size() == registeredBefore) {
        error = "The plug-in " + path + " registered no plug-in while loading" +
                " (or was loaded already)";
        dlclose(library);
        return nullptr;
    }
    if (manager->GetPlugins().size() > registeredBefore + 1)
        TRootObject::GetCoreLogger()->Log(
            2, "The plug-in " + path + " registered more than one plug-in; the first is used");
    // The library stays loaded: the plug-in's code and its process-wide state live in it.
    return manager->GetPlugins()[registeredBefore];
}

}  // namespace NZORVYN20
