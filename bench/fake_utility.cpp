// A compiled stand-in for the LSI utilities and the system tools of a simulated machine, so that
// the inventory benchmark measures the inventory rather than a shell starting up. One program
// serves every name it is linked as:
//   cfggen, cfg1030, hyperlin,  print reports/<key> (the key as sim/bin/sim-utility forms it),
//   sas2ircu, sas3ircu          or nothing and exit 1 without such a report;
//   lsmod, lspci                print system/lsmod, system/lspci;
//   cat /proc/scsi/scsi         prints system/proc-scsi-scsi; cat of anything else is /bin/cat;
//   modprobe                    does nothing.
// The machine is the directory $LSI_SIM_MACHINE. When $LSI_BENCH_LOG names a file, every command
// line is appended to it, as it was invoked, one a line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void Record(int argc, char** argv) {
    const char* log = std::getenv("LSI_BENCH_LOG");
    if (!log || !*log) return;
    std::string line;
    for (int i = 0; i < argc; ++i) line += (i ? " " : "") + std::string(argv[i]);
    line += '\n';
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    WriteAll(fd, line.data(), line.size());  // one write: lines of parallel runs never mix
    close(fd);
}

// Copies the file to standard output; false when it cannot be opened.
bool Print(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        if (!WriteAll(STDOUT_FILENO, buffer, static_cast<size_t>(count))) break;
    close(fd);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Record(argc, argv);
    const std::string name = BaseName(argv[0]);
    const char* machineVariable = std::getenv("LSI_SIM_MACHINE");
    const std::string machine = machineVariable ? machineVariable : ".";

    if (name == "cat") {
        if (argc == 2 && std::strcmp(argv[1], "/proc/scsi/scsi") == 0) {
            Print(machine + "/system/proc-scsi-scsi");
            return 0;
        }
        argv[0] = const_cast<char*>("cat");
        execv("/bin/cat", argv);
        return 127;
    }
    if (name == "lsmod" || name == "lspci") {
        Print(machine + "/system/" + name);
        return 0;
    }
    if (name == "modprobe") return 0;

    std::string key = name;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        for (char& c : argument)
            if (c == '/') c = '%';
        key += "_" + argument;
    }
    return Print(machine + "/reports/" + key) ? 0 : 1;
}
