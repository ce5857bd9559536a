// Printing the report as JSON. The layout is that of nlohmann-json's dump with an indent of two (a
// member or element per line, an empty array as "[]"), except that a property's array value
// stands on one line, as its compact dump.
#include "json_printer.h"

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "text_escaping.h"

using namespace NZORVYN20;

namespace {

void Indent(std::string& out, int level) {
    // Copied from a line of spaces: cheaper than filling, as every member starts with one.
    static const char kSpaces[] = "                                ";
    const size_t width = 2 * static_cast<size_t>(level);
    if (width < sizeof kSpaces)
        out.append(kSpaces, width);
    else
        out.append(width, ' ');
}

const char* JSONEscape(char c, char* buffer) {
    const char* escape = CommonEscape(c);
    if (!escape && static_cast<unsigned char>(c) < 0x20) {
        std::snprintf(buffer, 16, "\\u%04x", static_cast<unsigned>(c));
        escape = buffer;
    }
    return escape;
}

// A string as a JSON string, escaped as nlohmann-json escapes it; bytes that are not UTF-8 are
// replaced.
void WriteString(std::string& out, std::string_view text) {
    out += '"';
    static const TEscapeTable escapes(JSONEscape);
    AppendValidEscaped(out, text, escapes);
    out += '"';
}

template <typename TNumber>
void WriteNumber(std::string& out, TNumber number) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// Starts the next element of an array at the given level: the opening bracket before the first.
void NextElement(std::string& out, size_t& count, int level) {
    out += count++ == 0 ? "[\n" : ",\n";
    Indent(out, level);
}

// Closes an array of count elements opened by NextElement; "[]" when it has none.
void CloseArray(std::string& out, size_t count, int level) {
    if (count == 0) {
        out += "[]";
        return;
    }
    out += '\n';
    Indent(out, level);
    out += ']';
}

void WriteStrings(std::string& out, const std::vector<std::string>& texts, int level) {
    size_t count = 0;
    for (const std::string& text : texts) {
        NextElement(out, count, level + 1);
        WriteString(out, text);
    }
    CloseArray(out, count, level);
}

// A value at the given level; afterElement is called after each element of an array.
void WriteValue(std::string& out, const TCIMValue& value, int level,
                const std::function<void()>& afterElement = {}) {
    if (value.IsNull()) {
        out += "null";
        return;
    }
    if (value.IsArray()) {
        // On one line, as a compact dump writes it: an element costs its text and a comma, not a
        // line and its indent, which would make a report of many empty lines (a utility's bare
        // CRs) many times the size of what the utility printed.
        const TCIMValue::TArrayView elements = value.GetArray();
        const bool texts = elements.HoldsTexts();
        out += '[';
        for (size_t i = 0; i < elements.size(); ++i) {
            if (i != 0) out += ',';
            if (texts)
                WriteString(out, elements.TextAt(i));
            else
                WriteValue(out, elements[i], level + 1);
            if (afterElement) afterElement();
        }
        out += ']';
        return;
    }
    switch (value.GetType()) {
        case eCIMTypeString:
            WriteString(out, value.GetString());
            break;
        case eCIMTypeReference:
            WriteString(out, value.GetReferencePath());
            break;
        case eCIMTypeBoolean:
            out += value.GetUnsigned() != 0 ? "true" : "false";
            break;
        case eCIMTypeSInt8:
        case eCIMTypeSInt16:
        case eCIMTypeSInt32:
        case eCIMTypeSInt64:
            WriteNumber(out, value.GetSigned());
            break;
        default:
            WriteNumber(out, value.GetUnsigned());
    }
}

// The name of a type as a JSON string, the names of the schema's types made once.
void WriteTypeName(std::string& out, ECIMType type, bool isArray) {
    static const int kTypes = eCIMTypeReference + 1;
    struct TNames {
        std::string quoted[kTypes][2];
        TNames() {
            for (int index = 0; index < kTypes; ++index)
                for (int array = 0; array < 2; ++array)
                    WriteString(quoted[index][array],
                                CIMTypeName(static_cast<ECIMType>(index), array != 0));
        }
    };
    static const TNames names;
    const int index = static_cast<int>(type);
    if (index >= 0 && index < kTypes)
        out += names.quoted[index][isArray ? 1 : 0];
    else
        WriteString(out, CIMTypeName(type, isArray));
}

// The value's own type; for NULL the declared one, so that every property names a type.
void WriteTypeName(std::string& out, const TCIMRepositoryInstance& instance,
                   const std::string& property, const TCIMValue& value) {
    if (!value.IsNull()) return WriteTypeName(out, value.GetType(), value.IsArray());
    const TSchemaProperty* declared = instance.GetSchemaClass().FindProperty(property);
    if (!declared) return WriteString(out, "null");
    WriteTypeName(out, declared->type, declared->isArray);
}

// "name": at the given level, after a comma and line break unless it is the first member.
void Member(std::string& out, const char* name, int level, bool first = false) {
    if (!first) out += ",\n";
    Indent(out, level);
    out += '"';
    out += name;
    out += "\": ";
}

typedef std::pair<const char*, const std::string*> TTextMember;

// Members that are all texts, at the given level, the first without a comma before it.
void TextMembers(std::string& out, int level, std::initializer_list<TTextMember> members) {
    bool first = true;
    for (const TTextMember& member : members) {
        Member(out, member.first, level, first);
        WriteString(out, *member.second);
        first = false;
    }
}

void CloseObject(std::string& out, int level) {
    out += '\n';
    Indent(out, level);
    out += '}';
}

// {"numberName": number, "textName": "text"}, its members at level + 1.
void NumberAndText(std::string& out, int level, const char* numberName, int number,
                   const char* textName, const std::string& text) {
    out += "{\n";
    Member(out, numberName, level + 1, true);
    WriteNumber(out, static_cast<long long>(number));
    Member(out, textName, level + 1);
    WriteString(out, text);
    CloseObject(out, level);
}

// One of the arrays that close the report, at level 1: write(out, item) writes each element.
template <typename TItems, typename TWrite>
void ClosingArray(std::string& out, const TItems& items, TWrite write) {
    size_t count = 0;
    for (const auto& item : items) {
        NextElement(out, count, 2);
        write(out, item);
    }
    CloseArray(out, count, 1);
}

}  // namespace

