// A whole MegaIDE collection through the machine door: the array list, the drive details, the
// identification dump, the BIOS report and the boot-sector reads of drives 0 to 3 come from the
// input; the boot checks, the decoding and the parse pass fill the store, then every MegaIDE
// class is published.
#include "machine_fuzz.h"
#include "plugin/lsi_controller_plugin.h"
#include "publish/published_classes.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"
#include "vyn/core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TLSIControllerPluginCallbacks* plugin = new TLSIControllerPluginCallbacks();
    static const NZORVYN20::TCIMSchema schema = NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    {
        const std::string hyperlin = "./lsicontroller/hyperlin ";
        TFuzzMachine machine(
            data, size,
            {hyperlin + "/L", hyperlin + "/Ia /Wv", hyperlin + "/Ia", hyperlin + "/V",
             hyperlin + "/R /D0", hyperlin + "/R /D1", hyperlin + "/R /D2", hyperlin + "/R /D3"});
        boost::shared_ptr<NZORVYN20::TCIMRepository> repository =
            NZORVYN20::TCIMRepository::Create(schema);
        TLSIControllerPluginCallbacks::TClassList classes;
        for (const TPublishedClass& row : PublishedClasses())
            if (row.group == eGroupMegaIde)
                classes.push_back(repository->GetClass(row.name, NZORVYN20::TCIMContext()));
        try {
            plugin->GetData(repository, classes);
        } catch (const NZORVYN20::TVYNException&) {
        }
    }
    ResetPluginState();
    return 0;
}
