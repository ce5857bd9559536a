// The WBEM server's request reader and operations on a fixed inventory: any request is answered
// with a well-formed CIM-XML document or refused at the HTTP level; nothing crashes or hangs.
// The input is cut at NUL bytes: the HTTP verb and header lines, a body answered through the
// header checks, then up to two more bodies answered after it, in which "$CONTEXT" stands for the
// last enumeration context handed out (so that pulls reach open enumerations).
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <pugixml.hpp>

#include "cim_operations.h"
#include "fuzz_support.h"
#include "interop_inventory.h"
#include "support/plugin_classes.h"
#include "support/served_instances.h"

using namespace NZORVYN20;

namespace {

// Two drives, their firmware and the links, a controller, a keyless capture; a failed group.
struct TFixture {
    TCIMSchema schema = TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    TCIMSchema interopSchema = TCIMSchema::LoadFile(LSI_INTEROP_SCHEMA_PATH);
    TGroupInventoryPtr scsi, ide;
    TInteropInventoryPtr interop = MakeInteropInventory({"1.0", "fuzz", true});
    // Starts at the clock's epoch and moves only when the target adds to it, so expiry depends on
    // the inputs and not on real time.
    std::chrono::steady_clock::time_point now;
    // The clock reads the member above through this, so the fixture must stay at one address for
    // as long as the contexts are used.
    TEnumerationContexts enumerations{[this] { return now; }, 4};

