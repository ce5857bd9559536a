// Loading a plug-in library: checks the file and its ELF layout, opens it with dlopen and picks up
// the plug-in that registered itself during the library's static initialisation.
#include "vyn/plugin_loader.h"

#include <dlfcn.h>
#include <elf.h>
#include <endian.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>
#include <cstdint>

#include "vyn/core.h"

namespace NZORVYN20 {

namespace {

boost::shared_ptr<TPluginManagerNamespace> PluginManager() {
    boost::shared_ptr<TPluginManagerNamespace> manager =
        boost::dynamic_pointer_cast<TPluginManagerNamespace>(TRootObject::GetPluginManager());
    if (!manager) {
        manager = boost::make_shared<TPluginManagerNamespace>();
        TRootObject::SetPluginManager(manager);
    }
    return manager;
}

// Reads length bytes at offset; false when the file ends before.
bool ReadAt(int fd, off_t offset, void* target, size_t length) {
    char* into = static_cast<char*>(target);
    while (length > 0) {
        ssize_t count = pread(fd, into, length, offset);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        into += count;
        offset += count;
        length -= static_cast<size_t>(count);
    }
    return true;
}

// True when [offset, offset + count * size) lies within the file.
bool WithinFile(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize) {
    if (offset > fileSize) return false;
    if (size != 0 && count > (fileSize - offset) / size) return false;
    return true;
}

// The headers of one ELF class: every table and loaded segment must lie within the file, as
// the dynamic loader maps them without checking; a truncated library would fault inside it.
template <typename TEhdr, typename TPhdr, typename TShdr>
std::string CheckElfLayout(int fd, uint64_t fileSize) {
    TEhdr header;
    if (!ReadAt(fd, 0, &header, sizeof header)) return "is truncated (its ELF header is cut off)";
    if (header.e_type != ET_DYN)
        return "is not a shared object (ELF type " + std::to_string(header.e_type) + ")";
    if (header.e_phentsize != sizeof(TPhdr) ||
        !WithinFile(header.e_phoff, header.e_phnum, sizeof(TPhdr), fileSize))
        return "is truncated or damaged (its program headers lie outside the file)";
    if (header.e_shoff != 0 &&
        (header.e_shentsize != sizeof(TShdr) ||
         !WithinFile(header.e_shoff, header.e_shnum == 0 ? 1 : header.e_shnum, sizeof(TShdr),
                     fileSize)))
        return "is truncated or damaged (its section headers lie outside the file)";
    for (unsigned int i = 0; i < header.e_phnum; ++i) {
        TPhdr segment;
        if (!ReadAt(fd, static_cast<off_t>(header.e_phoff + i * sizeof(TPhdr)), &segment,
                    sizeof segment))
            return "is truncated (its program headers are cut off)";
        if (segment.p_type == PT_LOAD &&
            !WithinFile(segment.p_offset, 1, segment.p_filesz, fileSize))
            return "is truncated (a loaded segment ends past the end of the file, at " +
                   std::to_string(segment.p_offset + segment.p_filesz) + " of " +
                   std::to_string(fileSize) + " bytes)";
    }
    return std::string();
}

// Empty when the file looks like a whole shared object, else what is wrong with it.
std::string CheckElfFile(const std::string& path) {
    // Without waiting for a writer, should the path have become a FIFO since it was looked at.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::string("cannot be read: ") + strerror(errno);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        return "is not a regular file";
    }
    const uint64_t fileSize = static_cast<uint64_t>(opened.st_size);
    unsigned char ident[EI_NIDENT];
    std::string problem;
    if (!ReadAt(fd, 0, ident, SELFMAG) || memcmp(ident, ELFMAG, SELFMAG) != 0) {
        problem = "is not a shared object (it has no ELF header)";
    } else if (!ReadAt(fd, 0, ident, sizeof ident)) {
        problem = "is truncated (its ELF header is cut off)";
    } else if (ident[EI_DATA] == (__BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB)) {
        // Another byte order or an unknown class is left to the loader, which refuses it.
        if (ident[EI_CLASS] == ELFCLASS64)
            problem = CheckElfLayout<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(fd, fileSize);
        else if (ident[EI_CLASS] == ELFCLASS32)
            problem = CheckElfLayout<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(fd, fileSize);
    }
    close(fd);
    return problem;
}

}  // namespace

std::string TPluginLoader::CheckFile(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::string("cannot be found: ") + strerror(errno);
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    return CheckElfFile(path);
}

IPluginCallbacks* TPluginLoader::Load(const std::string& path, std::string& error) {
    error.clear();
    const std::string problem = CheckFile(path);
    if (!problem.empty()) {
        error = "The plug-in " + path + " " + problem;
        return nullptr;
    }

    boost::shared_ptr<TPluginManagerNamespace> manager = PluginManager();
    const size_t registeredBefore = manager->GetPlugins().size();

    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        error = "The plug-in " + path +
                " cannot be loaded as a shared object: " + (reason ? reason : "unknown reason");
        return nullptr;
    }
    if (manager->GetPlugins().size() == registeredBefore) {
        error = "The plug-in " + path + " registered no plug-in while loading" +
                " (or was loaded already)";
        dlclose(library);
        return nullptr;
    }
    if (manager->GetPlugins().size() > registeredBefore + 1)
        TRootObject::GetCoreLogger()->Log(
            2, "The plug-in " + path + " registered more than one plug-in; the first is used");
    // The library stays loaded: the plug-in's code and its process-wide state live in it.
    return manager->GetPlugins()[registeredBefore];
}

}  // namespace NZORVYN20
