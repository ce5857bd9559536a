// Printing the report as MOF.
#include "mof_printer.h"

#include <cstdio>

using namespace NZORVYN20;

namespace {

void WriteString(std::ostream& out, const std::string& text) {
    out.put('"');
    for (char c : text) {
        switch (c) {
            case '"':
                out << "\\\"";
                break;
            case '\\':
                out << "\\\\";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\t':
                out << "\\t";
                break;
            case '\b':
                out << "\\b";
                break;
            case '\f':
                out << "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out << escaped;
                } else {
                    out.put(c);
                }
        }
    }
    out.put('"');
}

// One value in MOF notation: strings quoted and escaped, arrays in braces, a reference as its
// quoted object path, NULL when empty.
void WriteValue(std::ostream& out, const TCIMValue& value) {
    if (value.IsNull()) {
        out << "NULL";
    } else if (value.IsArray()) {
        out.put('{');
        for (size_t i = 0; i < value.GetArray().size(); ++i) {
            if (i) out << ", ";
            WriteValue(out, value.GetArray()[i]);
        }
        out.put('}');
    } else if (value.GetType() == eCIMTypeString) {
        WriteString(out, value.GetString());
    } else if (value.GetType() == eCIMTypeReference) {
        WriteString(out, value.GetReference().ToObjectPath());
    } else {
        out << static_cast<std::string>(value);
    }
}

// A comment line never breaks out of the comment, whatever the text holds.
void WriteComment(std::ostream& out, const std::string& text) {
    for (char c : text) out.put((c == '\n' || c == '\r') ? ' ' : c);
}

}  // namespace

void TMOFWriter::Begin(const TPluginIdentity& plugin) {
    fOut << "// Plug-in ";
    WriteComment(fOut, plugin.name);
    fOut << ' ';
    WriteComment(fOut, plugin.version);
    fOut << ", interface ";
    WriteComment(fOut, plugin.interfaceVersion);
    fOut << ", type " << plugin.type << '\n';
}

void TMOFWriter::BeginRequest(const TRequestOutcome& request) {
    fOut << "\n// Request " << ++fRequests << ": ";
    for (size_t i = 0; i < request.classes.size(); ++i) {
        if (i) fOut << ", ";
        WriteComment(fOut, request.classes[i]);
    }
    fOut << '\n';
    if (request.failed) {
        fOut << "// Request failed with status " << request.statusCode << ": ";
        WriteComment(fOut, request.message);
        fOut << '\n';
    }
}

void TMOFWriter::Instance(const TCIMRepositoryInstance& instance) {
    const std::string path = instance.GetObjectPath();
    fOut << '\n';
    if (path != instance.GetClassName()) {
        fOut << "// ";
        WriteComment(fOut, path);
        fOut << '\n';
    }
    fOut << "instance of " << instance.GetClassName() << "\n{\n";
    for (const std::pair<std::string, TCIMValue>& property : instance.GetProperties()) {
        fOut << "    " << property.first << " = ";
        WriteValue(fOut, property.second);
        fOut << ";\n";
    }
    fOut << "};\n";
}

void TMOFWriter::End(const TReportEnd& end) {
    if (end.violations.empty()) return;
    fOut << '\n';
    for (const TSchemaViolation& violation : end.violations) {
        fOut << "// Schema violation: " << violation.className << '.';
        WriteComment(fOut, violation.property);
        fOut << ": ";
        WriteComment(fOut, violation.problem);
        fOut << '\n';
    }
}