void TJSONWriter::Begin(const TPluginIdentity& plugin) {
    fText += "{\n";
    Member(fText, "formatVersion", 1, true);
    fText += '1';
    Member(fText, "plugin", 1);
    fText += "{\n";
    TextMembers(fText, 2,
                {{"name", &plugin.name},
                 {"version", &plugin.version},
                 {"interfaceVersion", &plugin.interfaceVersion}});
    Member(fText, "type", 2);
    WriteNumber(fText, static_cast<long long>(plugin.type));
    CloseObject(fText, 1);
    Member(fText, "requests", 1);
}

void TJSONWriter::BeginRequest(const TRequestOutcome& request) {
    NextElement(fText, fRequests, 2);
    fText += "{\n";
    Member(fText, "classes", 3, true);
    WriteStrings(fText, request.classes, 3);
    Member(fText, "error", 3);
    if (request.failed || !request.failedRuns.empty()) {
        // A request answered from a collection with failed runs is incomplete: status 1 (Failed)
        // naming the runs, after the request's own failure if it has one.
        std::string message = request.failed ? request.message : std::string();
        for (const TRunFailure& run : request.failedRuns)
            message += (message.empty() ? "" : "; ") + FailedRunText(run);
        NumberAndText(fText, 3, "statusCode",
                      request.failed ? request.statusCode : TVYNStatusCode::kFailed, "message",
                      message);
    } else {
        fText += "null";
    }
    Member(fText, "instances", 3);
    fInstances = 0;
}

void TJSONWriter::Instance(const TCIMRepositoryInstance& instance) {
    NextElement(fText, fInstances, 4);
    fText += "{\n";
    Member(fText, "class", 5, true);
    WriteString(fText, instance.GetClassName());
    Member(fText, "path", 5);
    fPath.clear();
    instance.AppendObjectPath(fPath);
    WriteString(fText, fPath);
    Member(fText, "properties", 5);
    // The fixed parts of a property's object at levels 6 and 7, each written in one piece.
    struct TPropertyParts {
        std::string name, type, value, close;
        TPropertyParts() {
            name = "{\n";
            Member(name, "name", 7, true);
            Member(type, "type", 7);
            Member(value, "value", 7);
            CloseObject(close, 6);
        }
    };
    static const TPropertyParts parts;
    size_t count = 0;
    for (const std::pair<std::string, TCIMValue>& property : instance.GetProperties()) {
        NextElement(fText, count, 6);
        fText += parts.name;
        WriteString(fText, property.first);
        fText += parts.type;
        WriteTypeName(fText, instance, property.first, property.second);
        fText += parts.value;
        WriteValue(fText, property.second, 7, fSpill);
        fText += parts.close;
    }
    CloseArray(fText, count, 5);
    CloseObject(fText, 4);
    Flush(kBlock);
}

void TJSONWriter::EndRequest() {
    CloseArray(fText, fInstances, 3);
    CloseObject(fText, 2);
    Flush();
}

std::string TJSONWriter::CloseAfterStop() const {
    if (fRequests == 0 && fText.empty()) return EmptyReport();
    // Before the first request, the text gathered is all there is of the report.
    std::string close = fRequests == 0 ? fText : std::string();
    CloseArray(close, fRequests, 1);
    close += "\n}\n";
    return close;
}

std::string TJSONWriter::EmptyReport() {
    std::string report = "{\n";
    Member(report, "formatVersion", 1, true);
    report += '1';
    Member(report, "requests", 1);
    CloseArray(report, 0, 1);
    report += "\n}\n";
    return report;
}

void TJSONWriter::End(const TReportEnd& end) {
    CloseArray(fText, fRequests, 1);
    Member(fText, "log", 1);
    ClosingArray(fText, end.log, [](std::string& out, const TLogEntry& entry) {
        NumberAndText(out, 2, "level", entry.level, "message", entry.message);
    });
    Member(fText, "schemaViolations", 1);
    ClosingArray(fText, end.violations, [](std::string& out, const TSchemaViolation& violation) {
        out += "{\n";
        TextMembers(out, 3,
                    {{"class", &violation.className},
                     {"property", &violation.property},
                     {"problem", &violation.problem}});
        CloseObject(out, 2);
    });
    Member(fText, "utilityFailures", 1);
    ClosingArray(fText, end.utilityFailures, [](std::string& out, const TRunFailure& failure) {
        out += "{\n";
        TextMembers(out, 3, {{"command", &failure.command}, {"reason", &failure.reason}});
        CloseObject(out, 2);
    });
    fText += "\n}\n";
    Flush();
}
