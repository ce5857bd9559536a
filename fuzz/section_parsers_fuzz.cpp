// libFuzzer target over the report readers: the first input byte picks the family (cfg1030,
// cfggen and the later SAS IR utilities, or hyperlin), the rest is split at NUL bytes into the
// reports the family's readers take. Every reader must end without a crash and without reading
// outside its text, whatever the report holds.
//
// The readers are pure, so the target needs nothing but them; scripts/fuzz builds and runs it
// with the other targets.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "parse/cfg1030_reports.h"
#include "parse/cfggen_reports.h"
#include "parse/hyperlin_reports.h"
#include "parse/ircu_reports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<std::string> parts(6);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && part + 1 < parts.size()) {
            ++part;
        } else {
            parts[part] += static_cast<char>(data[i]);
        }
    }
    const TListField list = {parts[5], static_cast<unsigned int>(data[0] >> 2), 6};

    switch (data[0] % 3) {
        case 0:
            lsiparse::readCfg1030Controller(parts[0], list, 1);
            lsiparse::readCfg1030Status(parts[1]);
            lsiparse::readCfg1030Volumes(parts[2]);
            lsiparse::readCfg1030Devices(parts[3]);
            break;
        case 1: {
            lsiparse::splitDisplayReport(parts[0]);
            lsiparse::readCfggenController(parts[0], list, 0);
            lsiparse::readCfggenStatus(parts[1]);
            lsiparse::readCfggenVolumes(parts[2]);
            lsiparse::readCfggenDevices(parts[3]);
            lsiparse::readCfggenEnclosures(parts[4]);
            // Both SAS layouts, whichever the text is written in, and the later one forced.
            lsiparse::readSasVolumes(parts[2]);
            lsiparse::readSasDevices(parts[3]);
            lsiparse::readIrcuVolumes(parts[2]);
            lsiparse::readIrcuDevices(parts[3]);
            std::string table = parts[5];
            const TListTable read = lsiparse::readListTable(table);
            lsiparse::listRowOfIndex(read.rows, data[0] >> 6);
            break;
        }
        default: {
            lsiparse::readHyperlinController(parts[1], parts[3], 1);
            lsiparse::readHyperlinArrays(parts[0]);
            lsiparse::bootCheckDrives(parts[0], parts[1]);
            std::string slots[lsiparse::kIdentifyBlockSize];
            std::vector<std::string> identify;
            int column = 0;
            lsiparse::decodeIdentifyDump(parts[2], 4, slots, identify, column);
            lsiparse::readHyperlinDrives(parts[0], parts[1], &identify);
            lsiparse::bootReadSucceeded(parts[3]);
            break;
        }
    }
    ResetPluginState();
    return 0;
}
