// References to CIM instances and their object-path text.
#include <boost/make_shared.hpp>

#include "vyn/cim_value.h"

namespace NZORVYN20 {

namespace {

const TCIMKeyMap& EmptyKeys() {
    static const TCIMKeyMap empty;
    return empty;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string KeyValueText(const TCIMValue& value) {
    if (value.IsNull()) return "NULL";
    if (value.IsArray()) {
        std::string text = "{";
        for (size_t i = 0; i < value.GetArray().size(); ++i) {
            if (i) text += ",";
            text += KeyValueText(value.GetArray()[i]);
        }
        return text + "}";
    }
    if (value.GetType() == eCIMTypeString) return Quoted(value);
    if (value.GetType() == eCIMTypeReference) return Quoted(value.GetReference().ToObjectPath());
    return static_cast<std::string>(value);
}

}  // namespace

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
        path += key->first + "=" + KeyValueText(key->second);
    }
    return path;
}

bool TCIMReference::operator==(const TCIMReference& other) const {
    return fClassName == other.fClassName && GetKeys() == other.GetKeys();
}

}  // namespace NZORVYN20
