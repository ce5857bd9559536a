// Loading the built plug-in library through the host, and the loader's failures.
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/pointer_cast.hpp>
#include <fstream>
#include <sstream>

#include "vyn/core.h"
#include "vyn/plugin.h"
#include "vyn/plugin_loader.h"

using namespace NZORVYN20;

namespace {

// The library registers its object once per process, while it loads; every test shares it.
IPluginCallbacks* LoadedPlugin() {
    // Both are function statics, so the load runs at the first call and its message is kept: after
    // a failed load, every test that calls this reports the same error. The string comes first
    // because Load fills it.
    static std::string error;
    static IPluginCallbacks* plugin = TPluginLoader::Load(LSI_PLUGIN_PATH, error);
    EXPECT_TRUE(error.empty()) << error;
    return plugin;
}

class TTemporaryDirectory {
  public:
    TTemporaryDirectory() {
        // mkdtemp overwrites the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/host-plugin-test-XXXXXX";
        fPath = mkdtemp(name);
    }
    ~TTemporaryDirectory() {
        std::string command = "rm -rf '" + fPath + "'";
        int ignored = system(command.c_str());
        (void)ignored;
    }
    const std::string& Path() const { return fPath; }
    // The stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the mode changes and before a script is run. Zero bytes in the text are written too,
    // which the ELF files need.
    void Write(const std::string& name, const std::string& text, bool executable = false) const {
        std::ofstream(fPath + "/" + name) << text;
        if (executable) chmod((fPath + "/" + name).c_str(), 0755);
    }
    // A file that does not exist reads as "", which is how the Init test sees that modprobe never
    // ran.
    std::string Read(const std::string& name) const {
        std::ifstream file(fPath + "/" + name);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

  private:
    std::string fPath;
};

// Puts a directory first on PATH for the lifetime of the object.
class TPathPrefix {
  public:
    // Keeps a copy of the old value, since the pointer from getenv may no longer hold it after
    // setenv.
    explicit TPathPrefix(const std::string& directory) : fSaved(getenv("PATH")) {
        setenv("PATH", (directory + ":" + fSaved).c_str(), 1);
    }
    ~TPathPrefix() { setenv("PATH", fSaved.c_str(), 1); }

  private:
    std::string fSaved;
};

}  // namespace

TEST(HostPluginLoading, LibraryRegistersOnePluginWithItsIdentity) {
    IPluginCallbacks* plugin = LoadedPlugin();
    ASSERT_NE(plugin, nullptr);
    boost::shared_ptr<TPluginManagerNamespace> manager =
        boost::dynamic_pointer_cast<TPluginManagerNamespace>(TRootObject::GetPluginManager());
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->GetPlugins().size(), 1u);
    EXPECT_EQ(manager->GetPlugins()[0], plugin);

    // The second round shows that asking does not change the answers.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(plugin->GetName(), "LSIController");
        EXPECT_EQ(plugin->GetVersion(), "1.0");
        EXPECT_EQ(plugin->GetInterfaceVersion(), "1.0");
        EXPECT_EQ(plugin->GetType(), 0);
    }
    // The same object answers data requests.
    EXPECT_NE(dynamic_cast<IPluginBasicQueryCallbacks*>(plugin), nullptr);
}

