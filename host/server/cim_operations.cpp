#include "cim_operations.h"

#include <boost/algorithm/string/predicate.hpp>
#include <exception>
#include <set>

#include "cimxml_request.h"
#include "xml_writer.h"

using namespace NZORVYN20;

const char* const kServedNamespace = "root/cimv2";

namespace {

// An operation that ends in an ERROR answer.
struct TCimFault {
    ECimStatus code;
    std::string description;
};

bool EqualNoCase(const std::string& a, const std::string& b) {
    return boost::algorithm::iequals(a, b);
}

typedef std::vector<const TServedInstance*> TInstanceList;

// Everything one operation works with: the schema, the request and the inventory it fetched.
class TOperation {
  public:
    TOperation(const TOperationContext& context, const TCimRequest& request)
        : fContext(context), fSchema(*context.schema), fRequest(request) {}

    void Answer(TXmlWriter& out);

  private:
    // ---- schema ----
    const TSchemaClass* FindClass(const std::string& name) const {
        for (const TSchemaClass& schemaClass : fSchema.GetClasses())
            if (EqualNoCase(schemaClass.name, name)) return &schemaClass;
        return nullptr;
    }
    const TSchemaClass& RequireClass(const std::string& name) const {
        const TSchemaClass* found = FindClass(name);
        if (!found)
            throw TCimFault{eCimInvalidClass, "no class " + name + " in " + kServedNamespace};
        return *found;
    }
    // True when className is ancestor or one of its subclasses.
    bool IsA(const std::string& className, const std::string& ancestor) const {
        std::string current = className;
        for (int depth = 0; depth < 64 && !current.empty(); ++depth) {
            if (EqualNoCase(current, ancestor)) return true;
            const TSchemaClass* schemaClass = FindClass(current);
            if (!schemaClass) return false;
            current = schemaClass->superClass;
        }
        return false;
    }
    const TSchemaClass* SuperClass(const TSchemaClass& schemaClass) const {
        return schemaClass.superClass.empty() ? nullptr : FindClass(schemaClass.superClass);
    }
    // The class that first declared the property as this class has it.
    std::string ClassOrigin(const TSchemaClass& schemaClass,
                            const TSchemaProperty& property) const {
        const TSchemaClass* origin = &schemaClass;
        for (const TSchemaClass* parent = SuperClass(schemaClass); parent;
             parent = SuperClass(*parent)) {
            const TSchemaProperty* inherited = parent->FindProperty(property.name);
            if (!inherited || inherited->type != property.type ||
                inherited->isArray != property.isArray || inherited->refClass != property.refClass)
                break;
            origin = parent;
        }
        return origin->name;
    }

    // ---- parameters ----
    const TParameter* Parameter(const char* upperName) const { return fRequest.Find(upperName); }
    // A class-name parameter, checked against the schema; null when absent or NULL.
    const TSchemaClass* ClassParameter(const char* upperName, ECimStatus unknown) const {
        const TParameter* parameter = Parameter(upperName);
        if (!parameter || parameter->kind == TParameter::eNone) return nullptr;
        std::string name;
        if (parameter->kind == TParameter::eClassName)
            name = parameter->name.className;
        else if (parameter->kind == TParameter::eValue)
            name = parameter->value;
        else
            throw TCimFault{eCimInvalidParameter, std::string(upperName) + " is not a class name"};
        const TSchemaClass* found = FindClass(name);
        if (!found) throw TCimFault{unknown, "no class " + name + " in " + kServedNamespace};
        return found;
    }
    const TSchemaClass& RequiredClassParameter(const char* upperName) const {
        const TSchemaClass* found = ClassParameter(upperName, eCimInvalidClass);
        if (!found) throw TCimFault{eCimInvalidParameter, std::string("missing ") + upperName};
        return *found;
    }
    std::string TextParameter(const char* upperName) const {
        const TParameter* parameter = Parameter(upperName);
        if (!parameter || parameter->kind == TParameter::eNone) return std::string();
        if (parameter->kind != TParameter::eValue)
            throw TCimFault{eCimInvalidParameter, std::string(upperName) + " is not a text"};
        return parameter->value;
    }
    bool Flag(const char* upperName, bool fallback) const {
        try {
            return fRequest.Flag(upperName, fallback);
        } catch (const TCimRequestError& error) {
            throw TCimFault{eCimInvalidParameter, error.what()};
        }
    }

