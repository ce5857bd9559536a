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
        throw TCimRequestError(std::string("the body is not well-formed XML: ") +
                                   parsed.description() + " at offset " +
                                   std::to_string(parsed.offset),
                               std::string(), std::string(), TCimRequestError::eNotWellFormed);

    TCimRequest request;
    try {
        const pugi::xml_node cim = document.child("CIM");
        if (!cim) Fail("the body has no CIM element");
        // Checked by the caller, after the MESSAGE ID is known.
        request.cimVersion = cim.attribute("CIMVERSION").value();
        request.dtdVersion = cim.attribute("DTDVERSION").value();
        const pugi::xml_node message = cim.child("MESSAGE");
        if (!message) Fail("CIM without MESSAGE");
        request.messageId = RequiredAttribute(message, "ID");
        const pugi::xml_node simple = message.child("SIMPLEREQ");
        if (!simple) {
            if (message.child("MULTIREQ"))
                throw TCimRequestError("multiple requests in one message are not served",
                                       request.messageId, std::string(),
                                       TCimRequestError::eMultiple);
            Fail("MESSAGE without SIMPLEREQ");
        }
        pugi::xml_node call = simple.child("IMETHODCALL");
        if (!call) {
            call = simple.child("METHODCALL");
            if (!call) Fail("SIMPLEREQ without IMETHODCALL or METHODCALL");
            request.intrinsic = false;
        }
        request.method = RequiredAttribute(call, "NAME");
        if (!request.intrinsic) {
            // The namespace of the object the method is called on.
            const pugi::xml_node object = FirstElement(call);
            const pugi::xml_node path =
                Is(object, "LOCALINSTANCEPATH") || Is(object, "LOCALCLASSPATH")
                    ? object.child("LOCALNAMESPACEPATH")
                    : pugi::xml_node();
            if (!path) Fail("METHODCALL without LOCALINSTANCEPATH or LOCALCLASSPATH");
            request.nameSpace = NamespacePath(path);
            return request;
        }

        const pugi::xml_node localPath = call.child("LOCALNAMESPACEPATH");
        if (!localPath) Fail("IMETHODCALL without LOCALNAMESPACEPATH");
        request.nameSpace = NamespacePath(localPath);
        for (pugi::xml_node parameter = call.child("IPARAMVALUE"); parameter;
             parameter = parameter.next_sibling("IPARAMVALUE"))
            request.parameters[UpperCase(RequiredAttribute(parameter, "NAME"))] =
                ReadParameter(parameter);
    } catch (const TCimRequestError& error) {
        throw TCimRequestError(error.what(), request.messageId, request.method, error.Kind());
    }
    return request;
}

// ---- HTTP headers ----

namespace {

bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

std::string Trimmed(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(" \t") + 1 - start);
}

// %XX escapes resolved, as CIMObject carries the path.
std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// "root/cimv2" whatever slashes lead or trail.
std::string NamespaceOf(std::string path) {
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// The CIM mapping as DSP0200 writes it, and as some clients spell it.
const char* const kCimMappings[] = {"http://www.dmtf.org/cim/mapping.http.v1.0",
                                    "http://www.dmtf.org/cim/mapping/http/v1.0"};

// The parts of text between separators, those inside double quotes passed over.
std::vector<std::string> SplitOutsideQuotes(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == separator && !quoted)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The header prefix that a Man header's declaration of the CIM mapping gives with ns=, as in
// `"http://www.dmtf.org/cim/mapping.http.v1.0" ; ns=73`: the URI quoted or not, blanks around
// ';' and '=', other declarations beside it. False with the reason when there is none.
bool CimMappingPrefix(const std::string& man, std::string& prefix, std::string& problem) {
    for (const std::string& declaration : SplitOutsideQuotes(man, ',')) {
        const std::vector<std::string> parts = SplitOutsideQuotes(declaration, ';');
        std::string uri = Trimmed(parts[0]);
        if (uri.size() >= 2 && uri.front() == '"' && uri.back() == '"')
            uri = uri.substr(1, uri.size() - 2);
        bool cim = false;
        for (const char* mapping : kCimMappings) cim = cim || SameText(uri, mapping);
        if (!cim) continue;
        for (size_t i = 1; i < parts.size(); ++i) {
            const size_t equals = parts[i].find('=');
            if (equals == std::string::npos || !SameText(Trimmed(parts[i].substr(0, equals)), "ns"))
                continue;
            const std::string number = Trimmed(parts[i].substr(equals + 1));
            if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
                break;
            prefix = number + "-";
            return true;
        }
        problem = "The Man header's declaration of the CIM mapping gives no ns= number.";
        return false;
    }
    problem = "An M-POST must declare the CIM mapping " + std::string(kCimMappings[0]) +
              " in its Man header.";
    return false;
}

}  // namespace

