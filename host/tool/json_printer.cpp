// Printing the report as JSON. The layout is that of nlohmann-json's dump with an indent of two:
// a member or element per line, an empty array as "[]".
#include "json_printer.h"

#include <nlohmann/json.hpp>

using namespace NZORVYN20;
using json = nlohmann::json;

namespace {

void Indent(std::ostream& out, int level) {
    for (int i = 0; i < level; ++i) out << "  ";
}

// A string as a JSON string. Plain printable ASCII is written as it stands; anything else goes
// through nlohmann-json, which escapes it and replaces bytes that are not UTF-8.
void WriteString(std::ostream& out, const std::string& text) {
    bool plain = true;
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain)
        out << '"' << text << '"';
    else
        out << json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Starts the next element of an array at the given level: the opening bracket before the first.
void NextElement(std::ostream& out, size_t& count, int level) {
    out << (count++ == 0 ? "[\n" : ",\n");
    Indent(out, level);
}

// Closes an array of count elements opened by NextElement; "[]" when it has none.
void CloseArray(std::ostream& out, size_t count, int level) {
    if (count == 0) {
        out << "[]";
        return;
    }
    out << '\n';
    Indent(out, level);
    out << ']';
}

void WriteStrings(std::ostream& out, const std::vector<std::string>& texts, int level) {
    size_t count = 0;
    for (const std::string& text : texts) {
        NextElement(out, count, level + 1);
        WriteString(out, text);
    }
    CloseArray(out, count, level);
}

void WriteValue(std::ostream& out, const TCIMValue& value, int level) {
    if (value.IsNull()) {
        out << "null";
        return;
    }
    if (value.IsArray()) {
        size_t count = 0;
        for (const TCIMValue& element : value.GetArray()) {
            NextElement(out, count, level + 1);
            WriteValue(out, element, level + 1);
        }
        CloseArray(out, count, level);
        return;
    }
    switch (value.GetType()) {
        case eCIMTypeString:
            WriteString(out, value.GetString());
            break;
        case eCIMTypeReference:
            WriteString(out, value.GetReference().ToObjectPath());
            break;
        case eCIMTypeBoolean:
            out << (value.GetUnsigned() != 0 ? "true" : "false");
            break;
        case eCIMTypeSInt8:
        case eCIMTypeSInt16:
        case eCIMTypeSInt32:
        case eCIMTypeSInt64:
            out << value.GetSigned();
            break;
        default:
            out << value.GetUnsigned();
    }
}

// The value's own type; for NULL the declared one, so that every property names a type.
std::string TypeName(const TCIMRepositoryInstance& instance, const std::string& property,
                     const TCIMValue& value) {
    if (!value.IsNull()) return value.GetTypeName();
    const TSchemaProperty* declared = instance.GetSchemaClass().FindProperty(property);
    if (!declared) return "null";
    return CIMTypeName(declared->type, declared->isArray);
}

// "name": at the given level, after a comma and line break unless it is the first member.
void Member(std::ostream& out, const char* name, int level, bool first = false) {
    if (!first) out << ",\n";
    Indent(out, level);
    out << '"' << name << "\": ";
}

}  // namespace

void TJSONWriter::Begin(const TPluginIdentity& plugin) {
    fOut << "{\n";
    Member(fOut, "plugin", 1, true);
    fOut << "{\n";
    Member(fOut, "name", 2, true);
    WriteString(fOut, plugin.name);
    Member(fOut, "version", 2);
    WriteString(fOut, plugin.version);
    Member(fOut, "interfaceVersion", 2);
    WriteString(fOut, plugin.interfaceVersion);
    Member(fOut, "type", 2);
    fOut << plugin.type << '\n';
    Indent(fOut, 1);
    fOut << '}';
    Member(fOut, "requests", 1);
}

void TJSONWriter::BeginRequest(const TRequestOutcome& request) {
    NextElement(fOut, fRequests, 2);
    fOut << "{\n";
    Member(fOut, "classes", 3, true);
    WriteStrings(fOut, request.classes, 3);
    Member(fOut, "error", 3);
    if (request.failed) {
        fOut << "{\n";
        Member(fOut, "statusCode", 4, true);
        fOut << request.statusCode;
        Member(fOut, "message", 4);
        WriteString(fOut, request.message);
        fOut << '\n';
        Indent(fOut, 3);
        fOut << '}';
    } else {
        fOut << "null";
    }
    Member(fOut, "instances", 3);
    fInstances = 0;
}

void TJSONWriter::Instance(const TCIMRepositoryInstance& instance) {
    NextElement(fOut, fInstances, 4);
    fOut << "{\n";
    Member(fOut, "class", 5, true);
    WriteString(fOut, instance.GetClassName());
    Member(fOut, "path", 5);
    WriteString(fOut, instance.GetObjectPath());
    Member(fOut, "properties", 5);
    size_t count = 0;
    for (const std::pair<std::string, TCIMValue>& property : instance.GetProperties()) {
        NextElement(fOut, count, 6);
        fOut << "{\n";
        Member(fOut, "name", 7, true);
        WriteString(fOut, property.first);
        Member(fOut, "type", 7);
        WriteString(fOut, TypeName(instance, property.first, property.second));
        Member(fOut, "value", 7);
        WriteValue(fOut, property.second, 7);
        fOut << '\n';
        Indent(fOut, 6);
        fOut << '}';
    }
    CloseArray(fOut, count, 5);
    fOut << '\n';
    Indent(fOut, 4);
    fOut << '}';
}

void TJSONWriter::EndRequest() {
    CloseArray(fOut, fInstances, 3);
    fOut << '\n';
    Indent(fOut, 2);
    fOut << '}';
}

void TJSONWriter::End(const TReportEnd& end) {
    CloseArray(fOut, fRequests, 1);
    Member(fOut, "log", 1);
    size_t count = 0;
    for (const TLogEntry& entry : end.log) {
        NextElement(fOut, count, 2);
        fOut << "{\n";
        Member(fOut, "level", 3, true);
        fOut << entry.level;
        Member(fOut, "message", 3);
        WriteString(fOut, entry.message);
        fOut << '\n';
        Indent(fOut, 2);
        fOut << '}';
    }
    CloseArray(fOut, count, 1);
    Member(fOut, "schemaViolations", 1);
    count = 0;
    for (const TSchemaViolation& violation : end.violations) {
        NextElement(fOut, count, 2);
        fOut << "{\n";
        Member(fOut, "class", 3, true);
        WriteString(fOut, violation.className);
        Member(fOut, "property", 3);
        WriteString(fOut, violation.property);
        Member(fOut, "problem", 3);
        WriteString(fOut, violation.problem);
        fOut << '\n';
        Indent(fOut, 2);
        fOut << '}';
    }
    CloseArray(fOut, count, 1);
    fOut << "\n}\n";
}
