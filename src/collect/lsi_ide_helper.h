// The MegaIDE utility runner: starts hyperlin through a pipe of its own and reads what it prints.
// It also keeps the decoded identification data of a collection run; the decoding itself is in
// parse/hyperlin_reports.h.
#pragma once

#include <boost/function.hpp>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "parse/hyperlin_reports.h"

class LSIIDEHelper {
  public:
    // The runner pauses before every read (2 s in mode 2, else 1 s, less where the run's bound
    // leaves less); the pause and the run bound are seams for tests. The pauses count against
    // the bound: a pause that does not sleep still spends its time.
    typedef boost::function<void(std::chrono::milliseconds pause)> TPause;

    LSIIDEHelper();
    ~LSIIDEHelper();

    // Runs hyperlin in mode 0 ("/L"), 1 ("/Ia" "/Wv"), 2 ("/Ia"), 3 ("/V") or 4 ("/R" extra) and
    // returns its standard output and standard error in the order received.
    std::string SpawnProcess(int mode, std::string extra);
    // The reading loop of SpawnProcess; the mode chooses the pause.
    std::string readLinuxPipe(int mode);

    // Decodes up to blocks identification blocks of the dump and appends them to hexData.
    void parseHex(std::string dump, int blocks) {
        lsiparse::decodeIdentifyDump(std::move(dump), blocks, hexBytes, hexData, linePos);
    }
    // Bytes first to last of a decoded block, blanks left out; "" beyond the decoded blocks.
    std::string getValuefromHex(int first, int last, int block) {
        return lsiparse::identifyValue(hexData, first, last, block);
    }
    static int axtoi(const char* text) { return lsiparse::hexDigitsValue(text); }

    void findEndChar(std::string& dump) { lsiparse::skipToBlockLine(dump); }
    void checkLine(std::string& dump) { lsiparse::dropShortLine(dump); }
    void chopStart(std::string& dump) { lsiparse::dropFirstLine(dump); }

    // Process-wide seams, used by every runner: the pause before a read (default: sleep) and
    // the bound of one run in seconds (default 300).
    static void SetPause(TPause pause);
    static void SetRunBoundSeconds(unsigned int seconds);
    static void ResetSeams();

    std::string hexBytes[lsiparse::kIdentifyBlockSize];
    std::vector<std::string> hexData;
    int linePos = 0;
};