    // Which properties an instance answer carries.
    struct TPropertyFilter {
        bool all = true;
        std::set<std::string> upperNames;          // when !all
        const TSchemaClass* declaredBy = nullptr;  // when set, only properties this class has
        bool Passes(const std::string& name) const {
            if (declaredBy && !declaredBy->FindProperty(name)) return false;
            return all || upperNames.count(UpperCase(name)) > 0;
        }
    };
    TPropertyFilter PropertyListFilter() const {
        TPropertyFilter filter;
        const TParameter* list = Parameter("PROPERTYLIST");
        if (!list || list->kind == TParameter::eNone) return filter;
        if (list->kind != TParameter::eArray)
            throw TCimFault{eCimInvalidParameter, "PropertyList is not an array"};
        filter.all = false;
        for (const std::string& name : list->values) filter.upperNames.insert(UpperCase(name));
        return filter;
    }

    // ---- inventory ----
    // Fetches the groups that publish the class or any of its subclasses.
    void FetchFor(const TSchemaClass& schemaClass) {
        for (const TSchemaClass& candidate : fSchema.GetClasses()) {
            EInventoryGroup group;
            if (IsA(candidate.name, schemaClass.name) && InventoryGroupOf(candidate.name, group))
                Fetch(group);
        }
    }
    void Fetch(EInventoryGroup group) {
        if (fFetched[group]) return;
        TGroupInventoryPtr inventory = fContext.fetch(group);
        if (!inventory) throw TCimFault{eCimFailed, "the server is stopping"};
        fFetched[group] = inventory;
    }
    // Instances of the class and its subclasses; a failed collection of any of them is a fault.
    TInstanceList InstancesOf(const TSchemaClass& schemaClass) {
        FetchFor(schemaClass);
        TInstanceList found;
        for (const TGroupInventoryPtr& inventory : fFetched) {
            if (!inventory) continue;
            for (const std::pair<const std::string, std::string>& failure : inventory->failures)
                if (IsA(failure.first, schemaClass.name))
                    throw TCimFault{eCimFailed,
                                    "collecting " + failure.first + " failed: " + failure.second};
            for (const TServedInstance& instance : inventory->instances)
                if (IsA(instance.className, schemaClass.name)) found.push_back(&instance);
        }
        return found;
    }

    // ---- matching ----
    static bool SameNumber(const std::string& a, const std::string& b) {
        try {
            size_t usedA = 0, usedB = 0;
            const long long left = std::stoll(a, &usedA), right = std::stoll(b, &usedB);
            return usedA == a.size() && usedB == b.size() && left == right;
        } catch (const std::exception&) {
            return false;
        }
    }
    bool KeyMatches(const TKeyValue& wanted, const TCIMValue& value) const {
        if (value.IsArray() || value.IsNull()) return false;
        if (value.GetType() == eCIMTypeReference)
            return wanted.kind == TKeyValue::eReference && wanted.reference &&
                   NameMatches(*wanted.reference, value.GetReference());
        if (wanted.kind == TKeyValue::eReference) return false;
        const std::string text = value;
        if (value.GetType() == eCIMTypeString) return wanted.text == text;
        return wanted.text == text || SameNumber(wanted.text, text);
    }
    // Key order, the case of class and key names, and the host and namespace of references do
    // not count.
    bool NameMatches(const TObjectName& wanted, const TCIMReference& path) const {
        if (!IsA(path.GetClassName(), wanted.className)) return false;
        const TCIMKeyMap& keys = path.GetKeys();
        if (wanted.keys.size() != keys.size()) return false;
        for (const std::pair<std::string, TKeyValue>& key : wanted.keys) {
            if (key.first.empty()) {
                if (keys.size() != 1 || !KeyMatches(key.second, keys.begin()->second)) return false;
                continue;
            }
            bool matched = false;
            for (const std::pair<const std::string, TCIMValue>& have : keys)
                if (EqualNoCase(have.first, key.first))
                    matched = KeyMatches(key.second, have.second);
            if (!matched) return false;
        }
        return true;
    }
    static bool HasKeys(const TSchemaClass& schemaClass) {
        for (const TSchemaProperty& property : schemaClass.properties)
            if (property.isKey) return true;
        return false;
    }
    // The instance an INSTANCENAME parameter names.
    const TServedInstance* FindInstance(const TObjectName& name, const TSchemaClass& schemaClass) {
        if (!HasKeys(schemaClass))
            throw TCimFault{eCimNotFound, schemaClass.name +
                                              " has no key properties, so no instance name "
                                              "designates one of its instances; "
                                              "EnumerateInstances lists them"};
        for (const TServedInstance* instance : InstancesOf(schemaClass))
            if (NameMatches(name, instance->path)) return instance;
        return nullptr;
    }
    const TServedInstance* FindByPath(const TCIMReference& path) {
        const TSchemaClass* schemaClass = FindClass(path.GetClassName());
        if (!schemaClass) return nullptr;
        for (const TServedInstance* instance : InstancesOf(*schemaClass))
            if (instance->path == path) return instance;
        return nullptr;
    }

