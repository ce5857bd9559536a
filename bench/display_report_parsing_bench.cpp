// Parsing cost of cfggen DISPLAY sections as they grow: the physical-device section with 1,000
// and 10,000 devices and the volume section with as many volumes. Reading consumes the text from
// the front through a cursor, so ten times the devices should cost about ten times the time.
#include <benchmark/benchmark.h>

#include <string>

#include "parse/cfggen_reports.h"

namespace {

std::string PhysicalSection(int devices) {
    std::string text = "Physical device information\n";
    text += "-----------------------------------------------------------------------\n";
    text += "Initiator at ID #63\n\n";
    for (int d = 0; d < devices; ++d) {
        const std::string n = std::to_string(d);
        text += "Target on ID #" + n + "\n";
        text += "  Device is a Hard disk\n";
        text += "  Enclosure #                             : 1\n";
        text += "  Slot #                                  : " + n + "\n";
        text += "  Connector ID                            : 0\n";
        text += "  Target ID                               : " + n + "\n";
        text += "  State                                   : Online (ONL)\n";
        text += "  Size (in MB)/(in sectors)               : 140014/286749488\n";
        text += "  Manufacturer                            : IBM-ESXS\n";
        text += "  Model Number                            : ST3146855SS\n";
        text += "  Firmware Revision                       : BA26\n";
        text += "  ZOR FRU/CRU                             : 26K5711\n";
        text += "  ZOR Part Number                         : 26K5710\n";
        text += "  Serial No                               : 3LN0" + n + "\n";
        text += "  Drive Type                              : SAS\n";
        text += "  Protocol                                : SAS\n";
    }
    return text;
}

std::string LogicalSection(int volumes) {
    std::string text = "IR Volume information\n";
    for (int v = 0; v < volumes; ++v) {
        const std::string n = std::to_string(v);
        text += "IR volume " + std::to_string(v + 1) + "\n";
        text += "  Volume ID                               : " + n + "\n";
        text += "  Status of volume                        : Okay (OKY)\n";
        text += "  RAID level                              : 1\n";
        text += "  Size (in MB)                            : 139236\n";
        text += "  Physical hard disks (Target ID)         : " + n + " " + n + "\n";
    }
    return text;
}

void BM_PhysicalSection(benchmark::State& state) {
    const std::string section = PhysicalSection(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const TDeviceSection devices = lsiparse::readCfggenDevices(section);
        benchmark::DoNotOptimize(devices.devices.size());
    }
}
BENCHMARK(BM_PhysicalSection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LogicalSection(benchmark::State& state) {
    const std::string section = LogicalSection(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::vector<TLogicalItem> volumes = lsiparse::readCfggenVolumes(section);
        benchmark::DoNotOptimize(volumes.size());
    }
}
BENCHMARK(BM_LogicalSection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
