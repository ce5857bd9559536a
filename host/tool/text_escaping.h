// Escaping text for the report writers.
#pragma once

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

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

namespace textscan {

const unsigned long long kOnes = 0x0101010101010101ULL;
const unsigned long long kHighs = 0x8080808080808080ULL;

inline unsigned long long Load8(const char* p) {
    unsigned long long x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Nonzero when one of the eight bytes of x is zero.
inline unsigned long long ZeroByte(unsigned long long x) { return (x - kOnes) & ~x & kHighs; }

// Nonzero when one of the eight bytes of x is not printable ASCII, or is '"' or '\'.
inline unsigned long long SpecialByte(unsigned long long x) {
    return (x & kHighs) | ((x - kOnes * 0x20) & ~x & kHighs) | ZeroByte(x ^ (kOnes * 0x7f)) |
           ZeroByte(x ^ (kOnes * '"')) | ZeroByte(x ^ (kOnes * '\\'));
}

inline bool Plain(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7f && u != '"' && u != '\\';
}

// The position of the first character from i on that is not printable ASCII other than '"' and
// '\', or the size of text. Eight characters are tested at a time.
inline size_t SkipPlain(std::string_view text, size_t i) {
    const char* data = text.data();
    const size_t size = text.size();
    while (i + 8 <= size && !SpecialByte(Load8(data + i))) i += 8;
    while (i < size && Plain(data[i])) ++i;
    return i;
}

// The runs of AppendEscaped; with asciiOnly, false at the first byte above ASCII, out then
// holding part of text.
template <typename TEscape>
bool AppendEscapedRuns(std::string& out, std::string_view text, TEscape escape, bool asciiOnly) {
    const size_t size = text.size();
    size_t run = 0;  // start of the run of characters that stand as they are
    char buffer[16];
    for (size_t i = SkipPlain(text, 0); i < size; i = SkipPlain(text, i + 1)) {
        if (asciiOnly && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        const char* sequence = escape(text[i], buffer);
        if (!sequence) continue;
        out.append(text, run, i - run);
        out += sequence;
        run = i + 1;
    }
    out.append(text, run, std::string::npos);
    return true;
}

}  // namespace textscan

// Appends text, each character for which escape(c, buffer) gives a sequence replaced by it;
// buffer has room for 16 bytes. Printable ASCII other than '"' and '\' is never escaped. Runs of
// characters that stand as they are go in one piece.
template <typename TEscape>
void AppendEscaped(std::string& out, std::string_view text, TEscape escape) {
    textscan::AppendEscapedRuns(out, text, escape, false);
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
template <typename TEscape>
void AppendValidEscaped(std::string& out, std::string_view text, TEscape escape) {
    const size_t mark = out.size();
    if (textscan::AppendEscapedRuns(out, text, escape, true)) return;
    out.resize(mark);
    AppendEscaped(out, ValidUTF8(text), escape);
}
