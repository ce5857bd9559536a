// Parsing cost of reports that ask the readers for markers they lack, as they grow tenfold: a
// cfggen physical section of nothing but "Target on ID #0" lines, a cfg1030 one of "Target on
// SCSI ID" lines, a MegaIDE array list of "PHYSICAL_DRIVE" lines or of arrays whose drive count
// is corrupt, and a cfggen device section of
// well-formed devices beside them. Every search remembers where its marker is (or that it is not
// there), so ten times the lines should cost about ten times the time, never a hundred.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <utility>

#include "parse/cfg1030_reports.h"
#include "parse/cfggen_reports.h"
#include "parse/hyperlin_reports.h"

namespace {

// Reads the report with read on every iteration; what it read is released outside the timing,
// which measures the reading alone.
template <typename TRead>
void Time(benchmark::State& state, TRead read) {
    for (auto _ : state) {
        auto result = read();
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        { auto released = std::move(result); }
        state.ResumeTiming();
    }
}

std::string Repeated(const std::string& head, const std::string& line, int count) {
    std::string text = head;
    for (int i = 0; i < count; ++i) text += line;
    return text;
}

void BM_CfggenTargetLinesOnly(benchmark::State& state) {
    const std::string section =
        Repeated("Physical device information\n", "Target on ID #0\n", state.range(0));
    Time(state, [&] { return lsiparse::readCfggenDevices(section); });
}
BENCHMARK(BM_CfggenTargetLinesOnly)->Arg(12000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_Cfg1030TargetLinesOnly(benchmark::State& state) {
    const std::string section =
        Repeated("Physical device information\n", "Target on SCSI ID 0\n", state.range(0));
    Time(state, [&] { return lsiparse::readCfg1030Devices(section); });
}
BENCHMARK(BM_Cfg1030TargetLinesOnly)->Arg(12000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_MegaIdeDriveLinesOnly(benchmark::State& state) {
    const std::string arrays =
        Repeated("PCI Bus: 0 Device:0F\n", "PHYSICAL_DRIVE : 1\n", state.range(0));
    const std::string drives = "PCI Bus: 0 Device:0F\nPHYSICAL_DRIVE : 0\n";
    Time(state, [&] {
        return std::make_pair(lsiparse::bootCheckDrives(arrays, drives),
                              lsiparse::readHyperlinDrives(arrays, drives, nullptr));
    });
}
BENCHMARK(BM_MegaIdeDriveLinesOnly)->Arg(12000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_MegaIdeArraysWithoutDrives(benchmark::State& state) {
    const std::string arrays =
        Repeated("PCI Bus: 0 Device:0F\nTOTAL_LOGICAL_ARRAYS : 4000000000\n",
                 "LOGICAL_ARRAY : 0\nTOTAL_PHYSICAL_DRIVES : 4000000000\n", state.range(0)) +
        "DRIVE_ID : 0\n";
    Time(state, [&] { return lsiparse::readHyperlinArrays(arrays); });
}
BENCHMARK(BM_MegaIdeArraysWithoutDrives)->Arg(12000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_CfggenWellFormedDevices(benchmark::State& state) {
    std::string section = "Physical device information\nInitiator at ID #63\n";
    for (int d = 0; d < state.range(0); ++d) {
        const std::string n = std::to_string(d);
        section += "Target on ID #" + n +
                   "\n  Device is a Hard disk\n  Enclosure # : 1\n  Slot # : " + n +
                   "\n  Connector ID : 0\n  Target ID : " + n +
                   "\n  State : Online (ONL)\n  Size (in MB)/(in sectors) : 140014/286749488\n"
                   "  Manufacturer : IBM-ESXS\n  Model Number : ST3146855SS\n"
                   "  Firmware Revision : BA26\n  ZOR FRU/CRU : 26K5711\n"
                   "  ZOR Part Number : 26K5710\n  Serial No : 3LN0" +
                   n + "\n  Drive Type : SAS\n  Protocol : SAS\n";
    }
    Time(state, [&] { return lsiparse::readCfggenDevices(section); });
}
BENCHMARK(BM_CfggenWellFormedDevices)->Arg(12000)->Arg(120000)->Unit(benchmark::kMillisecond);

}  // namespace

// The readers allocate one small map per device: memory freed by one iteration is kept for the
// next rather than handed back to the kernel and faulted in again, so that the larger reports pay
// for parsing, not for page faults the smaller ones never see.
int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
