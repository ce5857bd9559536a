// Printing the report as JSON.
#include "json_printer.h"

using namespace NZORVYN20;
using json = nlohmann::ordered_json;

namespace {

json ValueToJSON(const TCIMValue& value) {
    if (value.IsNull()) return nullptr;
    if (value.IsArray()) {
        json elements = json::array();
        for (const TCIMValue& element : value.GetArray()) elements.push_back(ValueToJSON(element));
        return elements;
    }
    switch (value.GetType()) {
        case eCIMTypeString:
            return static_cast<std::string>(value);
        case eCIMTypeReference:
            return value.GetReference().ToObjectPath();
        case eCIMTypeBoolean:
            return value.GetUnsigned() != 0;
        case eCIMTypeSInt8:
        case eCIMTypeSInt16:
        case eCIMTypeSInt32:
        case eCIMTypeSInt64:
            return value.GetSigned();
        default:
            return value.GetUnsigned();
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

json InstanceToJSON(const TCIMRepositoryInstance& instance) {
    json properties = json::array();
    for (const std::pair<std::string, TCIMValue>& property : instance.GetProperties())
        properties.push_back({{"name", property.first},
                              {"type", TypeName(instance, property.first, property.second)},
                              {"value", ValueToJSON(property.second)}});
    return {{"class", instance.GetClassName()},
            {"path", instance.GetObjectPath()},
            {"properties", properties}};
}

}  // namespace

nlohmann::ordered_json ReportToJSON(const TInventoryReport& report) {
    json requests = json::array();
    for (const TRequestReport& request : report.requests) {
        json instances = json::array();
        for (const boost::shared_ptr<TCIMRepositoryInstance>& instance : request.instances)
            instances.push_back(InstanceToJSON(*instance));
        json error = nullptr;
        if (request.failed)
            error = {{"statusCode", request.statusCode}, {"message", request.message}};
        requests.push_back(
            {{"classes", request.classes}, {"error", error}, {"instances", instances}});
    }
    json log = json::array();
    for (const TLogEntry& entry : report.log)
        log.push_back({{"level", entry.level}, {"message", entry.message}});
    json violations = json::array();
    for (const TSchemaViolation& violation : report.violations)
        violations.push_back({{"class", violation.className},
                              {"property", violation.property},
                              {"problem", violation.problem}});
    json failures = json::array();
    for (const TRunFailure& failure : report.utilityFailures)
        failures.push_back({{"command", failure.command}, {"reason", failure.reason}});
    return {{"plugin",
             {{"name", report.pluginName},
              {"version", report.pluginVersion},
              {"interfaceVersion", report.interfaceVersion},
              {"type", report.pluginType}}},
            {"requests", requests},
            {"log", log},
            {"schemaViolations", violations},
            {"utilityFailures", failures}};
}

std::string FormatJSON(const TInventoryReport& report) {
    return ReportToJSON(report).dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
