// Readers of the later SAS IR utilities' report layout (sas2ircu, sas3ircu), beside cfggen's.
// The utilities take cfggen's commands and print its sections, but name their volume members by
// enclosure and slot and their devices by a "Device is a" block without a target line. A report
// is read in the layout it is written in, whatever utility printed it.
#pragma once

#include <string>
#include <vector>

#include "parse/report_items.h"

namespace lsiparse {

// A volume section whose members are not listed by target ID.
bool isIrcuVolumeLayout(const std::string& section);
// A device section without any "Target on ID #" line.
bool isIrcuDeviceLayout(const std::string& section);

// The volumes of the later layout: read as cfggen's, with the members taken from the
// "PHY[k] Enclosure#/Slot# : E:S" lines that follow the volume, as "E:S E:S"; at most limit.
std::vector<TLogicalItem> readIrcuVolumes(const std::string& section,
                                          unsigned int limit = kAllItems);
// The devices of the later layout: one block per "Device is a" line, each read on its own lines
// only; a line a block lacks takes the default of a missing value; at most limit.
TDeviceSection readIrcuDevices(const std::string& section, unsigned int limit = kAllItems);

// A SAS STATUS report, cfggen's or the later utilities', read block by block: one block per
// "IR Volume N", each read on its own lines. The controller takes the values of the first block
// whose operation runs, with the block's N as the logical drive in progress (the volume's
// VolumeNumber, which an ID past 255 cannot name); of the first block when none runs. A report
// without blocks is read as a whole.
TControllerValues readSasStatus(const std::string& report);

// What one block of a SAS STATUS report shows running on its volume.
struct TVolumeOperation {
    std::string volumeNumber;  // N of "IR Volume N"
    std::string operation;
    std::string size;       // "Volume size (in sectors)", "" when not printed
    std::string remaining;  // "Number of remaining sectors", "0" when not printed
    std::string percent;    // "Percentage complete" as printed ("4.19%"), "" when not printed
};
// The blocks whose operation runs ("None" is none), in report order.
std::vector<TVolumeOperation> readVolumeOperations(const std::string& report);
// Gives each volume the operation that the STATUS block of its volume number shows running.
void addVolumeOperations(const std::string& statusReport, std::vector<TLogicalItem>& volumes);

// A SAS DISPLAY section in whichever of the two layouts it is written.
std::vector<TLogicalItem> readSasVolumes(const std::string& section,
                                         unsigned int limit = kAllItems);
TDeviceSection readSasDevices(const std::string& section, unsigned int limit = kAllItems);

}  // namespace lsiparse