std::string TCimHttpRequest::Header(const std::string& name) const {
    for (const std::pair<std::string, std::string>& header : headers)
        if (SameText(header.first, name)) return header.second;
    return std::string();
}

TCimHttpAnswer HttpRefusal(unsigned status, const std::string& cimError, const std::string& message,
                           const TCimHeaders* headers) {
    TCimHttpAnswer answer;
    answer.status = status;
    answer.body = message + "\n";
    if (!cimError.empty()) {
        const std::string prefix = headers ? headers->prefix : std::string();
        if (!prefix.empty()) answer.headers.push_back({"Ext", ""});
        answer.headers.push_back({prefix + "CIMError", cimError});
    }
    return answer;
}

bool ReadCimHeaders(const TCimHttpRequest& request, TCimHeaders& headers, TCimHttpAnswer& answer) {
    headers = TCimHeaders();
    if (request.verb == "M-POST") {
        std::string problem;
        if (!CimMappingPrefix(request.Header("Man"), headers.prefix, problem)) {
            answer = HttpRefusal(510, "", problem);
            return false;
        }
    }
    headers.operation = Trimmed(request.Header(headers.prefix + "CIMOperation"));
    headers.method = Trimmed(request.Header(headers.prefix + "CIMMethod"));
    headers.object = Trimmed(request.Header(headers.prefix + "CIMObject"));
    headers.protocolVersion = Trimmed(request.Header(headers.prefix + "CIMProtocolVersion"));
    for (const std::pair<std::string, std::string>& header : request.headers)
        if (SameText(header.first, headers.prefix + "CIMBatch")) headers.batch = true;

    if (!SameText(headers.operation, "MethodCall")) {
        answer = HttpRefusal(400, "unsupported-operation",
                             headers.operation.empty()
                                 ? "The CIMOperation header is missing."
                                 : "CIMOperation " + headers.operation + " is not served.",
                             &headers);
        return false;
    }
    if (!headers.protocolVersion.empty() && headers.protocolVersion.compare(0, 2, "1.") != 0) {
        answer = HttpRefusal(
            501, "unsupported-protocol-version",
            "CIMProtocolVersion " + headers.protocolVersion + " is not served (only 1.x).",
            &headers);
        return false;
    }
    if (headers.batch) {
        answer = HttpRefusal(501, "multiple-requests-unsupported",
                             "Batched requests are not served.", &headers);
        return false;
    }
    // application/xml or text/xml, in UTF-8.
    const std::string type = UpperCase(request.Header("Content-Type"));
    const std::string media = Trimmed(type.substr(0, type.find(';')));
    const size_t charset = type.find("CHARSET=");
    std::string encoding =
        charset == std::string::npos ? "UTF-8" : Trimmed(type.substr(charset + 8));
    encoding = encoding.substr(0, encoding.find(';'));
    if (!encoding.empty() && encoding.front() == '"')
        encoding = encoding.substr(1, encoding.find('"', 1) - 1);
    if ((media != "APPLICATION/XML" && media != "TEXT/XML") ||
        (encoding != "UTF-8" && encoding != "UTF8")) {
        answer =
            HttpRefusal(415, "",
                        "The content type must be application/xml or text/xml in UTF-8, not '" +
                            request.Header("Content-Type") + "'.");
        return false;
    }
    return true;
}

bool CimHeadersMatch(const TCimHeaders& headers, const TCimRequest& request,
                     TCimHttpAnswer& answer) {
    std::string problem;
    if (headers.method.empty()) {
        problem = "The CIMMethod header is missing.";
    } else if (!SameText(headers.method, request.method)) {
        problem =
            "CIMMethod " + headers.method + " is not the body's method " + request.method + ".";
    } else if (headers.object.empty()) {
        problem = "The CIMObject header is missing.";
    } else {
        // An intrinsic method names the namespace, an extrinsic one the object path in it.
        std::string object = PercentDecoded(headers.object);
        if (!request.intrinsic) object = object.substr(0, object.find(':'));
        if (!SameText(NamespaceOf(object), NamespaceOf(request.nameSpace)))
            problem = "CIMObject " + headers.object + " is not the body's namespace " +
                      request.nameSpace + ".";
    }
    if (problem.empty()) return true;
    answer = HttpRefusal(400, "header-mismatch", problem, &headers);
    return false;
}

void AddCimAnswerHeaders(const TCimHeaders& headers, TCimHttpAnswer& answer) {
    if (!headers.prefix.empty()) answer.headers.push_back({"Ext", ""});
    answer.headers.push_back({headers.prefix + "CIMOperation", "MethodResponse"});
}