TEST(HostPluginLoading, InitLoadsTheManagementModuleOnlyWhenOnlyTheBaseIsListed) {
    IPluginCallbacks* plugin = LoadedPlugin();
    ASSERT_NE(plugin, nullptr);
    struct TCase {
        const char* modules;
        bool modprobe;
    };
    const TCase cases[] = {
        {"Module  Size  Used by\nmptbase 106052 2 mptscsih\nsd_mod 1 0\n", true},
        {"mptctl 1 0\nmptbase 106052 3 mptctl,mptscsih\n", false},
        {"ext4 1 0\nsd_mod 1 0\n", false},       // no mptbase: nothing to do, also without mptctl
        {"mptbase 1 0\nxmptctlx 1 0\n", false},  // mptctl anywhere counts as loaded
        {"", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.modules);
        // A new directory for each case, so a "ran" file left by an earlier case cannot count. It
        // is declared before the PATH prefix and so outlives it: PATH is restored before the
        // directory goes.
        TTemporaryDirectory tools;
        tools.Write("modules", c.modules);
        tools.Write("lsmod", "#!/bin/sh\nexec /bin/cat '" + tools.Path() + "/modules'\n", true);
        // Appends, so a second modprobe call would add a line and fail the comparison below.
        tools.Write("modprobe", "#!/bin/sh\necho \"modprobe $*\" >> '" + tools.Path() + "/ran'\n",
                    true);
        TPathPrefix path(tools.Path());
        // The same shared object is initialised once per case with no DeInit between, so each call
        // has to look at the module list anew.
        plugin->Init();
        EXPECT_EQ(tools.Read("ran"), c.modprobe ? "modprobe mptctl\n" : "");
    }
}

// The ELF header of a 64-bit shared object whose one loaded segment reaches past the file's end.
std::string SegmentPastTheEnd() {
    Elf64_Ehdr header = {};
    memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    // The program header table follows the ELF header directly, at offset 64; with one entry of 56
    // bytes the whole file is 120 bytes.
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 1;
    header.e_ehsize = sizeof header;
    Elf64_Phdr segment = {};
    segment.p_type = PT_LOAD;
    // p_offset stays 0, so the segment claims bytes 0 to 1048576 of a 120-byte file.
    segment.p_filesz = 1 << 20;
    segment.p_memsz = 1 << 20;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) +
           std::string(reinterpret_cast<const char*>(&segment), sizeof segment);
}

TEST(HostPluginLoading, LoadingFailuresSayWhatIsWrong) {
    TTemporaryDirectory files;
    files.Write("notes.txt", "not a library\n");
    // The literal is split because "\x7fE" would read the E as a further hex digit. The file has 4
    // + 9 = 13 bytes, fewer than the 64 of the header.
    files.Write("cut-header.so", std::string("\x7f"
                                             "ELF",
                                             4) +
                                     "truncated");
    files.Write("segment.so", SegmentPastTheEnd());
    // The real plug-in cut in half: a dynamic loader that maps it faults on the missing pages.
    std::ifstream plugin(LSI_PLUGIN_PATH, std::ios::binary);
    std::ostringstream whole;
    whole << plugin.rdbuf();
    files.Write("half.so", whole.str().substr(0, whole.str().size() / 2));
    // A complete copy, so its permissions are the only thing that can stop it from loading.
    files.Write("unreadable.so", whole.str());
    chmod((files.Path() + "/unreadable.so").c_str(), 0);
    const std::string lib =
        std::string(LSI_PLUGIN_PATH).substr(0, std::string(LSI_PLUGIN_PATH).rfind('/'));
    struct TCase {
        std::string path;
        const char* message;
    };
    // A vector and not an array, because the unreadable file is added only for ordinary users.
    std::vector<TCase> cases = {
        {files.Path() + "/missing.so", "cannot be found"},
        {files.Path(), "is not a regular file"},
        {files.Path() + "/notes.txt", "is not a shared object"},
        {files.Path() + "/cut-header.so", "is truncated (its ELF header is cut off)"},
        {files.Path() + "/segment.so", "is truncated (a loaded segment ends past the end"},
        {files.Path() + "/half.so", "is truncated"},
        // a real shared object that registers nothing
        {lib + "/libvyncore.so", "registered no plug-in"},
    };
    // The superuser reads any file, so the real reason can only show for others.
    if (geteuid() != 0)
        cases.push_back({files.Path() + "/unreadable.so", "cannot be read: Permission denied"});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.path);
        // Declared per case, so a message left from the case before cannot satisfy the checks.
        std::string error;
        EXPECT_EQ(TPluginLoader::Load(c.path, error), nullptr);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}
