// Printing the report as MOF.
#include "mof_printer.h"

#include <cstdio>

using namespace NZORVYN20;

namespace {

std::string MOFString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\b':
                quoted += "\\b";
                break;
            case '\f':
                quoted += "\\f";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

// A comment line never breaks out of the comment, whatever the text holds.
std::string CommentText(const std::string& text) {
    std::string line;
    for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

std::string JoinClasses(const std::vector<std::string>& classes) {
    std::string joined;
    for (size_t i = 0; i < classes.size(); ++i) joined += (i ? ", " : "") + classes[i];
    return joined;
}

}  // namespace

std::string MOFValue(const TCIMValue& value) {
    if (value.IsNull()) return "NULL";
    if (value.IsArray()) {
        std::string text = "{";
        for (size_t i = 0; i < value.GetArray().size(); ++i)
            text += (i ? ", " : "") + MOFValue(value.GetArray()[i]);
        return text + "}";
    }
    if (value.GetType() == eCIMTypeString) return MOFString(value);
    if (value.GetType() == eCIMTypeReference) return MOFString(value.GetReference().ToObjectPath());
    return static_cast<std::string>(value);
}

std::string FormatMOF(const TInventoryReport& report) {
    std::string text = "// Plug-in " + CommentText(report.pluginName) + " " +
                       CommentText(report.pluginVersion) + ", interface " +
                       CommentText(report.interfaceVersion) + ", type " +
                       std::to_string(report.pluginType) + "\n";
    for (size_t r = 0; r < report.requests.size(); ++r) {
        const TRequestReport& request = report.requests[r];
        text += "\n// Request " + std::to_string(r + 1) + ": " +
                CommentText(JoinClasses(request.classes)) + "\n";
        if (request.failed)
            text += "// Request failed with status " + std::to_string(request.statusCode) + ": " +
                    CommentText(request.message) + "\n";
        for (const boost::shared_ptr<TCIMRepositoryInstance>& instance : request.instances) {
            const std::string path = instance->GetObjectPath();
            text += "\n";
            if (path != instance->GetClassName()) text += "// " + CommentText(path) + "\n";
            text += "instance of " + instance->GetClassName() + "\n{\n";
            for (const std::pair<std::string, TCIMValue>& property : instance->GetProperties())
                text += "    " + property.first + " = " + MOFValue(property.second) + ";\n";
            text += "};\n";
        }
    }
    if (!report.violations.empty()) {
        text += "\n";
        for (const TSchemaViolation& violation : report.violations)
            text += "// Schema violation: " + violation.className + "." +
                    CommentText(violation.property) + ": " + CommentText(violation.problem) + "\n";
    }
    return text;
}
