// Parsing cost of DISPLAY sections as they grow: the physical-device section with 1,000 and
// 10,000 devices and the volume section with as many volumes, in cfggen's layout and in the
// later SAS IR utilities' one (device blocks without a target line, members by enclosure and
// slot). Reading consumes the text from the front through a cursor, and a later-layout device
// block is read on its own, so ten times the devices should cost about ten times the time.
#include <benchmark/benchmark.h>

#include <string>

#include "parse/cfggen_reports.h"
#include "parse/ircu_reports.h"

namespace {

// Builds synthetic report sections in memory and times the lsiparse readers on them, one benchmark
// for each pairing of a layout with devices or volumes. A generator writes a heading followed by
// as many blocks as the benchmark's argument asks for, varying only a few numbers between blocks
// so that the text grows almost in step with the count. The section is made once before the timed
// loop, and each iteration parses the same unchanged string again.
std::string PhysicalSection(int devices) {
    std::string text = "Physical device information\n";
    text += "-----------------------------------------------------------------------\n";
    text += "Initiator at ID #63\n\n";
    for (int d = 0; d < devices; ++d) {
        const std::string n = std::to_string(d);
        // The index appears four times in a block: d = 12 gives target 12, slot 12, target ID 12
        // and serial 3LN012. A longer index therefore adds four bytes per digit, so ten times the
        // devices is slightly more than ten times the text.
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

// Volumes in cfggen's layout, where members are listed by target ID on a single line.
std::string LogicalSection(int volumes) {
    std::string text = "IR Volume information\n";
    for (int v = 0; v < volumes; ++v) {
        const std::string n = std::to_string(v);
        // The title counts from 1 while the volume ID below counts from 0, so v = 0 gives "IR
        // volume 1" with ID 0.
        text += "IR volume " + std::to_string(v + 1) + "\n";
        text += "  Volume ID                               : " + n + "\n";
        text += "  Status of volume                        : Okay (OKY)\n";
        text += "  RAID level                              : 1\n";
        text += "  Size (in MB)                            : 139236\n";
        // Both members carry the volume's own index, which keeps the line at two entries whatever
        // the number of volumes.
        text += "  Physical hard disks (Target ID)         : " + n + " " + n + "\n";
    }
    return text;
}

// The later layout: the protocol before the drive type, no connector, target or FRU lines.
std::string IrcuPhysicalSection(int devices) {
    std::string text = "Physical device information\n";
    text += "-----------------------------------------------------------------------\n";
    text += "Initiator at ID #0\n\n";
    for (int d = 0; d < devices; ++d) {
        const std::string n = std::to_string(d);
        // With no target line, this unindented line is the first of each device block.
        text += "Device is a Hard disk\n";
        text += "  Enclosure #                             : 2\n";
        text += "  Slot #                                  : " + n + "\n";
        text += "  SAS Address                             : 5000c50-0-1234-abcd\n";
        text += "  State                                   : Optimal (OPT)\n";
        text += "  Size (in MB)/(in sectors)               : 858483/1758174767\n";
        // The trailing blanks here and in the model number are part of the input, so the reader
        // meets padded values.
        text += "  Manufacturer                            : SEAGATE \n";
        text += "  Model Number                            : ST900MM0006     \n";
        text += "  Firmware Revision                       : N003\n";
        text += "  Serial No                               : S0K1" + n + "\n";
        text += "  GUID                                    : 5000c50012345678\n";
        text += "  Protocol                                : SAS\n";
        // The second line break leaves an empty line between one device block and the next.
        text += "  Drive Type                              : SAS_HDD\n\n";
    }
    return text;
}

// Volumes in the later layout, where the member heading has no value of its own and each member
// follows on a PHY line as enclosure:slot.
std::string IrcuLogicalSection(int volumes) {
    std::string text = "IR Volume information\n";
    for (int v = 0; v < volumes; ++v) {
        const std::string n = std::to_string(v);
        text += "IR volume " + std::to_string(v + 1) + "\n";
        // IDs start at 256 here: v = 12 gives "IR volume 13" with ID 268 and the members 2:12 and
        // 3:12.
        text += "  Volume ID                               : " + std::to_string(v + 256) + "\n";
        text += "  Status of volume                        : Okay (OKY)\n";
        text += "  Volume wwid                             : 0a1b2c3d4e5f6071\n";
        text += "  RAID level                              : RAID1\n";
        text += "  Size (in MB)                            : 857353\n";
        text += "  Physical hard disks                     :\n";
        text += "  PHY[0] Enclosure#/Slot#                 : 2:" + n + "\n";
        text += "  PHY[1] Enclosure#/Slot#                 : 3:" + n + "\n";
    }
    return text;
}

void BM_PhysicalSection(benchmark::State& state) {
    const std::string section = PhysicalSection(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The result is local to the loop body, so the measured time covers releasing the parsed
        // devices as well as reading them.
        const TDeviceSection devices = lsiparse::readCfggenDevices(section);
        // Using the size gives the parse a visible result, so the compiler cannot drop the work as
        // unused.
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

void BM_IrcuPhysicalSection(benchmark::State& state) {
    const std::string section = IrcuPhysicalSection(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const TDeviceSection devices = lsiparse::readSasDevices(section);
        benchmark::DoNotOptimize(devices.devices.size());
    }
}
// Five sizes from 100 to 30000 rather than two, so a cost that starts to rise faster than the
// device count can be placed between neighbouring sizes.
BENCHMARK(BM_IrcuPhysicalSection)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

void BM_IrcuLogicalSection(benchmark::State& state) {
    const std::string section = IrcuLogicalSection(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The section holds two PHY lines per volume, so 10000 volumes also mean 20000 member
        // lines to read.
        const std::vector<TLogicalItem> volumes = lsiparse::readSasVolumes(section);
        benchmark::DoNotOptimize(volumes.size());
    }
}
BENCHMARK(BM_IrcuLogicalSection)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs the benchmarks that the BENCHMARK lines above registered during static
// initialization.
BENCHMARK_MAIN();
