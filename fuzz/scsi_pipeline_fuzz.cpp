// The whole SCSI and SAS pipeline, from the utilities' command lines to the printed report: the
// system files, the cfggen DISPLAY, LIST and STATUS reports of controllers 0 to 2, the cfg1030
// reports of controller 1 and the reports of the later SAS IR utilities come from the input; the
// session makes the full inventory of the SCSI and SAS classes, and both printers must produce
// their format: the JSON must parse, and the MOF must consist of whole instance blocks.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>

#include "inventory_session.h"
#include "json_printer.h"
#include "machine_fuzz.h"
#include "mof_printer.h"
#include "plugin/lsi_controller_plugin.h"
#include "support/plugin_classes.h"
#include "vyn/cim_schema.h"

namespace {

std::vector<std::string> Lines() {
    const std::string cfggen = "./lsicontroller/cfggen ";
    const std::string cfg1030 = "./lsicontroller/cfg1030 ";
    const std::string sas2ircu = "./lsicontroller/sas2ircu ";
    const std::string sas3ircu = "./lsicontroller/sas3ircu ";
    return {"cat /proc/scsi/scsi",
            "lspci -b",
            cfggen + "0 DISPLAY zorfru",
            cfggen + "LIST",
            cfggen + "0 STATUS",
            cfggen + "1 DISPLAY zorfru",
            cfggen + "1 STATUS",
            cfggen + "2 DISPLAY zorfru",
            cfg1030 + "GETCONFIG 1 AD",
            cfg1030 + "GETCONFIG 1 LD",
            cfg1030 + "GETCONFIG 1 PD",
            cfg1030 + "GETSTATUS 1",
            "lsmod",
            sas3ircu + "0 DISPLAY",
            sas3ircu + "LIST",
            sas3ircu + "0 STATUS",
            sas3ircu + "1 DISPLAY",
            sas3ircu + "1 STATUS",
            sas3ircu + "2 DISPLAY",
            sas2ircu + "0 DISPLAY",
            sas2ircu + "LIST",
            sas2ircu + "0 STATUS",
            sas2ircu + "1 DISPLAY"};
}

// Every "instance of" opens a block that closes with "};" before the next one opens.
bool WholeInstanceBlocks(const std::string& mof) {
    size_t at = 0;
    for (;;) {
        const size_t open = mof.find("\ninstance of ", at);
        if (open == std::string::npos) return true;
        const size_t close = mof.find("\n};\n", open);
        if (close == std::string::npos) return false;
        const size_t next = mof.find("\ninstance of ", open + 1);
        if (next != std::string::npos && next < close) return false;
        at = close;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const NZORVYN20::TCIMSchema schema = NZORVYN20::TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    {
        TFuzzMachine machine(data, size, Lines());
        boost::shared_ptr<NZORVYN20::TCIMRepository> repository =
            NZORVYN20::TCIMRepository::Create(schema);
        std::ostringstream json, mof;
        TJSONWriter jsonWriter(json);
        TMOFWriter mofWriter(mof);
        TBothReportWriters writers(jsonWriter, mofWriter);
        TSessionOutcome outcome;
        std::vector<std::vector<std::string>> requests;
        for (const std::string& name : ScsiSasInventoryClasses()) requests.push_back({name});
        RunInventorySession(new TLSIControllerPluginCallbacks(), repository, requests, writers,
                            outcome);
        if (nlohmann::json::parse(json.str(), nullptr, false).is_discarded()) std::abort();
        if (!WholeInstanceBlocks(mof.str())) std::abort();
    }
    ResetPluginState();
    return 0;
}
