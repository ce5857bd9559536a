// The rules of the Prometheus text exposition format 0.0.4 that a writer's output must keep,
// checked by the fuzz targets themselves: HELP and TYPE once per family before its samples, the
// samples of a family together, valid metric and label names, label values escaped and valid
// UTF-8, numbers that read as numbers, no label twice, no series twice. A broken rule aborts,
// naming the line.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace exposition {

inline std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The line being checked, named when a rule is broken.
inline const std::string*& Line() {
    static const std::string* line = nullptr;
    return line;
}

inline void Check(bool condition) {
    if (condition) return;
    if (Line()) std::fprintf(stderr, "broken exposition line: %s\n", Line()->c_str());
    std::abort();
}

// True when text is UTF-8 whose every code point passes allowed.
template <typename TAllowed>
bool EveryCodePoint(const std::string& text, TAllowed allowed) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80         ? 1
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
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) ||
            !allowed(point))
            return false;
        i += length;
    }
    return true;
}

inline bool ValidUtf8(const std::string& text) {
    return EveryCodePoint(text, [](unsigned long) { return true; });
}

inline bool NameChar(char c, bool first, bool colon) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':') ||
           (!first && c >= '0' && c <= '9');
}

// The name at the start of text, as far as it goes; checks it is not empty.
inline size_t NameLength(const std::string& text, size_t from, bool colon) {
    size_t at = from;
    while (at < text.size() && NameChar(text[at], at == from, colon)) ++at;
    Check(at > from);
    return at - from;
}

inline bool NumberText(const std::string& text) {
    if (text == "NaN" || text == "+Inf" || text == "-Inf") return true;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// The rules of the text exposition format that the writer's output must keep.
inline void CheckExposition(const std::string& text) {
    Check(ValidUtf8(text));
    Check(text.empty() || text.back() == '\n');
    std::set<std::string> helped, typed, finished, series;
    std::string current;  // the family whose samples may follow
    for (const std::string& line : Split(text, '\n')) {
        Line() = &line;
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

}  // namespace exposition
