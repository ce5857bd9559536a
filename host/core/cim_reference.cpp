// References to CIM instances and their object-path text.
#include <boost/make_shared.hpp>
#include <utility>

#include "vyn/cim_value.h"
#include "vyn/escape_table.h"

namespace NZORVYN20 {

namespace {

const TCIMKeyMap& EmptyKeys() {
    // One map for all references without keys; being static, it outlives the reference that
    // GetKeys() returns.
    static const TCIMKeyMap empty;
    return empty;
}

// A text in double quotes, each '"' and '\' in it after a backslash.
void AppendQuoted(std::string& path, std::string_view text) {
    static const TEscapeTable escapes([](char c, char*) -> const char* {
        if (c == '"') return "\\\"";
        if (c == '\\') return "\\\\";
        return nullptr;
    });
    path += '"';
    AppendEscaped(path, text, escapes);
    path += '"';
}

// About the length of the reference's object path, so that it is made room for once.
size_t PathLengthGuess(const TCIMReference& reference) {
    size_t length = reference.GetClassName().size();
    for (const auto& key : reference.GetKeys()) {
        // The 4 covers the separator, '=' and two quotes: Disk with Id "7" gives 4 + (2 + 4) + 1 =
        // 11, the length of Disk.Id="7".
        length += key.first.size() + 4;
        // Rough figures will do, as a wrong guess costs only a regrowth or some spare room. Arrays
        // and nulls are sorted out first, so that GetString and GetReference are asked only of a
        // single value that is set. A nested path counts double, for the backslashes its quotes
        // gain.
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

// Null is tested before arrays and types. Array elements come back through this function unless
// they are texts, which go straight to quote. The caller's quote decides how strings and reference
// paths are delimited; other types go in unquoted. afterElement runs for elements of the outermost
// array only, since the inner call does not pass it on.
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
        quote(out, value.GetReferencePath());
    } else {
        out += static_cast<std::string>(value);
    }
}

TCIMReference::TCIMReference() {}

TCIMReference::TCIMReference(boost::shared_ptr<ICIMNamespace> ns, const TCIMKeyMap& keys)
    : fNamespace(ns), fKeys(boost::make_shared<TCIMKeyMap>(keys)) {
    // Without a CreationClassName that is a single string the class name stays empty, and
    // ToObjectPath() then starts with the first key.
    TCIMKeyMap::const_iterator creationClass = keys.find("CreationClassName");
    if (creationClass != keys.end() && creationClass->second.GetType() == eCIMTypeString &&
        !creationClass->second.IsArray())
        fClassName = static_cast<std::string>(creationClass->second);
}

TCIMReference::TCIMReference(boost::shared_ptr<ICIMNamespace> ns, const std::string& className,
                             const TCIMKeyMap& keys)
    : fNamespace(ns), fClassName(className), fKeys(boost::make_shared<TCIMKeyMap>(keys)) {}

// Takes over the caller's map instead of copying it, for keys built just for this reference.
TCIMReference::TCIMReference(boost::shared_ptr<ICIMNamespace> ns, const std::string& className,
                             TCIMKeyMap&& keys)
    : fNamespace(std::move(ns)),
      fClassName(className),
      fKeys(boost::make_shared<TCIMKeyMap>(std::move(keys))) {}

const std::string& TCIMReference::GetClassName() const { return fClassName; }

const TCIMKeyMap& TCIMReference::GetKeys() const { return fKeys ? *fKeys : EmptyKeys(); }

const boost::shared_ptr<ICIMNamespace>& TCIMReference::GetNamespace() const { return fNamespace; }

void AppendKeyBinding(std::string& path, const std::string& name, const TCIMValue& value) {
    path += name;
    path += '=';
    // A reference as key is quoted like a string, so the quotes in its own path get backslashes:
    // Disk="Disk.Id=\"7\"".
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
            // The dot only parts a class name from its keys: without a name the path is Id="7",
            // not .Id="7".
            if (!path.empty()) path += ".";
            first = false;
        } else {
            path += ",";
        }
        AppendKeyBinding(path, key->first, key->second);
    }
    return path;
}

// The namespace is left out of the comparison, and a missing key map counts as an empty one.
bool TCIMReference::operator==(const TCIMReference& other) const {
    return fClassName == other.fClassName && GetKeys() == other.GetKeys();
}

}  // namespace NZORVYN20
