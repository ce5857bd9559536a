// Every writer of a reply over instances holding any values: the CIM-XML answer of the server
// and the tool's JSON, MOF, Prometheus and table reports. Whatever the values hold, each output
// must be valid of its kind, which the target checks: the XML parses and holds only characters
// XML 1.0 allows, the JSON parses (as strict UTF-8), the metrics keep the exposition format, and
// MOF and the table are valid UTF-8 without control characters, MOF's strings closed and escaped.
//
// The input, cut at NUL bytes, is a list of instances: the first byte of each picks the class of
// the schema, the rest, cut at 0x1F, gives the values of its properties in the schema's order. A
// text becomes a string; a number property reads its digits; an array is cut at 0x1E; a value of
// 0x1D alone is NULL; a reference names an instance of its class by the text as DeviceID.
#include <algorithm>
#include <boost/make_shared.hpp>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <set>
#include <sstream>

#include "cim_operations.h"
#include "exposition_check.h"
#include "fuzz_support.h"
#include "json_printer.h"
#include "mof_printer.h"
#include "prometheus_printer.h"
#include "table_printer.h"
#include "vyn/cim_repository.h"
#include "vyn/cim_schema.h"

using namespace NZORVYN20;

namespace {

const TCIMSchema& Schema() {
    static const TCIMSchema schema = TCIMSchema::LoadFile(LSI_SCHEMA_PATH);
    return schema;
}

const std::vector<const TSchemaClass*>& Classes() {
    static std::vector<const TSchemaClass*> classes;
    if (classes.empty())
        for (const TSchemaClass& schemaClass : Schema().GetClasses())
            if (!schemaClass.isAbstract) classes.push_back(&schemaClass);
    return classes;
}

void Require(bool condition, const char* what, const std::string& output) {
    if (condition) return;
    std::fprintf(stderr, "invalid %s output:\n%s\n", what, output.c_str());
    std::abort();
}

TCIMValue Scalar(ECIMType type, const std::string& text, const std::string& refClass) {
    const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
    switch (type) {
        case eCIMTypeString:
            return TCIMValue(text);
        case eCIMTypeUInt8:
            return TCIMValue(static_cast<unsigned char>(number));
        case eCIMTypeUInt16:
            return TCIMValue(static_cast<unsigned short>(number));
        case eCIMTypeUInt32:
            return TCIMValue(static_cast<unsigned int>(number));
        case eCIMTypeUInt64:
            return TCIMValue(number);
        case eCIMTypeSInt32:
            return TCIMValue(static_cast<int>(std::strtol(text.c_str(), nullptr, 10)));
        case eCIMTypeReference:
            return TCIMValue(TCIMReference(boost::shared_ptr<ICIMNamespace>(), refClass,
                                           TCIMKeyMap{{"DeviceID", TCIMValue(text)}}));
        default:
            return TCIMValue(text);
    }
}

TCIMValue Value(const TSchemaProperty& property, const std::string& text) {
    if (text == "\x1D") return TCIMValue();
    if (!property.isArray) return Scalar(property.type, text, property.refClass);
    std::vector<TCIMValue> elements;
    std::string element;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\x1E') {
            elements.push_back(Scalar(property.type, element, property.refClass));
            element.clear();
        } else {
            element += text[i];
        }
    }
    return TCIMValue(TCIMValue::TCIMType(property.type), 0, elements);
}

using exposition::EveryCodePoint;

bool XmlChar(unsigned long point) {
    return point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF) ||
           (point >= 0xE000 && point <= 0xFFFD) || point >= 0x10000;
}

bool PrintableOrLineEnd(unsigned long point) { return point == '\n' || point >= 0x20; }

bool AnyCodePoint(unsigned long) { return true; }

// MOF text: outside comments, no control character, and strings closed on their line holding only
// its escapes; comments may hold anything but a line end.
bool ValidMof(const std::string& text) {
    if (!EveryCodePoint(text, AnyCodePoint) || text.find('\r') != std::string::npos) return false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, 2, "//") == 0) continue;
        if (!EveryCodePoint(line, PrintableOrLineEnd)) return false;
        bool inString = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') {
                inString = !inString;
            } else if (inString && line[i] == '\\') {
                if (++i >= line.size()) return false;
                if (line[i] == 'x') {
                    if (line.size() < i + 5) return false;
                    for (size_t k = 1; k <= 4; ++k)
                        if (!std::isxdigit(static_cast<unsigned char>(line[i + k]))) return false;
                    i += 4;
                } else if (std::string("\"\\nrtbf").find(line[i]) == std::string::npos) {
                    return false;
                }
            }
        }
        if (inString) return false;
    }
    return true;
}