    // ---- writing ----
    void WriteLocalNamespace(TXmlWriter& out) const {
        out.Open("LOCALNAMESPACEPATH");
        std::string name = kServedNamespace;
        size_t start = 0;
        for (;;) {
            const size_t slash = name.find('/', start);
            out.Open("NAMESPACE", {{"NAME", name.substr(start, slash - start)}}).Close();
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        out.Close();
    }
    void WriteNamespacePath(TXmlWriter& out) const {
        out.Open("NAMESPACEPATH").Leaf("HOST", fContext.host);
        WriteLocalNamespace(out);
        out.Close();
    }
    void WriteInstancePath(TXmlWriter& out, const TCIMReference& path) const {
        out.Open("INSTANCEPATH");
        WriteNamespacePath(out);
        WriteInstanceName(out, path);
        out.Close();
    }
    static const char* ValueType(ECIMType type) {
        if (type == eCIMTypeString || type == eCIMTypeChar16 || type == eCIMTypeDateTime)
            return "string";
        if (type == eCIMTypeBoolean) return "boolean";
        return "numeric";
    }
    static std::string ValueText(const TCIMValue& value) {
        if (value.GetType() == eCIMTypeBoolean) return value.GetUnsigned() ? "TRUE" : "FALSE";
        return value;
    }
    void WriteInstanceName(TXmlWriter& out, const TCIMReference& path) const {
        out.Open("INSTANCENAME", {{"CLASSNAME", path.GetClassName()}});
        for (const std::pair<const std::string, TCIMValue>& key : path.GetKeys()) {
            out.Open("KEYBINDING", {{"NAME", key.first}});
            if (key.second.GetType() == eCIMTypeReference) {
                out.Open("VALUE.REFERENCE");
                WriteInstancePath(out, key.second.GetReference());
                out.Close();
            } else {
                out.Leaf("KEYVALUE", ValueText(key.second),
                         {{"VALUETYPE", ValueType(key.second.GetType())},
                          {"TYPE", CIMTypeName(key.second.GetType(), false)}});
            }
            out.Close();
        }
        out.Close();
    }
    void WriteInstance(TXmlWriter& out, const TServedInstance& instance,
                       const TPropertyFilter& filter) const {
        const TSchemaClass* schemaClass = FindClass(instance.className);
        out.Open("INSTANCE", {{"CLASSNAME", instance.className}});
        for (const std::pair<std::string, TCIMValue>& property : instance.properties) {
            if (!filter.Passes(property.first)) continue;
            const TSchemaProperty* declared =
                schemaClass ? schemaClass->FindProperty(property.first) : nullptr;
            const TCIMValue& value = property.second;
            const ECIMType type = declared ? declared->type : value.GetType();
            const bool isArray = declared ? declared->isArray : value.IsArray();
            if (type == eCIMTypeReference) {
                TXmlAttributes attributes = {{"NAME", property.first}};
                if (declared) attributes.push_back({"REFERENCECLASS", declared->refClass});
                out.Open("PROPERTY.REFERENCE", attributes);
                if (!value.IsNull() && value.GetType() == eCIMTypeReference) {
                    out.Open("VALUE.REFERENCE");
                    WriteInstancePath(out, value.GetReference());
                    out.Close();
                }
            } else if (isArray) {
                out.Open("PROPERTY.ARRAY",
                         {{"NAME", property.first}, {"TYPE", CIMTypeName(type, false)}});
                if (!value.IsNull()) {
                    out.Open("VALUE.ARRAY");
                    for (const TCIMValue& element : value.GetArray())
                        out.Leaf("VALUE", ValueText(element));
                    out.Close();
                }
            } else {
                out.Open("PROPERTY",
                         {{"NAME", property.first}, {"TYPE", CIMTypeName(type, false)}});
                if (!value.IsNull()) out.Leaf("VALUE", ValueText(value));
            }
            out.Close();
        }
        out.Close();
    }
    static void WriteTrueQualifier(TXmlWriter& out, const char* name, bool propagated) {
        TXmlAttributes attributes = {{"NAME", name}, {"TYPE", "boolean"}};
        if (propagated) attributes.push_back({"PROPAGATED", "true"});
        out.Open("QUALIFIER", attributes).Leaf("VALUE", "TRUE").Close();
    }
    void WriteClass(TXmlWriter& out, const TSchemaClass& schemaClass, bool localOnly,
                    bool qualifiers, bool classOrigin, const TPropertyFilter& filter) const {
        TXmlAttributes attributes = {{"NAME", schemaClass.name}};
        if (!schemaClass.superClass.empty())
            attributes.push_back({"SUPERCLASS", schemaClass.superClass});
        out.Open("CLASS", attributes);
        if (qualifiers && schemaClass.isAssociation) WriteTrueQualifier(out, "Association", false);
        for (const TSchemaProperty& property : schemaClass.properties) {
            if (!filter.Passes(property.name)) continue;
            const std::string origin = ClassOrigin(schemaClass, property);
            const bool propagated = origin != schemaClass.name;
            if (localOnly && propagated) continue;
            TXmlAttributes propertyAttributes = {{"NAME", property.name}};
            const char* element = "PROPERTY";
            if (property.type == eCIMTypeReference) {
                element = "PROPERTY.REFERENCE";
                propertyAttributes.push_back({"REFERENCECLASS", property.refClass});
            } else {
                if (property.isArray) element = "PROPERTY.ARRAY";
                propertyAttributes.push_back({"TYPE", CIMTypeName(property.type, false)});
            }
            if (classOrigin) propertyAttributes.push_back({"CLASSORIGIN", origin});
            if (propagated) propertyAttributes.push_back({"PROPAGATED", "true"});
            out.Open(element, propertyAttributes);
            if (qualifiers && property.isKey) WriteTrueQualifier(out, "Key", propagated);
            out.Close();
        }
        out.Close();
    }

    // ---- operations ----
    std::vector<const TSchemaClass*> SubClasses(const TSchemaClass* base, bool deep) const {
        std::vector<const TSchemaClass*> found;
        for (const TSchemaClass& candidate : fSchema.GetClasses()) {
            if (base) {
                if (&candidate == base || !IsA(candidate.name, base->name)) continue;
                if (!deep && !EqualNoCase(candidate.superClass, base->name)) continue;
            } else if (!deep && !candidate.superClass.empty()) {
                continue;
            }
            found.push_back(&candidate);
        }
        return found;
    }
    void EnumerateClassNames(TXmlWriter& out) {
        const TSchemaClass* base = ClassParameter("CLASSNAME", eCimInvalidClass);
        for (const TSchemaClass* schemaClass : SubClasses(base, Flag("DEEPINHERITANCE", false)))
            out.Open("CLASSNAME", {{"NAME", schemaClass->name}}).Close();
    }
    void EnumerateClasses(TXmlWriter& out) {
        const TSchemaClass* base = ClassParameter("CLASSNAME", eCimInvalidClass);
        const bool localOnly = Flag("LOCALONLY", true),
                   qualifiers = Flag("INCLUDEQUALIFIERS", true),
                   origin = Flag("INCLUDECLASSORIGIN", false);
        for (const TSchemaClass* schemaClass : SubClasses(base, Flag("DEEPINHERITANCE", false)))
            WriteClass(out, *schemaClass, localOnly, qualifiers, origin, TPropertyFilter());
    }
    void GetClass(TXmlWriter& out) {
        const TSchemaClass& schemaClass = RequiredClassParameter("CLASSNAME");
        WriteClass(out, schemaClass, Flag("LOCALONLY", true), Flag("INCLUDEQUALIFIERS", true),
                   Flag("INCLUDECLASSORIGIN", false), PropertyListFilter());
    }
    void EnumerateInstanceNames(TXmlWriter& out) {
        for (const TServedInstance* instance : InstancesOf(RequiredClassParameter("CLASSNAME")))
            WriteInstanceName(out, instance->path);
    }
    void EnumerateInstances(TXmlWriter& out) {
        const TSchemaClass& schemaClass = RequiredClassParameter("CLASSNAME");
        TPropertyFilter filter = PropertyListFilter();
        if (!Flag("DEEPINHERITANCE", true)) filter.declaredBy = &schemaClass;
        for (const TServedInstance* instance : InstancesOf(schemaClass)) {
            out.Open("VALUE.NAMEDINSTANCE");
            WriteInstanceName(out, instance->path);
            WriteInstance(out, *instance, filter);
            out.Close();
        }
    }
    const TObjectName& InstanceNameParameter(const char* upperName) const {
        const TParameter* parameter = Parameter(upperName);
        if (!parameter || parameter->kind != TParameter::eInstanceName)
            throw TCimFault{eCimInvalidParameter,
                            std::string("missing or invalid ") + upperName + " (an INSTANCENAME)"};
        return parameter->name;
    }
    void GetInstance(TXmlWriter& out) {
        const TObjectName& name = InstanceNameParameter("INSTANCENAME");
        const TServedInstance* instance = FindInstance(name, RequireClass(name.className));
        if (!instance)
            throw TCimFault{eCimNotFound, "no instance of " + name.className + " has those keys"};
        WriteInstance(out, *instance, PropertyListFilter());
    }

    // One step across an association: the association instance and the instance at its far end.
    struct TLink {
        const TServedInstance* association;
        TCIMReference partner;
    };
    std::vector<TLink> Links(bool withResultFilters) {
        const TParameter* objectName = Parameter("OBJECTNAME");
        if (!objectName || objectName->kind == TParameter::eNone)
            throw TCimFault{eCimInvalidParameter, "missing ObjectName"};
        if (objectName->kind != TParameter::eInstanceName)
            throw TCimFault{eCimNotSupported, "only instance names are served as ObjectName"};
        const TObjectName& source = objectName->name;
        const TSchemaClass& sourceClass = RequireClass(source.className);
        const TSchemaClass* assocClass = ClassParameter("ASSOCCLASS", eCimInvalidParameter);
        const TSchemaClass* resultClass =
            withResultFilters ? ClassParameter("RESULTCLASS", eCimInvalidParameter) : nullptr;
        const std::string role = TextParameter("ROLE");
        const std::string resultRole =
            withResultFilters ? TextParameter("RESULTROLE") : std::string();
        FetchFor(sourceClass);

        std::vector<TLink> links;
        for (const TSchemaClass& association : fSchema.GetClasses()) {
            if (!association.isAssociation) continue;
            if (assocClass && !IsA(association.name, assocClass->name)) continue;
            EInventoryGroup group;
            if (!InventoryGroupOf(association.name, group) || !fFetched[group]) continue;
            for (const TServedInstance* instance : InstancesOf(association)) {
                // Each association instance once, under its own class.
                if (!EqualNoCase(instance->className, association.name)) continue;
                for (const std::pair<std::string, TCIMValue>& near : instance->properties) {
                    if (near.second.IsNull() || near.second.GetType() != eCIMTypeReference)
                        continue;
                    if (!role.empty() && !EqualNoCase(role, near.first)) continue;
                    if (!NameMatches(source, near.second.GetReference())) continue;
                    for (const std::pair<std::string, TCIMValue>& far : instance->properties) {
                        if (&far == &near || far.second.IsNull() ||
                            far.second.GetType() != eCIMTypeReference)
                            continue;
                        if (!resultRole.empty() && !EqualNoCase(resultRole, far.first)) continue;
                        const TCIMReference& partner = far.second.GetReference();
                        if (resultClass && !IsA(partner.GetClassName(), resultClass->name))
                            continue;
                        links.push_back(TLink{instance, partner});
                    }
                }
            }
        }
        return links;
    }
    void Associators(TXmlWriter& out, bool names) {
        const TPropertyFilter filter = names ? TPropertyFilter() : PropertyListFilter();
        std::vector<TCIMReference> seen;
        for (const TLink& link : Links(true)) {
            bool repeated = false;
            for (const TCIMReference& earlier : seen)
                repeated = repeated || earlier == link.partner;
            if (repeated) continue;
            seen.push_back(link.partner);
            if (names) {
                out.Open("OBJECTPATH");
                WriteInstancePath(out, link.partner);
                out.Close();
                continue;
            }
            const TServedInstance* partner = FindByPath(link.partner);
            if (!partner) continue;  // a reference to an instance that was not published
            out.Open("VALUE.OBJECTWITHPATH");
            WriteInstancePath(out, partner->path);
            WriteInstance(out, *partner, filter);
            out.Close();
        }
    }
    void References(TXmlWriter& out, bool names) {
        const TPropertyFilter filter = names ? TPropertyFilter() : PropertyListFilter();
        std::set<const TServedInstance*> seen;
        for (const TLink& link : Links(false)) {
            if (!seen.insert(link.association).second) continue;
            if (names) {
                out.Open("OBJECTPATH");
                WriteInstancePath(out, link.association->path);
                out.Close();
                continue;
            }
            out.Open("VALUE.OBJECTWITHPATH");
            WriteInstancePath(out, link.association->path);
            WriteInstance(out, *link.association, filter);
            out.Close();
        }
    }

    const TOperationContext& fContext;
    const TCIMSchema& fSchema;
    const TCimRequest& fRequest;
    TGroupInventoryPtr fFetched[kInventoryGroupCount];
};

void TOperation::Answer(TXmlWriter& out) {
    if (!EqualNoCase(fRequest.nameSpace, kServedNamespace))
        throw TCimFault{eCimInvalidNamespace, "namespace " + fRequest.nameSpace +
                                                  " is not served (only " + kServedNamespace + ")"};
    typedef void (TOperation::*THandler)(TXmlWriter&);
    static const std::pair<const char*, THandler> plain[] = {
        {"EnumerateClassNames", &TOperation::EnumerateClassNames},
        {"EnumerateClasses", &TOperation::EnumerateClasses},
        {"GetClass", &TOperation::GetClass},
        {"EnumerateInstanceNames", &TOperation::EnumerateInstanceNames},
        {"EnumerateInstances", &TOperation::EnumerateInstances},
        {"GetInstance", &TOperation::GetInstance},
    };
    for (const std::pair<const char*, THandler>& entry : plain)
        if (EqualNoCase(fRequest.method, entry.first)) return (this->*entry.second)(out);
    if (EqualNoCase(fRequest.method, "Associators")) return Associators(out, false);
    if (EqualNoCase(fRequest.method, "AssociatorNames")) return Associators(out, true);
    if (EqualNoCase(fRequest.method, "References")) return References(out, false);
    if (EqualNoCase(fRequest.method, "ReferenceNames")) return References(out, true);
    throw TCimFault{eCimNotSupported, fRequest.method + " is not served: the server is read-only"};
}

void OpenResponse(TXmlWriter& out, const std::string& messageId, bool intrinsic,
                  const std::string& method) {
    out.Open("CIM", {{"CIMVERSION", "2.0"}, {"DTDVERSION", "2.0"}})
        .Open("MESSAGE", {{"ID", messageId.empty() ? "0" : messageId}, {"PROTOCOLVERSION", "1.0"}})
        .Open("SIMPLERSP")
        .Open(intrinsic ? "IMETHODRESPONSE" : "METHODRESPONSE", {{"NAME", method}});
}

std::string ErrorAnswer(const std::string& messageId, bool intrinsic, const std::string& method,
                        ECimStatus code, const std::string& description) {
    TXmlWriter out;
    OpenResponse(out, messageId, intrinsic, method);
    out.Empty("ERROR", {{"CODE", std::to_string(code)}, {"DESCRIPTION", description}});
    return out.Finish();
}

}  // namespace

std::string AnswerCimRequest(const std::string& body, const TOperationContext& context) {
    TCimRequest request;
    try {
        request = ParseCimRequest(body);
    } catch (const TCimRequestError& error) {
        return ErrorAnswer(error.MessageId(), true, error.Method(), eCimInvalidParameter,
                           std::string("malformed CIM-XML request: ") + error.what());
    }
    if (!request.intrinsic)
        return ErrorAnswer(request.messageId, false, request.method, eCimNotSupported,
                           "extrinsic methods are not served");
    try {
        TXmlWriter out;
        OpenResponse(out, request.messageId, true, request.method);
        out.Open("IRETURNVALUE");
        TOperation(context, request).Answer(out);
        return out.Finish();
    } catch (const TCimFault& fault) {
        return ErrorAnswer(request.messageId, true, request.method, fault.code, fault.description);
    } catch (const std::exception& exception) {
        return ErrorAnswer(request.messageId, true, request.method, eCimFailed,
                           std::string("internal error: ") + exception.what());
    }
}
