// The LIST table (cfggen's " Ioc#" one or the later utilities' " Index" one): the rows below its
// heading, the "Dev ID" column, and the field every
// controller reads from its row.
#include "fuzz_support.h"
#include "parse/cfggen_reports.h"
#include "parse/text_scanning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string list(reinterpret_cast<const char*>(data), size);
    const TListTable table = lsiparse::readListTable(list);
    for (const std::string& row : table.rows)
        lsiparse::parseListOpt(row, table.devIdColumn, table.devIdWidth);
    // The row every controller of the table takes by its index.
    for (unsigned int index = 0; index < 4; ++index) lsiparse::listRowOfIndex(table.rows, index);
    ResetPluginState();
    return 0;
}
