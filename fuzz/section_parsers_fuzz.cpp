// libFuzzer target over the SCSI and SAS section parsers: the first input byte picks the family,
// the rest is split at NUL bytes into the controller, status, logical, physical and enclosure
// sections and the LIST row of controller 0. Every parser must end without a crash and without
// reading outside its text, whatever the report holds.
//
// Build by hand (the plug-in objects of a normal build are linked in):
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc -Ihost/include \
//     fuzz/section_parsers_fuzz.cpp src/parse/*.cpp \
//     $(ls BUILD/src/CMakeFiles/lsicontroller_objects.dir/{collect,inventory,publish}/*.o) \
//     -LBUILD/lib -lvyncore -Wl,-rpath,BUILD/lib -o section_parsers_fuzz
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collect/lsi_output_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const eLsiType type = (data[0] & 1) ? eLsi1064 : eLsi1030;
    std::vector<std::string> parts(6);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && part + 1 < parts.size()) {
            ++part;
        } else {
            parts[part] += static_cast<char>(data[i]);
        }
    }

    unsigned int count = 0;
    bool found = false;
    TLSIOutputParser owner(type, count, found, TLSIOutputParser::TPrepareOnly());
    owner.controllerSections = {parts[0]};
    owner.statusReports = {parts[1]};
    owner.logicalSections = {parts[2]};
    owner.physicalSections = {parts[3]};
    owner.enclosureSections = {parts[4]};
    owner.listRows = {parts[5]};
    owner.listDevIdColumn = data[0] >> 1;
    owner.listDevIdWidth = 6;

    TLSIOutputParser::TLSIControllerParser parser(owner);
    TLSIController controller;
    parser.TLSIGetControllerDevice(0, controller);
    parser.TLSIGetControllerStatus(0, controller);
    parser.TLSIGetLogicalDevice(0, controller);
    parser.TLSIGetPhysicalDevice(0, controller);
    parser.TLSIGetEnclosureInformation(0, controller);
    return 0;
}
