#include "cimxml_request.h"

#include <boost/make_shared.hpp>
#include <cctype>
#include <cstring>
#include <pugixml.hpp>

namespace {

// Nested references deeper than this are refused (a reference key of a reference key ...).
const int kMaxReferenceDepth = 8;

[[noreturn]] void Fail(const std::string& message) {
    throw TCimRequestError(message, std::string(), std::string());
}

bool Is(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

std::string RequiredAttribute(const pugi::xml_node& node, const char* attribute) {
    const pugi::xml_attribute found = node.attribute(attribute);
    if (!found || !*found.value())
        Fail(std::string(node.name()) + " without " + attribute + " attribute");
    return found.value();
}

// The first element child of node, or an empty node.
pugi::xml_node FirstElement(const pugi::xml_node& node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) return child;
    return pugi::xml_node();
}

// "root/cimv2" from a LOCALNAMESPACEPATH.
std::string NamespacePath(const pugi::xml_node& localPath) {
    std::string path;
    for (pugi::xml_node part = localPath.first_child(); part; part = part.next_sibling()) {
        if (!Is(part, "NAMESPACE")) continue;
        if (!path.empty()) path += '/';
        path += RequiredAttribute(part, "NAME");
    }
    if (path.empty()) Fail("LOCALNAMESPACEPATH without NAMESPACE");
    return path;
}

TObjectName ReadInstanceName(const pugi::xml_node& node, int depth);

// The instance name inside a VALUE.REFERENCE, whatever path form carries it.
TObjectName ReadReference(const pugi::xml_node& reference, int depth) {
    if (depth > kMaxReferenceDepth) Fail("references nested too deeply");
    const pugi::xml_node inner = FirstElement(reference);
    if (Is(inner, "INSTANCENAME")) return ReadInstanceName(inner, depth + 1);
    if (Is(inner, "INSTANCEPATH") || Is(inner, "LOCALINSTANCEPATH")) {
        const pugi::xml_node name = inner.child("INSTANCENAME");
        if (!name) Fail(std::string(inner.name()) + " without INSTANCENAME");
        return ReadInstanceName(name, depth + 1);
    }
    TObjectName className;
    if (Is(inner, "CLASSNAME")) {
        className.className = RequiredAttribute(inner, "NAME");
        return className;
    }
    if (Is(inner, "CLASSPATH") || Is(inner, "LOCALCLASSPATH")) {
        const pugi::xml_node name = inner.child("CLASSNAME");
        if (!name) Fail(std::string(inner.name()) + " without CLASSNAME");
        className.className = RequiredAttribute(name, "NAME");
        return className;
    }
    Fail("VALUE.REFERENCE without an object path");
}

TKeyValue ReadKeyValue(const pugi::xml_node& node, int depth) {
    TKeyValue value;
    if (Is(node, "VALUE.REFERENCE")) {
        value.kind = TKeyValue::eReference;
        value.reference = boost::make_shared<TObjectName>(ReadReference(node, depth));
        return value;
    }
    if (!Is(node, "KEYVALUE")) Fail("key binding without KEYVALUE or VALUE.REFERENCE");
    const std::string type = node.attribute("VALUETYPE").as_string("string");
    if (type == "string") {
        value.kind = TKeyValue::eString;
    } else if (type == "numeric") {
        value.kind = TKeyValue::eNumeric;
    } else if (type == "boolean") {
        value.kind = TKeyValue::eBoolean;
    } else {
        Fail("KEYVALUE of unknown VALUETYPE " + type);
    }
    value.text = node.child_value();
    return value;
}

TObjectName ReadInstanceName(const pugi::xml_node& node, int depth) {
    TObjectName name;
    name.isInstance = true;
    name.className = RequiredAttribute(node, "CLASSNAME");
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        if (Is(child, "KEYBINDING")) {
            const std::string keyName = RequiredAttribute(child, "NAME");
            const pugi::xml_node valueNode = FirstElement(child);
            if (!valueNode) Fail("KEYBINDING " + keyName + " without a value");
            name.keys.push_back(std::make_pair(keyName, ReadKeyValue(valueNode, depth)));
        } else if (Is(child, "KEYVALUE") || Is(child, "VALUE.REFERENCE")) {
            // The single-key form, without the key's name.
            name.keys.push_back(std::make_pair(std::string(), ReadKeyValue(child, depth)));
        } else {
            Fail(std::string("unexpected ") + child.name() + " in INSTANCENAME");
        }
    }
    return name;
}

