// Escaping text for the report writers.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "vyn/escape_table.h"

using NZORVYN20::AppendEscaped;
using NZORVYN20::TEscapeTable;
namespace textscan = NZORVYN20::textscan;

// The backslash sequence that MOF and JSON share for c, or null.
inline const char* CommonEscape(char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        default:
            return nullptr;
    }
}

// True when text is plain ASCII, and so valid UTF-8 as it stands.
inline bool IsASCII(std::string_view text) {
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
        if (textscan::Load8(data + i) & textscan::kHighs) return false;
    for (; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
    return true;
}

// text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD, the way
// nlohmann-json replaces them when it writes a string.
inline std::string ValidUTF8(std::string_view text) {
    typedef nlohmann::json json;
    return json::parse(json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace))
        .get<std::string>();
}

// AppendEscaped of ValidUTF8(text), without a copy when text is ASCII: the text is escaped as it
// stands until a byte above ASCII shows that it needs the copy.
inline void AppendValidEscaped(std::string& out, std::string_view text, const TEscapeTable& table) {
    const size_t mark = out.size();
    if (textscan::AppendEscapedRuns(out, text, table, true)) return;
    out.resize(mark);
    AppendEscaped(out, ValidUTF8(text), table);
}
