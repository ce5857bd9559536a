// Escaping text for the report writers.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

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

// Appends text, each character for which escape(c, buffer) gives a sequence replaced by it;
// buffer has room for 16 bytes. Printable ASCII other than '"' and '\' is never escaped. Runs of
// characters that stand as they are go in one piece.
template <typename TEscape>
void AppendEscaped(std::string& out, const std::string& text, TEscape escape) {
    // Printable ASCII other than '"' and '\\': the characters that are never escaped.
    struct TPlain {
        bool table[256];
        TPlain() {
            for (int c = 0; c < 256; ++c) table[c] = c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
        }
    };
    static const TPlain plain;
    const size_t size = text.size();
    size_t run = 0;  // start of the run of characters that stand as they are
    char buffer[16];
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (plain.table[static_cast<unsigned char>(c)]) continue;
        const char* sequence = escape(c, buffer);
        if (!sequence) continue;
        out.append(text, run, i - run);
        out += sequence;
        run = i + 1;
    }
    out.append(text, run, std::string::npos);
}

// True when text is plain ASCII, and so valid UTF-8 as it stands.
inline bool IsASCII(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD, the way
// nlohmann-json replaces them when it writes a string.
inline std::string ValidUTF8(const std::string& text) {
    typedef nlohmann::json json;
    return json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace))
        .get<std::string>();
}

// AppendEscaped of ValidUTF8(text), without a copy when text is ASCII.
template <typename TEscape>
void AppendValidEscaped(std::string& out, const std::string& text, TEscape escape) {
    if (IsASCII(text))
        AppendEscaped(out, text, escape);
    else
        AppendEscaped(out, ValidUTF8(text), escape);
}
