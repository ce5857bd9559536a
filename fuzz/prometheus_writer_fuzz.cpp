// The Prometheus writer over any set of published instances: the input is read as instances, one
// property a line, and whatever they hold, the text the writer makes must keep the rules of the
// text exposition format 0.0.4, which the target checks itself: HELP and TYPE once per family
// before its samples, the samples of a family together, valid metric and label names, label values
// escaped and valid UTF-8, numbers that read as numbers, no label twice, no series twice.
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

#include "prometheus_printer.h"

using namespace NZORVYN20;

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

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

// The line being checked, named when a rule is broken.
const std::string* gLine = nullptr;

void Check(bool condition) {
    if (condition) return;
    if (gLine) std::fprintf(stderr, "broken exposition line: %s\n", gLine->c_str());
    std::abort();
}

bool ValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80         ? 1
                        : (c >> 5) == 6  ? 2
                        : (c >> 4) == 14 ? 3
                        : (c >> 3) == 30 ? 4
                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        unsigned long point = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        static const unsigned long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

bool NameChar(char c, bool first, bool colon) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':') ||
           (!first && c >= '0' && c <= '9');
}

// The name at the start of text, as far as it goes; checks it is not empty.
size_t NameLength(const std::string& text, size_t from, bool colon) {
    size_t at = from;
    while (at < text.size() && NameChar(text[at], at == from, colon)) ++at;
    Check(at > from);
    return at - from;
}

bool NumberText(const std::string& text) {
    if (text == "NaN" || text == "+Inf" || text == "-Inf") return true;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// The rules of the text exposition format that the writer's output must keep.
void CheckExposition(const std::string& text) {
    Check(ValidUtf8(text));
    Check(text.empty() || text.back() == '\n');
    std::set<std::string> helped, typed, finished, series;
    std::string current;  // the family whose samples may follow
    for (const std::string& line : Split(text, '\n')) {
        gLine = &line;
        Check(!line.empty());
        if (line.compare(0, 7, "# HELP ") == 0 || line.compare(0, 7, "# TYPE ") == 0) {
            const size_t length = NameLength(line, 7, true);
            const std::string name = line.substr(7, length);
            Check(line.size() > 7 + length && line[7 + length] == ' ');
            Check(finished.count(name) == 0 && name != current);
            if (line[2] == 'H') {
                Check(helped.insert(name).second && typed.count(name) == 0);
            } else {
                Check(line.substr(8 + length) == "gauge");
                Check(typed.insert(name).second);
                if (!current.empty()) finished.insert(current);
                current = name;
            }
            continue;
        }
        Check(line[0] != '#');
        const size_t length = NameLength(line, 0, true);
        Check(line.substr(0, length) == current);
        size_t at = length;
        std::map<std::string, std::string> labels;
        if (at < line.size() && line[at] == '{') {
            ++at;
            while (at < line.size() && line[at] != '}') {
                const size_t nameLength = NameLength(line, at, false);
                const std::string label = line.substr(at, nameLength);
                Check(label.compare(0, 2, "__") != 0);
                at += nameLength;
                Check(line.compare(at, 2, "=\"") == 0);
                at += 2;
                std::string value;
                for (; at < line.size() && line[at] != '"'; ++at) {
                    if (line[at] == '\\') {
                        Check(at + 1 < line.size());
                        const char escaped = line[++at];
                        Check(escaped == '\\' || escaped == '"' || escaped == 'n');
                    }
                    value += line[at];
                }
                Check(at < line.size());
                ++at;
                Check(labels.insert(std::make_pair(label, value)).second);
                if (at < line.size() && line[at] == ',') ++at;
            }
            Check(at < line.size());
            ++at;
        }
        Check(at < line.size() && line[at] == ' ');
        Check(NumberText(line.substr(at + 1)));  // a value, and no time stamp
        std::string key = current;
        for (const auto& label : labels) key += "\n" + label.first + "=" + label.second;
        Check(series.insert(key).second);
    }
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
    CheckExposition(writer.Text(facts));
    return 0;
}
