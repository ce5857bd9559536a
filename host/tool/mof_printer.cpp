// Printing the report as MOF.
#include "mof_printer.h"

#include <cstdio>

#include "text_escaping.h"

using namespace NZORVYN20;

namespace {

// A control character becomes a four-digit escape, so that hex letters after it are never read
// as part of it.
const char* MOFEscape(char c, char* buffer) {
    const char* escape = CommonEscape(c);
    if (!escape && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)) {
        std::snprintf(buffer, 16, "\\x%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        escape = buffer;
    }
    return escape;
}

// A string quoted and escaped; bytes that are not UTF-8 become U+FFFD.
void WriteString(std::string& out, std::string_view text) {
    out += '"';
    static const TEscapeTable escapes(MOFEscape);
    AppendValidEscaped(out, text, escapes);
    out += '"';
}

// A comment line never breaks out of the comment, whatever the text holds; bytes that are not
// UTF-8 become U+FFFD.
void WriteComment(std::string& out, std::string_view text) {
    static const TEscapeTable escapes(
        [](char c, char*) { return c == '\n' || c == '\r' ? " " : nullptr; });
    AppendValidEscaped(out, text, escapes);
}

}  // namespace

void TMOFWriter::Begin(const TPluginIdentity& plugin) {
    fText += "// Plug-in ";
    WriteComment(fText, plugin.name);
    fText += ' ';
    WriteComment(fText, plugin.version);
    fText += ", interface ";
    WriteComment(fText, plugin.interfaceVersion);
    fText += ", type " + std::to_string(plugin.type) + "\n";
}

void TMOFWriter::BeginRequest(const TRequestOutcome& request) {
    fText += "\n// Request " + std::to_string(++fRequests) + ": ";
    for (size_t i = 0; i < request.classes.size(); ++i) {
        if (i) fText += ", ";
        WriteComment(fText, request.classes[i]);
    }
    fText += '\n';
    if (request.failed) {
        fText += "// Request failed with status " + std::to_string(request.statusCode) + ": ";
        WriteComment(fText, request.message);
        fText += '\n';
    }
    for (const TRunFailure& run : request.failedRuns) {
        fText += "// Request incomplete: ";
        WriteComment(fText, FailedRunText(run));
        fText += '\n';
    }
}

void TMOFWriter::Instance(const TCIMRepositoryInstance& instance) {
    fPath.clear();
    instance.AppendObjectPath(fPath);
    fText += '\n';
    if (fPath != instance.GetClassName()) {
        fText += "// ";
        WriteComment(fText, fPath);
        fText += '\n';
    }
    fText += "instance of ";
    fText += instance.GetClassName();
    fText += "\n{\n";
    for (const std::pair<std::string, TCIMValue>& property : instance.GetProperties()) {
        fText += "    ";
        fText += property.first;
        fText += " = ";
        // Strings quoted and escaped, arrays in braces, a reference as its quoted object path,
        // NULL when empty; a long array is passed on in blocks as it is written.
        AppendValueText(fText, property.second, ", ", &WriteString, fSpill);
        fText += ";\n";
    }
    fText += "};\n";
    Flush(kBlock);
}

void TMOFWriter::End(const TReportEnd& end) {
    if (!end.violations.empty()) {
        fText += '\n';
        for (const TSchemaViolation& violation : end.violations) {
            fText += "// Schema violation: " + violation.className + ".";
            WriteComment(fText, violation.property);
            fText += ": ";
            WriteComment(fText, violation.problem);
            fText += '\n';
        }
    }
    Flush();
}
