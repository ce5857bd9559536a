// References to CIM instances and their object-path text.
#include <boost/make_shared.hpp>
#include <cstring>

#include "vyn/cim_value.h"

namespace NZORVYN20 {

namespace {

const TCIMKeyMap& EmptyKeys() {
    static const TCIMKeyMap empty;
    return empty;
}

bool NeedsBackslash(char c) { return c == '"' || c == '\\'; }

// Whether one of the eight bytes at p is '"' or '\\'.
bool HasQuoteOrBackslash(const char* p) {
    const unsigned long long ones = 0x0101010101010101ULL;
    unsigned long long word;
    std::memcpy(&word, p, sizeof word);
    const unsigned long long quotes = word ^ (ones * '"');
    const unsigned long long backslashes = word ^ (ones * '\\');
    return (((quotes - ones) & ~quotes) | ((backslashes - ones) & ~backslashes)) & (ones * 0x80);
}

void AppendQuoted(std::string& path, const std::string& text) {
    const char* const data = text.data();
    const size_t size = text.size();
    // Counted first, eight characters at a time, so that room is made once.
    size_t escapes = 0;
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
        if (HasQuoteOrBackslash(data + i))
            for (size_t k = i; k < i + 8; ++k) escapes += NeedsBackslash(data[k]);
    for (; i < size; ++i) escapes += NeedsBackslash(data[i]);
    const size_t at = path.size();
    path.resize(at + size + escapes + 2);
    char* to = &path[at];
    *to++ = '"';
    if (escapes == 0) {
        std::memcpy(to, data, size);
        to += size;
    } else {
        for (i = 0; i < size; ++i) {
            if (NeedsBackslash(data[i])) *to++ = '\\';
            *to++ = data[i];
        }
    }
    *to = '"';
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
                     TAppendQuoted quote) {
    if (value.IsNull()) {
        out += "NULL";
    } else if (value.IsArray()) {
        out += '{';
        for (size_t i = 0; i < value.GetArray().size(); ++i) {
            if (i) out += separator;
            AppendValueText(out, value.GetArray()[i], separator, quote);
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
