// Placeholder definitions so that everything links until the framework is written.
#include "vyn/cim_interfaces.h"
#include "vyn/cim_repository.h"
#include "vyn/core.h"
#include "vyn/core_logger.h"
namespace NZORVYN20 {
// Gives the framework's classes minimal bodies: a value stores its type and fills the field for
// its kind, the logger appends to a list, and spawning a process does no more than call an
// installed hook. The logger, the plug-in manager and the hook are process-wide statics, so what
// one caller sets, later callers see.
TCIMReference::TCIMReference() {}
// The other constructors delegate here, so they need to set only the type and their own field.
TCIMValue::TCIMValue() : fType(eCIMTypeNull), fIsArray(false), fUnsigned(0), fSigned(0) {}
TCIMValue::TCIMValue(const std::string& v) : TCIMValue() { fType = eCIMTypeString; fString = v; }
TCIMValue::TCIMValue(const char* v) : TCIMValue(std::string(v)) {}
TCIMValue::TCIMValue(unsigned char v) : TCIMValue() { fType = eCIMTypeUInt8; fUnsigned = v; }
TCIMValue::TCIMValue(unsigned short v) : TCIMValue() { fType = eCIMTypeUInt16; fUnsigned = v; }
TCIMValue::TCIMValue(unsigned int v) : TCIMValue() { fType = eCIMTypeUInt32; fUnsigned = v; }
TCIMValue::TCIMValue(int v) : TCIMValue() { fType = eCIMTypeSInt32; fSigned = v; }
TCIMValue::TCIMValue(unsigned long long v) : TCIMValue() { fType = eCIMTypeUInt64; fUnsigned = v; }
TCIMValue::TCIMValue(TCIMReference& r) : TCIMValue() { fType = eCIMTypeReference; fReference = r; }
TCIMValue::TCIMValue(const TCIMReference& r) : TCIMValue() { fType = eCIMTypeReference; fReference = r; }
TCIMValue::TCIMValue(const TCIMType& t, unsigned int, const std::vector<TCIMValue>& v) : TCIMValue() { fType = t.GetType(); fIsArray = true; fArray = v; }
// The element count comes from the vector; the size argument is unnamed and ignored.
void TCIMValue::Set(const TCIMType& t, unsigned int, const std::vector<TCIMValue>& v) { fType = t.GetType(); fIsArray = true; fArray = v; }
TCIMValue::operator std::string() const { return fString; }
TCIMValue::operator unsigned int() const { return static_cast<unsigned int>(fUnsigned); }
const std::string TCIMSchemaHelper::kContextName = "schema";
const std::string TCIMSchemaHelper::kPluginNSPName = "plugin.nsp";
TRecordingLogger& TRecordingLogger::Instance() { static TRecordingLogger l; return l; }
void TRecordingLogger::Log(int level, const std::string& m) { fEntries.push_back({level, m}); }
const std::vector<TLogEntry>& TRecordingLogger::Entries() const { return fEntries; }
void TRecordingLogger::Clear() { fEntries.clear(); }
void TRecordingLogger::SetEcho(bool e) { fEcho = e; }
ICoreLogger* TRootObject::GetCoreLogger() { return &TRecordingLogger::Instance(); }
// Null until SetPluginManager is called.
static boost::shared_ptr<ICIMNamespace> gManager;
boost::shared_ptr<ICIMNamespace> TRootObject::GetPluginManager() { return gManager; }
void TRootObject::SetPluginManager(boost::shared_ptr<ICIMNamespace> m) { gManager = m; }
static TOSSpecific::TSpawnHook gHook;
// Without a hook nothing is run and the output is empty.
std::string TOSSpecific::SpawnProcess(const std::string& p, const std::vector<std::string>& a, int t) { return gHook ? gHook(p, a, t) : std::string(); }
// The line is not split: the hook gets "ls -l" as the program, with no arguments.
std::string TOSSpecific::SpawnProcess(const std::string& c, int t) { return SpawnProcess(c, {}, t); }
void TOSSpecific::SetSpawnHook(TSpawnHook h) { gHook = h; }
// An empty hook tests false, which brings SpawnProcess back to returning an empty string.
void TOSSpecific::ClearSpawnHook() { gHook.clear(); }
std::string TVYNStatusCode::TranslateStatusCode() const { return "status"; }
// The text is made here and kept, so the pointer from what() stays valid as long as the exception
// does.
TVYNException::TVYNException(const TVYNStatusCode& s) : fStatus(s), fText(s.TranslateStatusCode()) {}
const char* TVYNException::what() const noexcept { return fText.c_str(); }
}
