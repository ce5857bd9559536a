// The Prometheus writer over any set of published instances: the input is read as instances, one
// property a line, and whatever they hold, the text the writer makes must keep the rules of the
// text exposition format 0.0.4, which the target checks itself (see exposition_check.h).
//
// Input lines: "@CLASS" starts an instance; "NAME=TYPE:VALUE" sets a property, TYPE one of s, u8,
// u16, u32, u64, i32, as (texts split at "|"), ai (numbers split at ","); "!" ends a failed
// request, "." an answered one; "~UDTF" sets the run's facts from four digits (up, utilities
// found, driver missing, failed utility runs).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "exposition_check.h"
#include "prometheus_printer.h"

using namespace NZORVYN20;

namespace {

using exposition::Split;

unsigned long long Unsigned(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 10);
}

bool Value(const std::string& type, const std::string& text, TCIMValue& value) {
    if (type == "s") {
        value = TCIMValue(text);
    } else if (type == "u8") {
        value = TCIMValue(static_cast<unsigned char>(Unsigned(text)));
    } else if (type == "u16") {
        value = TCIMValue(static_cast<unsigned short>(Unsigned(text)));
    } else if (type == "u32") {
        value = TCIMValue(static_cast<unsigned int>(Unsigned(text)));
    } else if (type == "u64") {
        value = TCIMValue(static_cast<unsigned long long>(Unsigned(text)));
    } else if (type == "i32") {
        value = TCIMValue(static_cast<int>(std::strtol(text.c_str(), nullptr, 10)));
    } else if (type == "as" || type == "ai") {
        std::vector<TCIMValue> elements;
        for (const std::string& element : Split(text, type == "as" ? '|' : ','))
            elements.push_back(type == "as" ? TCIMValue(element)
                                            : TCIMValue(static_cast<int>(
                                                  std::strtol(element.c_str(), nullptr, 10))));
        value = TCIMValue(TCIMValue::TCIMType(type == "as" ? eCIMTypeString : eCIMTypeSInt32), 0,
                          elements);
    } else {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TPrometheusWriter writer;
    TInventoryRunFacts facts;
    facts.utilityFailuresKnown = true;
    std::string className;
    TPrometheusWriter::TProperties properties;
    bool open = false;
    const auto commit = [&] {
        if (open) writer.AddInstance(className, properties);
        properties.clear();
        open = false;
    };
    for (const std::string& line :
         Split(std::string(reinterpret_cast<const char*>(data), size), '\n')) {
        if (line.empty()) continue;
        if (line[0] == '@') {
            commit();
            className = line.substr(1);
            open = true;
        } else if (line == "!" || line == ".") {
            commit();
            writer.AddRequestResult(line == "!");
        } else if (line[0] == '~' && line.size() >= 5) {
            facts.up = line[1] != '0';
            facts.utilitiesFoundKnown = true;
            facts.utilitiesFound = static_cast<unsigned>(line[2] - '0') & 7;
            facts.driverMissing = line[3] != '0';
            facts.utilityFailures = static_cast<unsigned>(line[4]);
        } else {
            const size_t equals = line.find('=');
            const size_t colon = line.find(':', equals == std::string::npos ? 0 : equals);
            TCIMValue value;
            if (equals == std::string::npos || colon == std::string::npos ||
                !Value(line.substr(equals + 1, colon - equals - 1), line.substr(colon + 1), value))
                continue;
            properties.emplace_back(line.substr(0, equals), value);
        }
    }
    commit();
    exposition::CheckExposition(writer.Text(facts));
    return 0;
}