TParameter ReadParameter(const pugi::xml_node& parameter) {
    TParameter value;
    const pugi::xml_node content = FirstElement(parameter);
    if (!content) return value;  // NULL
    if (Is(content, "VALUE")) {
        value.kind = TParameter::eValue;
        value.value = content.child_value();
    } else if (Is(content, "VALUE.ARRAY")) {
        value.kind = TParameter::eArray;
        for (pugi::xml_node element = content.first_child(); element;
             element = element.next_sibling()) {
            if (element.type() != pugi::node_element) continue;
            if (!Is(element, "VALUE")) Fail("VALUE.ARRAY holds " + std::string(element.name()));
            value.values.push_back(element.child_value());
        }
    } else if (Is(content, "CLASSNAME")) {
        value.kind = TParameter::eClassName;
        value.name.className = RequiredAttribute(content, "NAME");
    } else if (Is(content, "INSTANCENAME")) {
        value.kind = TParameter::eInstanceName;
        value.name = ReadInstanceName(content, 0);
    }
    // Other contents (instances, qualifiers, ...) belong to methods this server does not serve.
    return value;
}

}  // namespace

std::string UpperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

const TParameter* TCimRequest::Find(const std::string& upperName) const {
    std::map<std::string, TParameter>::const_iterator found = parameters.find(upperName);
    return found == parameters.end() ? nullptr : &found->second;
}

bool TCimRequest::Flag(const std::string& upperName, bool fallback) const {
    const TParameter* parameter = Find(upperName);
    if (!parameter || parameter->kind != TParameter::eValue) return fallback;
    const std::string text = UpperCase(parameter->value);
    if (text == "TRUE") return true;
    if (text == "FALSE") return false;
    throw TCimRequestError("parameter " + upperName + " is not a boolean: " + parameter->value,
                           messageId, method);
}

TCimRequest ParseCimRequest(const std::string& body) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(body.data(), body.size());
    if (!parsed)
        Fail(std::string("the body is not well-formed XML: ") + parsed.description() +
             " at offset " + std::to_string(parsed.offset));

    TCimRequest request;
    try {
        const pugi::xml_node cim = document.child("CIM");
        if (!cim) Fail("the body has no CIM element");
        const pugi::xml_node message = cim.child("MESSAGE");
        if (!message) Fail("CIM without MESSAGE");
        request.messageId = RequiredAttribute(message, "ID");
        const pugi::xml_node simple = message.child("SIMPLEREQ");
        if (!simple) Fail("MESSAGE without SIMPLEREQ (only single requests are served)");
        pugi::xml_node call = simple.child("IMETHODCALL");
        if (!call) {
            call = simple.child("METHODCALL");
            if (!call) Fail("SIMPLEREQ without IMETHODCALL or METHODCALL");
            request.intrinsic = false;
        }
        request.method = RequiredAttribute(call, "NAME");
        if (!request.intrinsic) return request;

        const pugi::xml_node localPath = call.child("LOCALNAMESPACEPATH");
        if (!localPath) Fail("IMETHODCALL without LOCALNAMESPACEPATH");
        request.nameSpace = NamespacePath(localPath);
        for (pugi::xml_node parameter = call.child("IPARAMVALUE"); parameter;
             parameter = parameter.next_sibling("IPARAMVALUE"))
            request.parameters[UpperCase(RequiredAttribute(parameter, "NAME"))] =
                ReadParameter(parameter);
    } catch (const TCimRequestError& error) {
        throw TCimRequestError(error.what(), request.messageId, request.method);
    }
    return request;
}