    TFixture() {
        ServeLsiClasses();
        auto device = [](const char* className, const char* id) {
            return Path(className, {{"SystemCreationClassName", TCIMValue("ZOR")},
                                    {"SystemName", TCIMValue("LOCALHOST")},
                                    {"CreationClassName", TCIMValue(className)},
                                    {"DeviceID", TCIMValue(id)}});
        };
        // These references serve both as paths of instances and as ends of the links below, so
        // each link end names an instance the group holds.
        const TCIMReference d1 = device("ZORSG_LSIDiskDrive", "D1"),
                            d2 = device("ZORSG_LSIDiskDrive", "D2"),
                            controller = device("ZORSG_LSISCSIProtocolController", "C1");
        const TCIMReference firmware =
            Path("ZORSG_LSIDiskFirmwareElement",
                 {{"Name", TCIMValue("fw")},
                  {"Version", TCIMValue("B512")},
                  {"SoftwareElementState", TCIMValue(static_cast<unsigned short>(3))},
                  {"SoftwareElementID", TCIMValue("fw1")},
                  {"TargetOperatingSystem", TCIMValue(static_cast<unsigned short>(58))}});
        // Argument order matters: the first reference becomes Antecedent, the second Dependent, so
        // the firmware or controller comes before the drive.
        auto link = [](const char* className, const TCIMReference& a, const TCIMReference& d) {
            return Instance(
                Path(className, {{"Antecedent", TCIMValue(a)}, {"Dependent", TCIMValue(d)}}));
        };
        boost::shared_ptr<TGroupInventory> group = boost::make_shared<TGroupInventory>();
        // The values are awkward for an XML writer: markup characters with a control character XML
        // 1.0 forbids, a null Bus, and a byte that is not valid UTF-8. Answers carrying them must
        // still parse.
        group->instances = {
            Instance(d1, {{"Bus", TCIMValue(1u)}, {"ModelNumber", TCIMValue("M & <\x01>")}}),
            Instance(d2,
                     {{"Bus", TCIMValue()},
                      {"OtherIdentifyingInfo", TCIMValue(TCIMValue::TCIMType(eCIMTypeString), 0,
                                                         {TCIMValue("a"), TCIMValue("\xff")})}}),
            Instance(controller, {{"ControllerNum", TCIMValue(1u)}}),
            Instance(firmware),
            link("ZORSG_LSIDiskFirmware", firmware, d1),
            link("ZORSG_LSIProtocolControllerForPhysicalDisk", controller, d1),
            link("ZORSG_LSIProtocolControllerForPhysicalDisk", controller, d2),
            Instance(Path("ZORSG_lsiRawData", {}), {{"Command", TCIMValue("cfggen 0 LIST")}}),
        };
        scsi = group;
        boost::shared_ptr<TGroupInventory> failed = boost::make_shared<TGroupInventory>();
        failed->failures["ZORSG_LSIIDEDiskDrive"] = "a utility run failed";
        ide = failed;
    }
    // The context points into the fixture, so it must not outlive it. Every group other than
    // kScsiSasGroup gets the failed one.
    TOperationContext Context() {
        TOperationContext context(
            &schema, [this](EInventoryGroup group) { return group == kScsiSasGroup ? scsi : ide; },
            "fuzz:5988");
        context.interopSchema = &interopSchema;
        context.interop = interop;
        context.enumerations = &enumerations;
        return context;
    }
};

// pugixml gives a null node for a missing child, so the chain can be followed without checks and
// only its end is tested.
void RequireWellFormed(const std::string& document) {
    pugi::xml_document parsed;
    if (!parsed.load_buffer(document.data(), document.size()) ||
        !parsed.child("CIM").child("MESSAGE").child("SIMPLERSP"))
        std::abort();
}

// The enumeration context an answer hands out, or empty.
std::string ContextOf(const std::string& document) {
    // Matched byte for byte: if the writer changes attribute order or spacing, no context is found
    // and $CONTEXT is replaced by nothing.
    const std::string marker = "NAME=\"EnumerationContext\" PARAMTYPE=\"string\"><VALUE>";
    const size_t start = document.find(marker);
    if (start == std::string::npos) return std::string();
    // The value is taken as written, entities undecoded, so it can go back into another XML body
    // unchanged.
    const size_t end = document.find('<', start + marker.size());
    return document.substr(start + marker.size(), end - start - marker.size());
}

void Substitute(std::string& body, const std::string& context) {
    // The search resumes behind the inserted text, so a context is never scanned itself. With
    // context "ab", a marker at 1 is replaced and the next search starts at 3.
    for (size_t at = body.find("$CONTEXT"); at != std::string::npos;
         at = body.find("$CONTEXT", at + context.size()))
        body.replace(at, 8, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and kept, so open enumerations and the clock carry over to later
    // inputs.
    static TFixture* fixture = new TFixture();
    // There are always four parts, so indexing them needs no size check; the last keeps any
    // further NUL bytes.
    const std::vector<std::string> parts = FuzzParts(data, size, 4);
    TCimHttpRequest request;
    size_t line = 0;
    for (size_t start = 0; start <= parts[0].size(); ++line) {
        size_t end = parts[0].find('\n', start);
        // Without this, end + 1 would wrap to 0 for the last line and the loop would start over.
        if (end == std::string::npos) end = parts[0].size();
        const std::string text = parts[0].substr(start, end - start);
        if (line == 0) {
            request.verb = text;
        } else {
            // Only the first colon splits, and one space after it is dropped: "Host: a:b" gives
            // "Host" and "a:b". Lines without a colon are skipped.
            const size_t colon = text.find(':');
            if (colon != std::string::npos)
                request.headers.push_back(
                    {text.substr(0, colon),
                     text.substr(colon + 1 + (colon + 1 < text.size() && text[colon + 1] == ' '))});
        }
        start = end + 1;
    }
    request.body = parts[1];
    const TOperationContext context = fixture->Context();
    const TCimHttpAnswer answer = AnswerCimHttpRequest(request, context);
    if (answer.cim) RequireWellFormed(answer.body);
    // A refusal at the HTTP level must not report success.
    if (!answer.cim && answer.status == 200) std::abort();
    std::string enumeration = ContextOf(answer.body);
    // Missing parts are sent too, so an empty body must also get a well-formed answer.
    for (size_t i = 2; i < parts.size(); ++i) {
        std::string body = parts[i];
        Substitute(body, enumeration);
        const std::string document = AnswerCimRequest(body, context);
        RequireWellFormed(document);
        // An answer without a context leaves the earlier one in place, so the last body can still
        // pull from an enumeration the first opened.
        if (!ContextOf(document).empty()) enumeration = ContextOf(document);
        // Time passes between requests, so contexts also expire.
        fixture->now += std::chrono::seconds(static_cast<int>(body.size() % 7));
    }
    return 0;
}
