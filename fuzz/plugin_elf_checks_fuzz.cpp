// The plug-in loader's checks of a library file: any file is either taken as a whole shared
// object or refused with a reason; the checks never read outside the file or crash. The input is
// the file, in memory.
#include <elf.h>
#include <endian.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vyn/plugin_loader.h"

static const unsigned char kNativeData =
    __BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("plugin", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (ftruncate(fd, 0) != 0) std::abort();
    for (size_t written = 0; written < size;) {
        const ssize_t count =
            pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (count <= 0) std::abort();
        written += static_cast<size_t>(count);
    }
    const std::string problem = NZORVYN20::TPluginLoader::CheckFile(path);
    // A file of the host's byte order and a known class is checked whole: one shorter than its
    // ELF header is never taken. Other files are left to the dynamic loader, which refuses them.
    const bool checked = size > EI_DATA && data[EI_DATA] == kNativeData &&
                         (data[EI_CLASS] == ELFCLASS32 || data[EI_CLASS] == ELFCLASS64);
    const size_t header =
        size > EI_CLASS && data[EI_CLASS] == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (problem.empty() && (size < SELFMAG || (checked && size < header))) std::abort();
    return 0;
}
