// Escaping text through a table made once: the runs of characters that stand as they are are
// found sixteen or eight at a time and copied in one piece. Object paths and the tool's writers
// escape with it.
#pragma once

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <stdexcept>
#include <string>
#include <string_view>

namespace NZORVYN20 {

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
// '\', or the size of text. Sixteen characters are tested at a time where SSE2 is at hand, then
// eight at a time.
inline size_t SkipPlain(std::string_view text, size_t i) {
    const char* data = text.data();
    const size_t size = text.size();
#ifdef __SSE2__
    // Signed bytes: below ' ' are the control characters and every byte above ASCII.
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i del = _mm_set1_epi8(0x7f);
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(x, space), _mm_cmpeq_epi8(x, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(x, backslash), _mm_cmpeq_epi8(x, del)));
        if (const int marks = _mm_movemask_epi8(special))
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(marks)));
    }
#endif
    while (i + 8 <= size && !SpecialByte(Load8(data + i))) i += 8;
    while (i < size && Plain(data[i])) ++i;
    return i;
}

}  // namespace textscan

// What each byte of a text becomes when it is escaped: its sequence, or nothing when it stands as
// it is. Made once from an escape function, so that escaping a text asks no function per byte.
class TEscapeTable {
  public:
    // escape(c, buffer) gives the sequence for c or null; buffer has room for 16 bytes. It is
    // asked for every byte but printable ASCII other than '"' and '\', which is never escaped.
    template <typename TEscape>
    explicit TEscapeTable(TEscape escape) {
        char buffer[16];
        for (int i = 0; i < 256; ++i) {
            fLength[i] = 0;
            const char c = static_cast<char>(i);
            if (textscan::Plain(c)) continue;
            const char* sequence = escape(c, buffer);
            if (!sequence) continue;
            const size_t length = std::strlen(sequence);
            if (length >= sizeof fSequence[i])
                throw std::length_error("an escape sequence is longer than 15 bytes");
            std::memcpy(fSequence[i], sequence, length);
            fLength[i] = static_cast<unsigned char>(length);
        }
    }
    // 0 when the byte stands as it is.
    size_t Length(unsigned char c) const { return fLength[c]; }
    const char* Sequence(unsigned char c) const { return fSequence[c]; }

  private:
    unsigned char fLength[256];
    char fSequence[256][16];
};

namespace textscan {

// The runs of AppendEscaped; with asciiOnly, false at the first byte above ASCII, out then to be
// cut back by the caller. The text is copied into out run by run with the sequences between, out
// being grown only when the sequences need more room than the text itself.
inline bool AppendEscapedRuns(std::string& out, std::string_view text, const TEscapeTable& table,
                              bool asciiOnly) {
    const char* const data = text.data();
    const size_t size = text.size();
    size_t i = SkipPlain(text, 0);
    if (i == size) {
        out.append(data, size);
        return true;
    }
    // out always has room for what is written so far and the rest of the text as it stands.
    size_t at = out.size();
    out.resize(at + size + size / 8 + 16);
    size_t run = 0;  // start of the run of characters that stand as they are
    for (; i < size; i = SkipPlain(text, i + 1)) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (asciiOnly && c >= 0x80) return false;
        const size_t length = table.Length(c);
        if (!length) continue;
        const size_t runLength = i - run;
        const size_t rest = size - i - 1;
        if (at + runLength + length + rest > out.size())
            out.resize(at + runLength + length + rest + rest / 4 + 16);
        char* const to = &out[at];
        std::memcpy(to, data + run, runLength);
        std::memcpy(to + runLength, table.Sequence(c), length);
        at += runLength + length;
        run = i + 1;
    }
    std::memcpy(&out[at], data + run, size - run);
    out.resize(at + size - run);
    return true;
}

}  // namespace textscan

// Appends text, each byte that table gives a sequence for replaced by it. Runs of characters that
// stand as they are go in one piece.
inline void AppendEscaped(std::string& out, std::string_view text, const TEscapeTable& table) {
    textscan::AppendEscapedRuns(out, text, table, false);
}

}  // namespace NZORVYN20
