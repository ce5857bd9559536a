// Peak memory of a collection and its publication when a utility prints much: the sas1064
// machine (recorded) whose cfggen DISPLAY report of controller 0 carries N MB of extra lines in
// its physical-device section, lines of 1 byte (empty: one raw-output element per byte), 2, 9
// (just too long to be held in a value itself) or 40 bytes. Each case runs in a child process of
// its own and reports the growth of its peak resident size over the size before the run, next to
// the output the utilities printed: after the collection into the store, and after the
// publication of every SCSI and SAS class into the host's repository. The goal is at most 50 MB
// plus 8 times that output for both. Reports made mostly of empty lines miss it: the raw-output
// class publishes one value of 8 bytes per line.
//
// The last cases fill the report with lines that each begin an item: "Target on ID #0" lines
// (a device each), "Volume ID :" lines (a volume each, in the volume section) and "Enclosure# :"
// lines (an enclosure each, in the enclosure section), and all three at once. One report makes at
// most 1024 items of each kind per controller, whatever it lists.
//
//   build/bench/collection_memory_bench            every case
//   build/bench/collection_memory_bench 10 2       one case: 10 MB of 2-byte lines
//   build/bench/collection_memory_bench 32 items   one case: 32 MB of lines that begin items
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "inventory/lsi_information.h"
#include "plugin/lsi_controller_plugin.h"
#include "publish/published_classes.h"
#include "support/recorded_machine.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"

using namespace NZORVYN20;

namespace {

const char kDisplay0[] = "./lsicontroller/cfggen 0 DISPLAY zorfru";

long PeakKilobytes() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentKilobytes() {
    FILE* status = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (status != nullptr) {
        if (std::fscanf(status, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(status);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Line length 0 stands for the lines that begin items.
const size_t kItemLines = 0;

// megabytes of line repeated, inserted into display after the line that holds heading.
void Insert(std::string& display, const std::string& heading, const std::string& line,
            size_t megabytes) {
    const size_t at = display.find(heading);
    const size_t lineEnd = display.find('\n', at) + 1;
    std::string filler;
    filler.reserve(megabytes << 20);
    while (filler.size() + line.size() <= (megabytes << 20)) filler += line;
    display.insert(lineEnd, filler);
}

// The DISPLAY report with filler lines inserted right after its physical-device heading, or for
// the item lines, after the heading of the section each belongs to.
std::string PaddedDisplay(size_t megabytes, size_t lineLength) {
    std::string display =
        ReadFile(std::string(LSI_SIM_DIR) + "/machines/sas1064/reports/cfggen_0_DISPLAY_zorfru");
    if (lineLength == kItemLines) {
        const size_t third = megabytes / 3 > 0 ? megabytes / 3 : 1;
        Insert(display, "IR Volume information", "Volume ID :\n", third);
        Insert(display, "Physical device information", "Target on ID #0\n", third);
        Insert(display, "Enclosure information", "Enclosure# :\n", third);
        return display;
    }
    std::string line(lineLength - 1, 'x');
    line += '\n';
    Insert(display, "Physical device information", line, megabytes);
    return display;
}

struct TFigures {
    size_t output;
    long collectKb;
    long publishKb;
};

// In the child: one collection, then one request of every SCSI and SAS class.
TFigures Measure(size_t megabytes, size_t lineLength) {
    TRecordedMachine machine("sas1064");
    std::string display = PaddedDisplay(megabytes, lineLength);
    const size_t printed = display.size();
    machine.Answer(kDisplay0, display);
    display = std::string();
    TLSIControllerPluginCallbacks& plugin = *new TLSIControllerPluginCallbacks();

    boost::shared_ptr<TCIMRepository> repository =
        TCIMRepository::Create(TCIMSchema::LoadFile(LSI_SCHEMA_PATH));
    // The recorded machine holds its answer all along; it is the utility's output, not the run's.
    const long before = CurrentKilobytes();
    plugin.runParser(eLsi1030);
    const long collected = PeakKilobytes();

    TLSIControllerPluginCallbacks::TClassList classes;
    for (const TPublishedClass& row : PublishedClasses())
        if (row.group == eGroupScsiSas &&
            (!row.refreshes || std::string(row.name) == "ZORSG_lsiRawData"))
            classes.push_back(repository->GetClass(row.name, TCIMContext()));
    plugin.GetData(repository, classes);
    const long published = PeakKilobytes();
    return {printed, collected - before, published - before};
}

void RunCase(size_t megabytes, size_t lineLength) {
    int channel[2];
    if (pipe(channel) != 0) return;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const TFigures figures = Measure(megabytes, lineLength);
        if (write(channel[1], &figures, sizeof figures) != sizeof figures) _exit(1);
        _exit(0);
    }
    close(channel[1]);
    TFigures figures = {0, 0, 0};
    const bool got = read(channel[0], &figures, sizeof figures) == sizeof figures;
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    char kind[32];
    std::snprintf(kind, sizeof kind, lineLength == kItemLines ? "item lines" : "%zu-byte lines",
                  lineLength);
    if (!got) {
        std::printf("%4zu MB of %s: the run failed\n", megabytes, kind);
        return;
    }
    const double outputMb = figures.output / 1048576.0;
    const double goalMb = 50 + 8 * outputMb;
    std::printf(
        "%4zu MB of %14s: output %6.1f MB, collection +%7.1f MB, with publication "
        "+%7.1f MB (goal %6.1f MB: %s)\n",
        megabytes, kind, outputMb, figures.collectKb / 1024.0, figures.publishKb / 1024.0, goalMb,
        figures.publishKb / 1024.0 <= goalMb ? "met" : "MISSED");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        RunCase(std::strtoul(argv[1], nullptr, 10),
                std::string(argv[2]) == "items" ? kItemLines : std::strtoul(argv[2], nullptr, 10));
        return 0;
    }
    for (size_t lineLength : {1, 2, 9, 40})
        for (size_t megabytes : {1, 10, 32}) RunCase(megabytes, lineLength);
    for (size_t megabytes : {1, 32}) RunCase(megabytes, kItemLines);
    return 0;
}
