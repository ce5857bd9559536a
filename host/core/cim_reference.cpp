// References to CIM instances and their object-path text.
#include <boost/make_shared.hpp>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "vyn/cim_value.h"

namespace NZORVYN20 {

namespace {

const TCIMKeyMap& EmptyKeys() {
    static const TCIMKeyMap empty;
    return empty;
}

bool NeedsBackslash(char c) { return c == '"' || c == '\\'; }

// The position of the first '"' or '\\' in data from i on, or size. Sixteen characters are tested
// at a time where SSE2 is at hand, then eight at a time; the word that holds one is then read
// character by character.
size_t NextToEscape(const char* data, size_t i, size_t size) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        if (const int marks = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash))))
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(marks)));
    }
#endif
    const unsigned long long ones = 0x0101010101010101ULL;
    for (; i + 8 <= size; i += 8) {
        unsigned long long word;
        std::memcpy(&word, data + i, sizeof word);
        const unsigned long long quotes = word ^ (ones * '"');
        const unsigned long long backslashes = word ^ (ones * '\\');
        if ((((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes)) & (ones * 0x80))
            break;
    }
    while (i < size && !NeedsBackslash(data[i])) ++i;
    return i;
}

void AppendQuoted(std::string& path, std::string_view text) {
    const char* const data = text.data();
    const size_t size = text.size();
    // Counted first, so that room is made once; then the runs between go in one piece.
    size_t escapes = 0;
    for (size_t i = NextToEscape(data, 0, size); i < size; i = NextToEscape(data, i + 1, size))
        ++escapes;
    const size_t at = path.size();
    path.resize(at + size + escapes + 2);
    char* to = &path[at];
    *to++ = '"';
    size_t run = 0;
    for (size_t i = NextToEscape(data, 0, size); i < size; i = NextToEscape(data, i + 1, size)) {
        std::memcpy(to, data + run, i - run);
        to += i - run;
        *to++ = '\\';
        run = i;
    }
    std::memcpy(to, data + run, size - run);
    to[size - run] = '"';
}

// About the length of the reference's object path, so that it is made room for once.
size_t PathLengthGuess(const TCIMReference& reference) {
    size_t length = reference.GetClassName().size();
    for (const auto& key : reference.GetKeys()) {
        length += key.first.size() + 4;
        if (key.second.IsArray() || key.second.IsNull())
            length += 16;
        else if (key.second.GetType() == eCIMTypeString)
            length += key.second.GetString().size();
        else if (key.second.GetType() == eCIMTypeReference)
            length += 2 * PathLengthGuess(key.second.GetReference());
        else
            length += 20;
    }
    return length;
}

}  // namespace

void AppendValueText(std::string& out, const TCIMValue& value, const char* separator,
                     TAppendQuoted quote, const std::function<void()>& afterElement) {
    if (value.IsNull()) {
        out += "NULL";
    } else if (value.IsArray()) {
        out += '{';
        const TCIMValue::TArrayView elements = value.GetArray();
        const bool texts = elements.HoldsTexts();
        for (size_t i = 0; i < elements.size(); ++i) {
            if (i) out += separator;
            if (texts)
                quote(out, elements.TextAt(i));
            else
                AppendValueText(out, elements[i], separator, quote);
            if (afterElement) afterElement();
        }
        out += '}';
    } else if (value.GetType() == eCIMTypeString) {
        quote(out, value.GetString());
    } else if (value.GetType() == eCIMTypeReference) {
        quote(out, value.GetReference().ToObjectPath());
    } else {
        out += static_cast<std::string>(value);
    }
}

TCIMReference::TCIMReference() {}

TCIMReference::TCIMReference(boost::shared_ptr<ICIMNamespace> ns, const TCIMKeyMap& keys)
    : fNamespace(ns), fKeys(boost::make_shared<TCIMKeyMap>(keys)) {
    TCIMKeyMap::const_iterator creationClass = keys.find("CreationClassName");
    if (creationClass != keys.end() && creationClass->second.GetType() == eCIMTypeString &&
        !creationClass->second.IsArray())
        fClassName = static_cast<std::string>(creationClass->second);
}

TCIMReference::TCIMReference(boost::shared_ptr<ICIMNamespace> ns, const std::string& className,
                             const TCIMKeyMap& keys)
    : fNamespace(ns), fClassName(className), fKeys(boost::make_shared<TCIMKeyMap>(keys)) {}

const std::string& TCIMReference::GetClassName() const { return fClassName; }

const TCIMKeyMap& TCIMReference::GetKeys() const { return fKeys ? *fKeys : EmptyKeys(); }

const boost::shared_ptr<ICIMNamespace>& TCIMReference::GetNamespace() const { return fNamespace; }

void AppendKeyBinding(std::string& path, const std::string& name, const TCIMValue& value) {
    path += name;
    path += '=';
    AppendValueText(path, value, ",", &AppendQuoted);
}

std::string TCIMReference::ToObjectPath() const {
    std::string path;
    path.reserve(PathLengthGuess(*this));
    path += fClassName;
    const TCIMKeyMap& keys = GetKeys();
    bool first = true;
    for (TCIMKeyMap::const_iterator key = keys.begin(); key != keys.end(); ++key) {
        if (first) {
            if (!path.empty()) path += ".";
            first = false;
        } else {
            path += ",";
        }
        AppendKeyBinding(path, key->first, key->second);
    }
    return path;
}

bool TCIMReference::operator==(const TCIMReference& other) const {
    return fClassName == other.fClassName && GetKeys() == other.GetKeys();
}

}  // namespace NZORVYN20