// The CIM-XML answer to an enumeration of the class, from an inventory holding the instances.
std::string EnumerationAnswer(const std::string& className,
                              const boost::shared_ptr<const TGroupInventory>& inventory) {
    const std::string body =
        "<?xml version=\"1.0\"?><CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\"><MESSAGE ID=\"1\" "
        "PROTOCOLVERSION=\"1.0\"><SIMPLEREQ><IMETHODCALL NAME=\"EnumerateInstances\">"
        "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"cimv2\"/>"
        "</LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"ClassName\"><CLASSNAME NAME=\"" +
        className + "\"/></IPARAMVALUE></IMETHODCALL></SIMPLEREQ></MESSAGE></CIM>";
    const TOperationContext context(
        &Schema(), [inventory](EInventoryGroup) { return inventory; }, "fuzz");
    return AnswerCimRequest(body, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(Schema());
    repository->BeginRequest({});
    auto inventory = boost::make_shared<TGroupInventory>();
    std::set<std::string> classNames;
    for (const std::string& part : FuzzParts(data, size, 1 + std::count(data, data + size, 0))) {
        if (part.empty()) continue;
        const TSchemaClass& schemaClass =
            *Classes()[static_cast<unsigned char>(part[0]) % Classes().size()];
        boost::shared_ptr<ICIMInstance> instance =
            repository->GetClass(schemaClass.name, TCIMContext())->CreateInstance(TCIMContext());
        TServedInstance served;
        served.className = schemaClass.name;
        TCIMKeyMap keys;
        size_t from = 1;
        for (const TSchemaProperty& property : schemaClass.properties) {
            if (from > part.size()) break;
            size_t end = part.find('\x1F', from);
            if (end == std::string::npos) end = part.size();
            const TCIMValue value = Value(property, part.substr(from, end - from));
            from = end + 1;
            instance->SetProperty(property.name, value, TCIMContext());
            served.properties.emplace_back(property.name, value);
            if (property.isKey) keys[property.name] = value;
        }
        try {
            instance->Commit(TCIMContext());
        } catch (const std::exception&) {
        }
        served.path = TCIMReference(boost::shared_ptr<ICIMNamespace>(), schemaClass.name, keys);
        inventory->instances.push_back(served);
        classNames.insert(schemaClass.name);
    }

    for (const std::string& className : classNames) {
        const std::string answer = EnumerationAnswer(className, inventory);
        pugi::xml_document document;
        Require(document.load_buffer(answer.data(), answer.size()).status == pugi::status_ok,
                "CIM-XML", answer);
        Require(EveryCodePoint(answer, XmlChar), "CIM-XML (characters)", answer);
    }

    enum { eJSON, eMOF, ePrometheus, eTable, eWriters };
    for (int kind = 0; kind < eWriters; ++kind) {
        std::ostringstream out;
        std::unique_ptr<TReportWriter> writer;
        if (kind == eJSON) writer.reset(new TJSONWriter(out));
        if (kind == eMOF) writer.reset(new TMOFWriter(out));
        if (kind == ePrometheus)
            writer.reset(new TPrometheusReportWriter(out, std::chrono::steady_clock::now()));
        if (kind == eTable) writer.reset(new TTableReportWriter(out, false));
        writer->Begin(TPluginIdentity{"LSIController", "1.0", "1.0", 0});
        TRequestOutcome request;
        request.classes.assign(classNames.begin(), classNames.end());
        writer->BeginRequest(request);
        for (const TCIMRepository::TCommitted& committed : repository->Committed())
            writer->Instance(*committed.instance);
        writer->EndRequest();
        const std::vector<TLogEntry> log;
        const std::vector<TRunFailure> failures;
        writer->End(TReportEnd{log, repository->GetViolations(), failures});
        const std::string text = out.str();
        if (kind == eJSON)
            Require(!nlohmann::json::parse(text, nullptr, false).is_discarded(), "JSON", text);
        if (kind == eMOF) Require(ValidMof(text), "MOF", text);
        if (kind == ePrometheus) exposition::CheckExposition(text);
        if (kind == eTable)
            Require(
                EveryCodePoint(text, PrintableOrLineEnd) && !text.empty() && text.back() == '\n',
                "table", text);
    }
    ResetPluginState();
    return 0;
}
