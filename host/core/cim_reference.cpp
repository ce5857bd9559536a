// References to CIM instances and their object-path text.
#include <boost/make_shared.hpp>

#include "vyn/cim_value.h"

namespace NZORVYN20 {

namespace {

const TCIMKeyMap& EmptyKeys() {
    static const TCIMKeyMap empty;
    return empty;
}

void AppendQuoted(std::string& path, std::string_view text) {
    path += '"';
    // The runs between the characters to escape go in one piece.
    const char* data = text.data();
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (data[i] != '"' && data[i] != '\\') continue;
        path.append(data + run, i - run);
        path += '\\';
        run = i;
    }
    path.append(text, run, std::string::npos);
    path += '"';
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
    std::string path = fClassName;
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
