// The console dump of the inventory store, for a developer; not called by the request flow.
#pragma once

namespace lsidiag {

// Prints what the parsers stored, controller by controller, to standard output.
void printForDebug();

}  // namespace lsidiag
