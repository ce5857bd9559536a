// Readers of the reports hyperlin prints for a MegaIDE controller: the array list (/L), the drive
// details (/Ia /Wv), the identification dump (/Ia, hexadecimal), and a boot-sector read (/R).
#pragma once

#include <string>
#include <vector>

#include "parse/report_items.h"

namespace lsiparse {

// The size of one decoded identification block.
const int kIdentifyBlockSize = 512;

// The controller's values from its drive report and its BIOS report (/V); number counts from 1.
TControllerValues readHyperlinController(const std::string& driveReport,
                                         const std::string& biosReport, unsigned int number);
// The arrays of the array list, at most limit.
std::vector<TLogicalItem> readHyperlinArrays(const std::string& arrayReport,
                                             unsigned int limit = kAllItems);
// The drive numbers whose boot sector is checked, in order, each once: up to one per
// "PHYSICAL_DRIVE" of the array list (its two "TOTAL_PHYSICAL_DRIVES" lines included), read from
// the drive report; at most limit.
std::vector<unsigned int> bootCheckDrives(const std::string& arrayReport,
                                          const std::string& driveReport,
                                          unsigned int limit = kAllItems);
// The number of drives the array list describes.
unsigned int hyperlinDriveCount(const std::string& arrayReport);
// The drives of the array list and the drive report. identify holds the decoded identification
// blocks; without it the firmware revisions stay empty. At most limit drives.
std::vector<TPhysicalItem> readHyperlinDrives(const std::string& arrayReport,
                                              const std::string& driveReport,
                                              const std::vector<std::string>* identify,
                                              unsigned int limit = kAllItems);
// Whether a boot-sector read reports success.
bool bootReadSucceeded(const std::string& report);

// Decoding of the identification dump. A block is 32 data lines of 64 characters, each holding
// 16 two-digit byte fields 3 columns apart; shorter lines may stand anywhere and are skipped.
// The bytes of each pair are swapped, which puts the text fields (two characters per word, low
// byte first) in order.
//
// Decodes up to blocks blocks into slots, one one-character string per byte, and appends the
// slots of each block to decoded. A dump that ends inside a block leaves the slots it did not
// reach as they were. column follows the field being read.
void decodeIdentifyDump(std::string dump, int blocks, std::string (&slots)[kIdentifyBlockSize],
                        std::vector<std::string>& decoded, int& column);
// Bytes first to last of a decoded block, blanks left out; "" beyond the decoded blocks.
std::string identifyValue(const std::vector<std::string>& decoded, int first, int last, int block);
// Up to four hexadecimal digits ("*" to "?" read as their low four bits); 0 for null.
int hexDigitsValue(const char* text);
// The steps of the decoder on a dump: drop the lines before the first block line; drop a line
// too short to be a data line; drop the first line.
void skipToBlockLine(std::string& dump);
void dropShortLine(std::string& dump);
void dropFirstLine(std::string& dump);

}  // namespace lsiparse
