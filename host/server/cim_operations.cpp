/*
 * Answers CIM-XML requests for reading classes, qualifiers, instances and associations.
 * AnswerCimRequest and AnswerCimHttpRequest parse a body and pass it to Answer, which builds one
 * TOperation for the request. That object picks the namespace and its schema, finds the handler in
 * a table and fetches the inventory groups the handler needs, holding them until the answer is
 * written. Faults are thrown as TCimFault, and the half-written answer is then replaced by one
 * with an ERROR element. Two stores outlive an operation when the context supplies them: the memo
 * of written instances and the open enumerations.
 */
#include "cim_operations.h"

#include <exception>
#include <iterator>
#include <set>

#include "xml_writer.h"

using namespace NZORVYN20;

// The spelling used in answers; a request may give the name in another case or with slashes around
// it.
const char* const kServedNamespace = "root/cimv2";

namespace {

// An operation that ends in an ERROR answer.
struct TCimFault {
    // The code goes into both the ERROR element and the summary, the description only into the
    // ERROR element.
    ECimStatus code;
    std::string description;
};

// CIM names compare without regard to the case of ASCII letters; no locale is asked.
bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]),
                            y = static_cast<unsigned char>(b[i]);
        // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case one. The range
        // test is needed because other pairs differ in that bit too: '@' (0x40) and '`' (0x60)
        // become equal under it, yet are not letters.
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
            return false;
    }
    return true;
}

// Names of one namespace: the interop namespace has two.
bool SameNamespace(const std::string& a, const std::string& b) {
    // Maps the alias to the full name before comparing, so the two names of the interop namespace
    // equal each other and other names stay as they are.
    const auto rooted = [](const std::string& name) {
        return EqualNoCase(name, kInteropAlias) ? std::string(kInteropNamespace) : name;
    };
    return EqualNoCase(rooted(a), rooted(b));
}

// "root/cimv2" whatever slashes lead or trail.
std::string PlainNamespace(std::string path) {
    while (!path.empty() && path.front() == '/') path.erase(0, 1);
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

// The pointers lead into inventories that the operation's fSources holds, so a list must not
// outlive its TOperation.
typedef std::vector<const TServedInstance*> TInstanceList;
// A qualifier as a class or property shows it, and whether it came from a superclass.
typedef std::vector<std::pair<const TSchemaQualifier*, bool> > TQualifierList;

// Bounds of the pull operations' OperationTimeout, in seconds.
const unsigned kDefaultOperationTimeout = 30;
// A request above this is refused with a fault, not cut down to it.
const unsigned kMaxOperationTimeout = 300;

// Everything one operation works with: the schema, the request and the inventory it fetched.
class TOperation {
  public:
    // Keeps references to the context and the request, so both must outlive the operation.
    // fSources starts with one null slot for each inventory group.
    TOperation(const TOperationContext& context, const TCimRequest& request)
        : fContext(context), fRequest(request), fSources(InventoryGroupCount()) {}

    void Answer(TXmlWriter& out);
    // The output parameters of a pull operation, written after IRETURNVALUE.
    struct TOutput {
        // A null output still gets its PARAMVALUE element, but without a VALUE inside.
        std::string name, type, value;
        bool isNull;
    };
    // Filled by Deliver while IRETURNVALUE is still open, and written by the caller once that
    // element is closed.
    std::vector<TOutput> fOutputs;

  private:
    typedef void (TOperation::*THandler)(TXmlWriter&);
    struct TMethod {
        const char* name;
        THandler handler;
        // Compared byte for byte with the names in the request, so a new handler must list here
        // each parameter it accepts; one left out is refused before the handler runs.
        std::vector<const char*> parameters;  // in upper case
    };
    static const std::vector<TMethod>& Methods();

    // ---- schema ----
    const TSchemaClass* FindClass(const std::string& name) const {
        return fSchema->FindClassIgnoringCase(name);
    }
    // The class of an instance, looked up once for each class name the operation meets.
    const TSchemaClass* ClassOf(const std::string& name) const {
        // A plain list is searched because an answer meets few class names. A class the schema
        // lacks is stored as null, so it is not looked up again either.
        for (const std::pair<std::string, const TSchemaClass*>& known : fClassesOf)
            if (known.first == name) return known.second;
        fClassesOf.emplace_back(name, FindClass(name));
        return fClassesOf.back().second;
    }
    // The caller chooses the status for an unknown class, because operations differ in it:
    // GetInstance reports an invalid class, a walk across associations an invalid parameter.
    const TSchemaClass& RequireClass(const std::string& name, ECimStatus unknown) const {
        const TSchemaClass* found = FindClass(name);
        if (!found) throw TCimFault{unknown, "no class " + name + " in " + fNamespace};
        return *found;
    }
    // True when className is ancestor or one of its subclasses.
    bool IsA(const std::string& className, const std::string& ancestor) const {
        std::string current = className;
        // The limit of 64 steps ends the climb even if superclasses form a circle. The name is
        // compared before it is looked up, so a class equals itself even when the schema does not
        // have it.
        for (int depth = 0; depth < 64 && !current.empty(); ++depth) {
            if (EqualNoCase(current, ancestor)) return true;
            const TSchemaClass* schemaClass = FindClass(current);
            if (!schemaClass) return false;
            current = schemaClass->superClass;
        }
        return false;
    }
    const TSchemaClass* SuperClass(const TSchemaClass& schemaClass) const {
        // Null means either that the class is a root or that the schema lacks the superclass; the
        // callers stop climbing in both cases.
        return schemaClass.superClass.empty() ? nullptr : FindClass(schemaClass.superClass);
    }
    const TQualifierDeclaration* Declaration(const std::string& name) const {
        for (const TQualifierDeclaration& declaration : fSchema->GetQualifierDeclarations())
            if (EqualNoCase(declaration.name, name)) return &declaration;
        return nullptr;
    }
    // Undeclared qualifiers pass to subclasses, as the default flavor says.
    bool ToSubclass(const TSchemaQualifier& qualifier) const {
        const TQualifierDeclaration* declaration = Declaration(qualifier.name);
        return !declaration || declaration->toSubclass;
    }
    // Used while climbing to the superclasses, so that the value nearest to the class hides those
    // further up.
    static bool Named(const TQualifierList& list, const std::string& name) {
        for (const std::pair<const TSchemaQualifier*, bool>& entry : list)
            if (EqualNoCase(entry.first->name, name)) return true;
        return false;
    }
    // The class's own qualifiers, then those its superclasses pass down.
    TQualifierList ClassQualifiers(const TSchemaClass& schemaClass) const {
        TQualifierList list;
        for (const TSchemaQualifier& qualifier : schemaClass.qualifiers)
            list.push_back({&qualifier, false});
        int depth = 0;
        // Goes from the nearest superclass upwards. If a class's parent and grandparent both carry
        // a qualifier that the class lacks, the parent's value is added first and the
        // grandparent's is then skipped.
        for (const TSchemaClass* parent = SuperClass(schemaClass); parent && depth < 64;
             parent = SuperClass(*parent), ++depth)
            for (const TSchemaQualifier& qualifier : parent->qualifiers)
                if (ToSubclass(qualifier) && !Named(list, qualifier.name))
                    list.push_back({&qualifier, true});
        return list;
    }
    // A property's qualifiers: those of its declaration in this class, if it is declared (or
    // overridden) here, then those passed down from the superclass's property.
    TQualifierList PropertyQualifiers(const TSchemaClass& schemaClass, const std::string& name,
                                      int depth = 0) const {
        TQualifierList list;
        const TSchemaProperty* property = schemaClass.FindProperty(name);
        // A property the class does not have gives an empty list. The depth guards the recursion
        // into the superclass, as in the other climbs.
        if (!property || depth > 64) return list;
        const TSchemaClass* parent = SuperClass(schemaClass);
        const TSchemaProperty* inherited = parent ? parent->FindProperty(name) : nullptr;
        // For a property that is merely inherited, nothing is added as the class's own. Its
        // qualifiers arrive through the superclass below and are marked as passed down, which
        // LocalOnly and PROPAGATED depend on.
        if (property->classOrigin == schemaClass.name)
            for (const TSchemaQualifier& qualifier : property->qualifiers)
                list.push_back({&qualifier, false});
        // The recursion returns the superclass's full list, including what it inherited itself.
        // From here on these entries count as passed down, whatever mark they had there.
        if (inherited)
            for (const std::pair<const TSchemaQualifier*, bool>& entry :
                 PropertyQualifiers(*parent, name, depth + 1))
                if (ToSubclass(*entry.first) && !Named(list, entry.first->name))
                    list.push_back({entry.first, true});
        return list;
    }

    // ---- parameters ----
    const TParameter* Parameter(const char* upperName) const { return fRequest.Find(upperName); }
    // An absent parameter and one sent without a value are treated alike.
    static bool IsNull(const TParameter* parameter) {
        return !parameter || parameter->kind == TParameter::eNone;
    }
    // A class-name parameter, checked against the schema; null when absent or NULL.
    const TSchemaClass* ClassParameter(const char* upperName, ECimStatus unknown) const {
        const TParameter* parameter = Parameter(upperName);
        if (IsNull(parameter)) return nullptr;
        std::string name;
        // The name may come as a class-name element or as plain text; an instance name or an array
        // is refused.
        if (parameter->kind == TParameter::eClassName)
            name = parameter->name.className;
        else if (parameter->kind == TParameter::eValue)
            name = parameter->value;
        else
            throw TCimFault{eCimInvalidParameter, std::string(upperName) + " is not a class name"};
        const TSchemaClass* found = FindClass(name);
        if (!found) throw TCimFault{unknown, "no class " + name + " in " + fNamespace};
        return found;
    }
    // For operations that cannot do without the class. ClassParameter has already thrown for an
    // unknown one, so null here means absent or NULL.
    const TSchemaClass& RequiredClassParameter(const char* upperName, ECimStatus unknown) const {
        const TSchemaClass* found = ClassParameter(upperName, unknown);
        if (!found) throw TCimFault{eCimInvalidParameter, std::string("missing ") + upperName};
        return *found;
    }
    // Empty stands for absent, NULL and an empty value alike, so a caller cannot tell them apart;
    // a walk takes it to mean no filter.
    std::string TextParameter(const char* upperName) const {
        const TParameter* parameter = Parameter(upperName);
        if (IsNull(parameter)) return std::string();
        if (parameter->kind != TParameter::eValue)
            throw TCimFault{eCimInvalidParameter, std::string(upperName) + " is not a text"};
        return parameter->value;
    }
    bool Flag(const char* upperName, bool fallback) const {
        const TParameter* parameter = Parameter(upperName);
        // The kind is checked first, so that an array or a name sent for a flag is refused here
        // with the parameter's name.
        if (!IsNull(parameter) && parameter->kind != TParameter::eValue)
            throw TCimFault{eCimInvalidParameter, std::string(upperName) + " is not a boolean"};
        try {
            return fRequest.Flag(upperName, fallback);
        } catch (const TCimRequestError& error) {
            // Turned into a TCimFault so that the client reads an invalid parameter; the general
            // handler in Answer would report an internal error.
            throw TCimFault{eCimInvalidParameter, error.what()};
        }
    }
    // A uint32 parameter; false when absent or NULL.
    bool Number(const char* upperName, unsigned& number) const {
        const std::string text = TextParameter(upperName);
        // The number is left untouched in this case, so a caller can put its default there
        // beforehand.
        if (text.empty()) return false;
        const size_t start = text.find_first_not_of(" \t\r\n");
        const size_t end = text.find_last_not_of(" \t\r\n");
        const std::string digits =
            start == std::string::npos ? std::string() : text.substr(start, end + 1 - start);
        unsigned long long value = 0;
        // Ten digits are enough for 4294967295, and no ten-digit number overflows the 64-bit sum.
        // The range test then refuses values such as 4294967296. Text of blanks alone has no
        // digits and is refused too.
        bool valid = !digits.empty() && digits.size() <= 10;
        for (char c : digits) {
            if (c < '0' || c > '9') valid = false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (!valid || value > 0xFFFFFFFFull)
            throw TCimFault{eCimInvalidParameter,
                            std::string(upperName) + " is not a uint32: " + text};
        number = static_cast<unsigned>(value);
        return true;
    }

    // Which properties an instance answer carries.
    struct TPropertyFilter {
        // As constructed, the filter lets everything pass; the name set and declaredBy narrow it
        // independently, and a property must get past both.
        bool all = true;
        std::set<std::string> upperNames;          // when !all
        const TSchemaClass* declaredBy = nullptr;  // when set, only properties this class has
        bool Passes(const std::string& name) const {
            // Set when DeepInheritance is false: an instance of a subclass then shows only the
            // properties that the requested class has as well.
            if (declaredBy && !declaredBy->FindProperty(name)) return false;
            return all || upperNames.count(UpperCase(name)) > 0;
        }
    };
    TPropertyFilter PropertyListFilter() const {
        TPropertyFilter filter;
        const TParameter* list = Parameter("PROPERTYLIST");
        if (IsNull(list)) return filter;
        if (list->kind != TParameter::eArray)
            throw TCimFault{eCimInvalidParameter, "PropertyList is not an array"};
        // An empty array therefore passes no property at all, while an absent list passes them
        // all.
        filter.all = false;
        for (const std::string& name : list->values) filter.upperNames.insert(UpperCase(name));
        return filter;
    }

    // ---- inventory ----
    // Fetches the groups that publish the class or any of its subclasses.
    void FetchFor(const TSchemaClass& schemaClass) {
        // The interop namespace has its single inventory in fSources from the start, and its one
        // slot must not be indexed by a group.
        if (fInterop) return;
        for (const TSchemaClass& candidate : fSchema->GetClasses()) {
            EInventoryGroup group;
            // The whole schema is gone through because a subclass may be published by a different
            // group than its superclass. A class without a group has nothing to fetch.
            if (IsA(candidate.name, schemaClass.name) && InventoryGroupOf(candidate.name, group))
                Fetch(group);
        }
    }
    void Fetch(EInventoryGroup group) {
        // A group is fetched once for an operation, so every later look at it sees the same
        // inventory, and pointers into it stay valid.
        if (fSources[group]) return;
        TGroupInventoryPtr inventory = fContext.fetch(group);
        // Without an inventory there is nothing truthful to list, so the operation fails; an empty
        // list would read as having no instances.
        if (!inventory) throw TCimFault{eCimFailed, "the server is stopping"};
        fSources[group] = inventory;
    }
    // Whether the association class's instances are among what was fetched.
    bool Fetched(const TSchemaClass& association) const {
        if (fInterop) return true;
        EInventoryGroup group;
        // The order matters, since group holds a value only after InventoryGroupOf has returned
        // true.
        return InventoryGroupOf(association.name, group) && fSources[group];
    }
    // Instances of the class and its subclasses; a failed collection of any of them is a fault.
    TInstanceList InstancesOf(const TSchemaClass& schemaClass) {
        FetchFor(schemaClass);
        TInstanceList found;
        // This passes over everything fetched so far, including groups fetched for another class;
        // the class test below sorts those out.
        for (const TGroupInventoryPtr& inventory : fSources) {
            if (!inventory) continue;
            // A failure in the class or a subclass stops the operation, so that a client never
            // takes a partial list for a complete one. Failures of other classes in the same group
            // do not matter here.
            for (const std::pair<const std::string, std::string>& failure : inventory->failures)
                if (IsA(failure.first, schemaClass.name))
                    throw TCimFault{eCimFailed,
                                    "collecting " + failure.first + " failed: " + failure.second};
            // Each class name met is matched once; an inventory holds few of them.
            std::vector<std::pair<const std::string*, bool> > matches;
            for (const TServedInstance& instance : inventory->instances) {
                // Climbing the superclasses for each instance would repeat the same work, so the
                // verdict is kept for each class name.
                const std::pair<const std::string*, bool>* match = nullptr;
                for (const std::pair<const std::string*, bool>& known : matches)
                    if (*known.first == instance.className) match = &known;
                if (!match) {
                    matches.emplace_back(&instance.className,
                                         IsA(instance.className, schemaClass.name));
                    // Points into the vector, which may move when it grows. The pointer is used
                    // just below and searched for anew with the next instance.
                    match = &matches.back();
                }
                if (match->second) found.push_back(&instance);
            }
        }
        return found;
    }

    // ---- matching ----
    static bool SameNumber(const std::string& a, const std::string& b) {
        // Both texts must be numbers from end to end: "007" equals "7", but "7x" equals nothing. A
        // value too large for long long throws and counts as different, so large unsigned keys
        // match by their text alone.
        try {
            size_t usedA = 0, usedB = 0;
            const long long left = std::stoll(a, &usedA), right = std::stoll(b, &usedB);
            return usedA == a.size() && usedB == b.size() && left == right;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Compares one key of a requested name with the instance's value. References match references,
    // by NameMatches in turn; strings must be equal to the letter; other types match by text or as
    // numbers. Arrays and nulls match nothing.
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
        // The requested class may be a superclass of the instance's class, so a name given with
        // the base class finds the instance of a subclass.
        if (!IsA(path.GetClassName(), wanted.className)) return false;
        const TCIMKeyMap& keys = path.GetKeys();
        // Equal counts rule out a name that gives only some of the keys, which could fit several
        // instances.
        if (wanted.keys.size() != keys.size()) return false;
        for (const std::pair<std::string, TKeyValue>& key : wanted.keys) {
            // A key without a name is accepted when the instance has exactly one key, as there is
            // then no doubt which is meant.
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
        // Without this check, a name with no keys could match the first instance that has none
        // either, and the client would get an arbitrary one.
        if (!HasKeys(schemaClass))
            throw TCimFault{eCimNotFound, schemaClass.name +
                                              " has no key properties, so no instance name "
                                              "designates one of its instances; "
                                              "EnumerateInstances lists them"};
        // A search from front to back. InstancesOf fetches what is needed first, so a failed
        // collection is a fault here and not a missing instance.
        for (const TServedInstance* instance : InstancesOf(schemaClass))
            if (NameMatches(name, instance->path)) return instance;
        return nullptr;
    }
    // Finds the far end of an association. It may fetch further groups, since the partner can
    // belong to a different one than the source; null means that the partner is not published.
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
        size_t start = 0;
        for (;;) {
            const size_t slash = fNamespace.find('/', start);
            // One NAMESPACE element for each part: "root/cimv2" has its slash at 4, which gives
            // "root" and then, from position 5, "cimv2". For the last part the length is larger
            // than what remains, and substr stops at the end.
            out.Open("NAMESPACE", {{"NAME", fNamespace.substr(start, slash - start)}}).Close();
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        out.Close();
    }
    void WriteNamespacePath(TXmlWriter& out) const {
        // The element stays open after HOST so that the namespace parts go inside it; the last
        // Close ends it.
        out.Open("NAMESPACEPATH").Leaf("HOST", fContext.host);
        WriteLocalNamespace(out);
        out.Close();
    }
    // With the host: where DSP0201 asks for a full path (OBJECTPATH, VALUE.OBJECTWITHPATH,
    // VALUE.INSTANCEWITHPATH).
    void WriteInstancePath(TXmlWriter& out, const TCIMReference& path) const {
        out.Open("INSTANCEPATH");
        WriteNamespacePath(out);
        WriteInstanceName(out, path);
        out.Close();
    }
    // Without the host, so that a client can send the name back to whatever address it used.
    void WriteLocalInstancePath(TXmlWriter& out, const TCIMReference& path) const {
        out.Open("LOCALINSTANCEPATH");
        WriteLocalNamespace(out);
        WriteInstanceName(out, path);
        out.Close();
    }
    void WriteClassPath(TXmlWriter& out, const std::string& className) const {
        out.Open("CLASSPATH");
        WriteNamespacePath(out);
        out.Open("CLASSNAME", {{"NAME", className}}).Close();
        out.Close();
    }
    static const char* ValueType(ECIMType type) {
        // KEYVALUE knows three kinds of value, so date-times and single characters go out as
        // strings, and whatever is neither text nor boolean as numeric.
        if (type == eCIMTypeString || type == eCIMTypeChar16 || type == eCIMTypeDateTime)
            return "string";
        if (type == eCIMTypeBoolean) return "boolean";
        return "numeric";
    }
    static std::string ValueText(const TCIMValue& value) {
        // Booleans are spelled out as words here; other types use the value's own conversion to
        // text.
        if (value.GetType() == eCIMTypeBoolean) return value.GetUnsigned() ? "TRUE" : "FALSE";
        return value;
    }
    void WriteInstanceName(TXmlWriter& out, const TCIMReference& path) const {
        out.Open("INSTANCENAME", "CLASSNAME", path.GetClassName());
        for (const std::pair<const std::string, TCIMValue>& key : path.GetKeys()) {
            out.Open("KEYBINDING", "NAME", key.first);
            if (key.second.GetType() == eCIMTypeReference) {
                out.Open("VALUE.REFERENCE");
                // A key that is a reference contains a whole path, which brings the writing back
                // to this method. It goes as deep as references are nested in keys.
                WriteLocalInstancePath(out, key.second.GetReference());
                out.Close();
            } else {
                out.Open("KEYVALUE", "VALUETYPE", ValueType(key.second.GetType()), "TYPE",
                         CIMTypeName(key.second.GetType(), false))
                    .Text(ValueText(key.second))
                    .Close();
            }
            out.Close();
        }
        out.Close();
    }
    void WriteInstance(TXmlWriter& out, const TServedInstance& instance,
                       const TPropertyFilter& filter) const {
        // May be null for a class the schema does not know; the instance is then written from its
        // values alone.
        const TSchemaClass* schemaClass = ClassOf(instance.className);
        out.Open("INSTANCE", "CLASSNAME", instance.className);
        for (const std::pair<std::string, TCIMValue>& property : instance.properties) {
            if (!filter.Passes(property.first)) continue;
            // The declared type takes precedence over the value's, so that a null value still gets
            // the right element and TYPE. With no declaration, the value's own type is used.
            const TSchemaProperty* declared =
                schemaClass ? schemaClass->FindProperty(property.first) : nullptr;
            const TCIMValue& value = property.second;
            const ECIMType type = declared ? declared->type : value.GetType();
            const bool isArray = declared ? declared->isArray : value.IsArray();
            if (type == eCIMTypeReference) {
                if (declared)
                    out.Open("PROPERTY.REFERENCE", "NAME", property.first, "REFERENCECLASS",
                             declared->refClass);
                else
                    out.Open("PROPERTY.REFERENCE", "NAME", property.first);
                // A null leaves the property element empty. The type is checked as well, since a
                // property declared as a reference could hold a value of another type.
                if (!value.IsNull() && value.GetType() == eCIMTypeReference) {
                    out.Open("VALUE.REFERENCE");
                    WriteLocalInstancePath(out, value.GetReference());
                    out.Close();
                }
            } else if (isArray) {
                out.Open("PROPERTY.ARRAY", "NAME", property.first, "TYPE",
                         CIMTypeName(type, false));
                // A null array has no VALUE.ARRAY, while an empty array has one without content,
                // so the client can tell them apart.
                if (!value.IsNull()) {
                    out.Open("VALUE.ARRAY");
                    for (const TCIMValue& element : value.GetArray())
                        out.Leaf("VALUE", ValueText(element));
                    out.Close();
                }
            } else {
                out.Open("PROPERTY", "NAME", property.first, "TYPE", CIMTypeName(type, false));
                if (!value.IsNull()) out.Leaf("VALUE", ValueText(value));
            }
            out.Close();
        }
        out.Close();
    }
    static void WriteValue(TXmlWriter& out, const TSchemaQualifier& qualifier) {
        // Null is shown by leaving VALUE out; a scalar without a stored value is written as an
        // empty VALUE instead. Qualifier declarations use this too, for their default.
        if (qualifier.isNull) return;
        if (!qualifier.isArray) {
            out.Leaf("VALUE", qualifier.values.empty() ? std::string() : qualifier.values[0]);
            return;
        }
        out.Open("VALUE.ARRAY");
        for (const std::string& value : qualifier.values) out.Leaf("VALUE", value);
        out.Close();
    }
    // Flavor attributes that differ from the defaults.
    void AddFlavors(TXmlAttributes& attributes, const std::string& name) const {
        const TQualifierDeclaration* declaration = Declaration(name);
        // An undeclared qualifier gets no attributes, which means the default flavors:
        // overridable, passed to subclasses, not translatable.
        if (!declaration) return;
        if (!declaration->overridable) attributes.push_back({"OVERRIDABLE", "false"});
        if (!declaration->toSubclass) attributes.push_back({"TOSUBCLASS", "false"});
        if (declaration->translatable) attributes.push_back({"TRANSLATABLE", "true"});
    }
    // localOnly: those passed down from a superclass are left out.
    void WriteQualifiers(TXmlWriter& out, const TQualifierList& list, bool localOnly) const {
        for (const std::pair<const TSchemaQualifier*, bool>& entry : list) {
            // The second half of the pair is true for a qualifier that came from a superclass.
            if (localOnly && entry.second) continue;
            const TSchemaQualifier& qualifier = *entry.first;
            TXmlAttributes attributes = {{"NAME", qualifier.name},
                                         {"TYPE", CIMTypeName(qualifier.type, false)}};
            if (entry.second) attributes.push_back({"PROPAGATED", "true"});
            AddFlavors(attributes, qualifier.name);
            out.Open("QUALIFIER", attributes);
            WriteValue(out, qualifier);
            out.Close();
        }
    }
    void WriteQualifierDeclaration(TXmlWriter& out,
                                   const TQualifierDeclaration& declaration) const {
        TXmlAttributes attributes = {{"NAME", declaration.name},
                                     {"TYPE", CIMTypeName(declaration.type, false)},
                                     {"ISARRAY", declaration.isArray ? "true" : "false"}};
        AddFlavors(attributes, declaration.name);
        out.Open("QUALIFIER.DECLARATION", attributes);
        static const char* const kScopes[] = {"CLASS",  "ASSOCIATION", "REFERENCE", "PROPERTY",
                                              "METHOD", "PARAMETER",   "INDICATION"};
        TXmlAttributes scopes;
        // The list fixes the order and spelling of the attributes. A declared scope of "any" sets
        // all seven of them, and a name that is not in the list is not written.
        for (const char* scope : kScopes) {
            bool in = false;
            for (const std::string& declared : declaration.scopes)
                in = in || declared == "any" || EqualNoCase(declared, scope);
            if (in) scopes.push_back({scope, "true"});
        }
        out.Empty("SCOPE", scopes);
        WriteValue(out, declaration);
        out.Close();
    }
    void WriteClass(TXmlWriter& out, const TSchemaClass& schemaClass, bool localOnly,
                    bool qualifiers, bool classOrigin, const TPropertyFilter& filter) const {
        // An absent SUPERCLASS attribute is how a root class shows itself.
        TXmlAttributes attributes = {{"NAME", schemaClass.name}};
        if (!schemaClass.superClass.empty())
            attributes.push_back({"SUPERCLASS", schemaClass.superClass});
        out.Open("CLASS", attributes);
        // LocalOnly keeps what the class declares itself: its own qualifiers, and the properties
        // it declares or overrides with only the qualifiers it gives them.
        if (qualifiers) WriteQualifiers(out, ClassQualifiers(schemaClass), localOnly);
        for (const TSchemaProperty& property : schemaClass.properties) {
            if (!filter.Passes(property.name)) continue;
            const std::string& origin = property.classOrigin;
            // A property that the class overrides has the class itself as its origin, so it counts
            // as local and is kept under LocalOnly.
            const bool propagated = origin != schemaClass.name;
            if (localOnly && propagated) continue;
            TXmlAttributes propertyAttributes = {{"NAME", property.name}};
            const char* element = "PROPERTY";
            // A reference names the class it refers to and has no TYPE attribute; other properties
            // carry TYPE, with arrays in an element of their own.
            if (property.type == eCIMTypeReference) {
                element = "PROPERTY.REFERENCE";
                propertyAttributes.push_back({"REFERENCECLASS", property.refClass});
            } else {
                if (property.isArray) element = "PROPERTY.ARRAY";
                propertyAttributes.push_back({"TYPE", CIMTypeName(property.type, false)});
            }
            if (classOrigin) propertyAttributes.push_back({"CLASSORIGIN", origin});
            if (propagated) propertyAttributes.push_back({"PROPAGATED", "true"});
            // The element is opened once its attributes are complete, because they belong to the
            // start tag.
            out.Open(element, propertyAttributes);
            if (qualifiers)
                WriteQualifiers(out, PropertyQualifiers(schemaClass, property.name), localOnly);
            out.Close();
        }
        out.Close();
    }

    // ---- classes and qualifiers ----
    std::vector<const TSchemaClass*> SubClasses(const TSchemaClass* base, bool deep) const {
        // Without a base, shallow gives the root classes and deep the whole schema. With a base,
        // shallow gives its direct subclasses and deep its descendants, but never the base. If C
        // derives from B and B from A, base A gives B when shallow, B and C when deep.
        std::vector<const TSchemaClass*> found;
        for (const TSchemaClass& candidate : fSchema->GetClasses()) {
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
        // Null is allowed here and means that the listing starts at the top of the schema.
        const TSchemaClass* base = ClassParameter("CLASSNAME", eCimInvalidClass);
        for (const TSchemaClass* schemaClass : SubClasses(base, Flag("DEEPINHERITANCE", false)))
            out.Open("CLASSNAME", {{"NAME", schemaClass->name}}).Close();
    }
    void EnumerateClasses(TXmlWriter& out) {
        const TSchemaClass* base = ClassParameter("CLASSNAME", eCimInvalidClass);
        // The defaults apply when the client leaves a flag out; LocalOnly and IncludeQualifiers
        // are on for classes.
        const bool localOnly = Flag("LOCALONLY", true),
                   qualifiers = Flag("INCLUDEQUALIFIERS", true),
                   origin = Flag("INCLUDECLASSORIGIN", false);
        for (const TSchemaClass* schemaClass : SubClasses(base, Flag("DEEPINHERITANCE", false)))
            WriteClass(out, *schemaClass, localOnly, qualifiers, origin, TPropertyFilter());
    }
    void GetClass(TXmlWriter& out) {
        // An unknown class is reported as not found here, since the class is the object asked for;
        // the enumerations report it as an invalid class.
        const TSchemaClass& schemaClass = RequiredClassParameter("CLASSNAME", eCimNotFound);
        WriteClass(out, schemaClass, Flag("LOCALONLY", true), Flag("INCLUDEQUALIFIERS", true),
                   Flag("INCLUDECLASSORIGIN", false), PropertyListFilter());
    }
    void EnumerateQualifiers(TXmlWriter& out) {
        for (const TQualifierDeclaration& declaration : fSchema->GetQualifierDeclarations())
            WriteQualifierDeclaration(out, declaration);
    }
    void GetQualifier(TXmlWriter& out) {
        const std::string name = TextParameter("QUALIFIERNAME");
        // TextParameter gives an empty text for an absent name, so this covers a missing and an
        // empty one.
        if (name.empty()) throw TCimFault{eCimInvalidParameter, "missing QualifierName"};
        const TQualifierDeclaration* declaration = Declaration(name);
        if (!declaration)
            throw TCimFault{eCimNotFound, "no qualifier " + name + " is declared in " + fNamespace};
        WriteQualifierDeclaration(out, *declaration);
    }

    // ---- instances ----
    // Writes what write makes of the instances, or what it made of the same instances of the
    // same inventory before, under key.
    void Memoised(TXmlWriter& out, const std::string& key, const TInstanceList& instances,
                  const std::function<void(TXmlWriter&, const TServedInstance&)>& write) {
        // The instances were collected when the arguments were evaluated, so fSources already
        // holds the inventories they come from. A caller must not fetch further groups in write.
        const TAnswerMemo::TSources& used = fSources;
        // The namespace is part of the key because names inside the answer repeat it. The host is
        // not, so write must not produce anything that contains the host; a path with
        // NAMESPACEPATH does.
        const std::string fullKey = fNamespace + '\n' + key;
        TAnswerMemo::TWrittenPtr written =
            fContext.memo ? fContext.memo->Find(fullKey, used) : nullptr;
        if (written) {
            out.Raw(written->markup);
            // The count is kept beside the markup, as no instance is visited when the text is
            // reused.
            fInstances += written->instances;
            return;
        }
        // The writer already holds the opening of the response with its message ID, which must
        // stay out of the memo; the text from here on is what is kept.
        const size_t from = out.Written().size();
        for (const TServedInstance* instance : instances) write(out, *instance);
        fInstances += static_cast<long>(instances.size());
        if (!fContext.memo) return;
        std::shared_ptr<TAnswerMemo::TWritten> made = std::make_shared<TAnswerMemo::TWritten>();
        made->markup = out.Written().substr(from);
        made->instances = static_cast<long>(instances.size());
        fContext.memo->Keep(fullKey, used, made);
    }
    // The request's PropertyList and class, as a key of the memo.
    static std::string FilterKey(const TPropertyFilter& filter) {
        // The property names are upper case and sorted by the set, so lists that differ in order
        // or case share an entry. For ID and Name without a class the key is "*", "ID" and "NAME"
        // on three lines.
        std::string key = filter.declaredBy ? filter.declaredBy->name : std::string("*");
        if (filter.all) return key + "\n*";
        for (const std::string& name : filter.upperNames) key += '\n' + name;
        return key;
    }
    void EnumerateInstanceNames(TXmlWriter& out) {
        const TSchemaClass& schemaClass = RequiredClassParameter("CLASSNAME", eCimInvalidClass);
        // The leading word keeps these entries apart from those of EnumerateInstances. The class
        // name is the schema's spelling, so the case used by the client does not matter.
        Memoised(out, "names\n" + schemaClass.name, InstancesOf(schemaClass),
                 [this](TXmlWriter& part, const TServedInstance& instance) {
                     WriteInstanceName(part, instance.path);
                 });
    }
    void EnumerateInstances(TXmlWriter& out) {
        const TSchemaClass& schemaClass = RequiredClassParameter("CLASSNAME", eCimInvalidClass);
        TPropertyFilter filter = PropertyListFilter();
        // Deep is the default. When it is off, subclass instances are still listed but lose the
        // properties that the requested class lacks.
        if (!Flag("DEEPINHERITANCE", true)) filter.declaredBy = &schemaClass;
        // Flags that change nothing of what is written, checked for their form.
        Flag("LOCALONLY", false);
        Flag("INCLUDEQUALIFIERS", false);
        Flag("INCLUDECLASSORIGIN", false);
        Memoised(out, "instances\n" + schemaClass.name + "\n" + FilterKey(filter),
                 InstancesOf(schemaClass),
                 [this, &filter](TXmlWriter& part, const TServedInstance& instance) {
                     // The name goes in front of the instance, without a host, so the markup can
                     // be reused for clients that reach the server under different addresses.
                     part.Open("VALUE.NAMEDINSTANCE");
                     WriteInstanceName(part, instance.path);
                     WriteInstance(part, instance, filter);
                     part.Close();
                 });
    }
    const TObjectName& InstanceNameParameter(const char* upperName) const {
        const TParameter* parameter = Parameter(upperName);
        // An instance name is the one form accepted. The reference that is returned leads into the
        // request, which outlives the operation.
        if (!parameter || parameter->kind != TParameter::eInstanceName)
            throw TCimFault{eCimInvalidParameter,
                            std::string("missing or invalid ") + upperName + " (an INSTANCENAME)"};
        return parameter->name;
    }
    void GetInstance(TXmlWriter& out) {
        // Flags that change nothing of what is written, checked for their form.
        Flag("LOCALONLY", false);
        Flag("INCLUDEQUALIFIERS", false);
        Flag("INCLUDECLASSORIGIN", false);
        const TObjectName& name = InstanceNameParameter("INSTANCENAME");
        // An unknown class and a known class without such an instance are reported with different
        // status codes.
        const TServedInstance* instance =
            FindInstance(name, RequireClass(name.className, eCimInvalidClass));
        if (!instance)
            throw TCimFault{eCimNotFound, "no instance of " + name.className + " has those keys"};
        WriteInstance(out, *instance, PropertyListFilter());
        ++fInstances;
    }

    // ---- associations ----
    // The filters of a walk. References and ReferenceNames filter the association class by
    // their ResultClass and have no far-end filters.
    struct TWalk {
        // A null class or an empty role means that this filter is not applied.
        const TSchemaClass* assocClass = nullptr;
        const TSchemaClass* resultClass = nullptr;
        std::string role, resultRole;
    };
    TWalk WalkFilters(bool associators) const {
        TWalk walk;
        if (associators) {
            walk.assocClass = ClassParameter("ASSOCCLASS", eCimInvalidParameter);
            walk.resultClass = ClassParameter("RESULTCLASS", eCimInvalidParameter);
            walk.resultRole = TextParameter("RESULTROLE");
        } else {
            // What the client calls ResultClass is the association class in this case. Storing it
            // in assocClass lets Links and ClassLinks treat both kinds of walk alike.
            walk.assocClass = ClassParameter("RESULTCLASS", eCimInvalidParameter);
        }
        walk.role = TextParameter("ROLE");
        return walk;
    }
    // The source object: an instance name, or for the plain walks also a class name.
    const TParameter& SourceParameter(const char* upperName, bool classAllowed) const {
        const TParameter* source = Parameter(upperName);
        if (IsNull(source))
            throw TCimFault{eCimInvalidParameter, std::string("missing ") + upperName};
        if (source->kind == TParameter::eInstanceName ||
            (classAllowed && source->kind == TParameter::eClassName)) {
            // The class is checked at once, so a later step that requires it again cannot fail on
            // it.
            RequireClass(source->name.className, eCimInvalidParameter);
            return *source;
        }
        throw TCimFault{
            eCimInvalidParameter,
            std::string(upperName) + (classAllowed ? " is neither a class nor an instance name"
                                                   : " is not an instance name")};
    }

    // One step across an association: the association instance and the instance at its far end.
    struct TLink {
        const TServedInstance* association;
        // Holds the far end's path, not the instance, because the partner may not be published at
        // all.
        TCIMReference partner;
    };
    std::vector<TLink> Links(const TObjectName& source, const TWalk& walk) {
        // The source's class decides which groups are fetched for the walk. The source instance is
        // not looked up, so a name that matches nothing gives an empty result and no fault.
        FetchFor(RequireClass(source.className, eCimInvalidParameter));
        std::vector<TLink> links;
        for (const TSchemaClass& association : fSchema->GetClasses()) {
            if (!association.isAssociation) continue;
            if (walk.assocClass && !IsA(association.name, walk.assocClass->name)) continue;
            // An association whose group has not been fetched is passed over without fetching it.
            if (!Fetched(association)) continue;
            for (const TServedInstance* instance : InstancesOf(association)) {
                // Each association instance once, under its own class.
                if (!EqualNoCase(instance->className, association.name)) continue;
                // Tries each reference as the near end. If one refers to the source and another to
                // b, the link leads to b; an association with three references gives two links
                // from that near end.
                for (const std::pair<std::string, TCIMValue>& near : instance->properties) {
                    if (near.second.IsNull() || near.second.GetType() != eCIMTypeReference)
                        continue;
                    if (!walk.role.empty() && !EqualNoCase(walk.role, near.first)) continue;
                    if (!NameMatches(source, near.second.GetReference())) continue;
                    for (const std::pair<std::string, TCIMValue>& far : instance->properties) {
                        // The ends are told apart by address and not by value, so an association
                        // that joins an object to itself still has a far end.
                        if (&far == &near || far.second.IsNull() ||
                            far.second.GetType() != eCIMTypeReference)
                            continue;
                        if (!walk.resultRole.empty() && !EqualNoCase(walk.resultRole, far.first))
                            continue;
                        const TCIMReference& partner = far.second.GetReference();
                        // ResultClass is tested on the class in the path alone, before the partner
                        // is searched for.
                        if (walk.resultClass &&
                            !IsA(partner.GetClassName(), walk.resultClass->name))
                            continue;
                        links.push_back(TLink{instance, partner});
                    }
                }
            }
        }
        return links;
    }
    // The instances across the walk, each once; a partner that was not published is left out.
    std::vector<const TServedInstance*> Partners(const TObjectName& source, const TWalk& walk) {
        std::vector<const TServedInstance*> partners;
        for (const TLink& link : Links(source, walk)) {
            // Partners often lie in groups not fetched so far. That is no danger to the earlier
            // pointers, since fetching fills an empty slot and leaves the others alone.
            const TServedInstance* partner = FindByPath(link.partner);
            if (!partner) continue;
            bool repeated = false;
            // Two associations can lead to the same partner. Its address identifies it, and the
            // order of first appearance is kept.
            for (const TServedInstance* earlier : partners)
                repeated = repeated || earlier == partner;
            if (!repeated) partners.push_back(partner);
        }
        return partners;
    }
    std::vector<const TServedInstance*> AssociationsOf(const TObjectName& source,
                                                       const TWalk& walk) {
        std::vector<const TServedInstance*> found;
        std::set<const TServedInstance*> seen;
        // An association that joins the source to itself gives one link from each end, so it has
        // to be filtered to appear once.
        for (const TLink& link : Links(source, walk))
            if (seen.insert(link.association).second) found.push_back(link.association);
        return found;
    }

    // The schema's view of a walk from a class: an association class whose reference the class
    // can fill, and the class its other reference names.
    struct TClassLink {
        const TSchemaClass* association;
        // Both pointers lead into the schema, so nothing here depends on an inventory.
        const TSchemaClass* partner;
    };
    std::vector<TClassLink> ClassLinks(const TSchemaClass& source, const TWalk& walk) const {
        std::vector<TClassLink> links;
        for (const TSchemaClass& association : fSchema->GetClasses()) {
            if (!association.isAssociation) continue;
            if (walk.assocClass && !IsA(association.name, walk.assocClass->name)) continue;
            for (const TSchemaProperty& near : association.properties) {
                if (near.type != eCIMTypeReference) continue;
                if (!walk.role.empty() && !EqualNoCase(walk.role, near.name)) continue;
                // The source may be a subclass of the class that the reference names, as its
                // instances can fill that reference too.
                if (!IsA(source.name, near.refClass)) continue;
                for (const TSchemaProperty& far : association.properties) {
                    if (&far == &near || far.type != eCIMTypeReference) continue;
                    if (!walk.resultRole.empty() && !EqualNoCase(walk.resultRole, far.name))
                        continue;
                    // A reference to a class outside the schema cannot be described, so that link
                    // is left out.
                    const TSchemaClass* partner = FindClass(far.refClass);
                    if (!partner) continue;
                    if (walk.resultClass && !IsA(partner->name, walk.resultClass->name)) continue;
                    links.push_back(TClassLink{&association, partner});
                }
            }
        }
        return links;
    }
    void WriteClassesFound(TXmlWriter& out, const std::vector<const TSchemaClass*>& classes,
                           bool names) const {
        // The names forms accept neither PropertyList nor the two flags, so nothing is read for
        // them and the filter stays open.
        const TPropertyFilter filter = names ? TPropertyFilter() : PropertyListFilter();
        const bool qualifiers = !names && Flag("INCLUDEQUALIFIERS", false),
                   origin = !names && Flag("INCLUDECLASSORIGIN", false);
        for (const TSchemaClass* schemaClass : classes) {
            out.Open(names ? "OBJECTPATH" : "VALUE.OBJECTWITHPATH");
            WriteClassPath(out, schemaClass->name);
            // LocalOnly is off: the walk has no such parameter, and inherited properties are shown
            // as well.
            if (!names) WriteClass(out, *schemaClass, false, qualifiers, origin, filter);
            out.Close();
        }
    }
    // Several associations may lead to the same class. The pointer identifies it, because the
    // schema holds each class in one place.
    static void AddOnce(std::vector<const TSchemaClass*>& classes, const TSchemaClass* found) {
        for (const TSchemaClass* earlier : classes)
            if (earlier == found) return;
        classes.push_back(found);
    }
    void WriteInstancesFound(TXmlWriter& out, const std::vector<const TServedInstance*>& found,
                             bool names) const {
        const TPropertyFilter filter = names ? TPropertyFilter() : PropertyListFilter();
        // Read for their form alone: a malformed flag is a fault, but its value does not change
        // what is written.
        if (!names) {
            Flag("INCLUDEQUALIFIERS", false);
            Flag("INCLUDECLASSORIGIN", false);
        }
        for (const TServedInstance* instance : found) {
            out.Open(names ? "OBJECTPATH" : "VALUE.OBJECTWITHPATH");
            WriteInstancePath(out, instance->path);
            if (!names) WriteInstance(out, *instance, filter);
            out.Close();
        }
        // Counts what was written for the summary; a walk from a class writes no instances and
        // does not come here.
        fInstances += static_cast<long>(found.size());
    }
    // Associators (the far ends) or References (the associations), of an instance or a class.
    void Walk(TXmlWriter& out, bool associators, bool names) {
        const TParameter& source = SourceParameter("OBJECTNAME", true);
        const TWalk walk = WalkFilters(associators);
        // A class name as the source is answered from the schema, without fetching, and an
        // instance name from the inventory.
        if (source.kind == TParameter::eClassName) {
            std::vector<const TSchemaClass*> classes;
            for (const TClassLink& link :
                 ClassLinks(RequireClass(source.name.className, eCimInvalidParameter), walk))
                AddOnce(classes, associators ? link.partner : link.association);
            return WriteClassesFound(out, classes, names);
        }
        WriteInstancesFound(
            out, associators ? Partners(source.name, walk) : AssociationsOf(source.name, walk),
            names);
    }
    // These four choose between far ends and associations with the first flag, and between full
    // objects and mere paths with the second.
    void Associators(TXmlWriter& out) { Walk(out, true, false); }
    void AssociatorNames(TXmlWriter& out) { Walk(out, true, true); }
    void References(TXmlWriter& out) { Walk(out, false, false); }
    void ReferenceNames(TXmlWriter& out) { Walk(out, false, true); }

    // ---- pull operations ----
    TEnumerationContexts& Enumerations() const {
        // The store is optional in the context. The pull operations, closing included, call this
        // early, so a server without one refuses them before doing any work.
        if (!fContext.enumerations)
            throw TCimFault{eCimNotSupported, "pull operations are not served"};
        return *fContext.enumerations;
    }
    // The checks every Open operation makes before it does any work; the timeout it sets.
    std::chrono::seconds OpenChecks() const {
        // Called for its check alone.
        Enumerations();
        // Refused rather than ignored, because a client that sent a filter would take an
        // unfiltered answer for the filtered one.
        if (!IsNull(Parameter("FILTERQUERYLANGUAGE")) || !IsNull(Parameter("FILTERQUERY")))
            throw TCimFault{eCimFilteredEnumerationNotSupported,
                            "filtered enumerations are not served"};
        if (Flag("CONTINUEONERROR", false))
            throw TCimFault{eCimContinuationOnErrorNotSupported,
                            "an enumeration ends at its first error"};
        unsigned timeout = kDefaultOperationTimeout;
        // Number leaves the default of 30 in place when the parameter is absent. A given value
        // must lie between 1 and 300, so an explicit 0 is refused.
        if (Number("OPERATIONTIMEOUT", timeout) && (timeout == 0 || timeout > kMaxOperationTimeout))
            throw TCimFault{eCimInvalidOperationTimeout, "OperationTimeout must be 1 to " +
                                                             std::to_string(kMaxOperationTimeout) +
                                                             " seconds"};
        unsigned ignored = 0;
        // Deliver reads the value later. It is checked here so that a malformed count fails before
        // instances are collected.
        Number("MAXOBJECTCOUNT", ignored);
        return std::chrono::seconds(timeout);
    }
    std::string InstanceItem(const TServedInstance& instance, const TPropertyFilter& filter) const {
        // The item is written as a fragment of its own, because it may be sent now or in a later
        // answer. Finish ends the element that is still open.
        TXmlWriter item(TXmlWriter::eFragment);
        item.Open("VALUE.INSTANCEWITHPATH");
        WriteInstancePath(item, instance.path);
        WriteInstance(item, instance, filter);
        return item.Finish();
    }
    std::string PathItem(const TServedInstance& instance) const {
        TXmlWriter item(TXmlWriter::eFragment);
        WriteInstancePath(item, instance.path);
        return item.Finish();
    }
    void Open(TXmlWriter& out, bool paths, const std::vector<const TServedInstance*>& found,
              const TPropertyFilter& filter, std::chrono::seconds timeout) {
        TEnumeration enumeration;
        enumeration.nameSpace = fNamespace;
        enumeration.paths = paths;
        enumeration.timeout = timeout;
        // All items are turned into text at once. Later pulls therefore need no inventory and show
        // the state, host and property filter of the moment of opening.
        for (const TServedInstance* instance : found)
            enumeration.items.push_back(paths ? PathItem(*instance)
                                              : InstanceItem(*instance, filter));
        Deliver(out, std::move(enumeration), std::string());
    }
    // Writes up to MaxObjectCount items; what is left stays open under name (a new one when
    // empty).
    void Deliver(TXmlWriter& out, TEnumeration enumeration, std::string name) {
        unsigned count = 0;
        // An absent count stays 0: an Open then sends no items and, if there are some, leaves the
        // enumeration open. Pull has refused an absent count before it gets here.
        Number("MAXOBJECTCOUNT", count);
        // With 5 items and a count of 2, two are sent and three stay. A following pull with a
        // count of 3 takes the rest and ends the sequence.
        const size_t taken = std::min<size_t>(count, enumeration.items.size());
        std::vector<std::string> items(
            std::make_move_iterator(enumeration.items.begin()),
            std::make_move_iterator(enumeration.items.begin() + static_cast<long>(taken)));
        // The moved-out strings are removed, so what stays in the enumeration is exactly what has
        // not been sent.
        enumeration.items.erase(enumeration.items.begin(),
                                enumeration.items.begin() + static_cast<long>(taken));
        // Once nothing is left, the enumeration is not stored, so its name is no longer valid;
        // nobody has to close it.
        const bool end = enumeration.items.empty();
        if (!end) {
            if (name.empty()) {
                // An empty name from the store means that it took no further enumeration for this
                // client. The fault discards this answer, so no items are sent without a way to
                // get the rest.
                name = Enumerations().Open(fContext.client, std::move(enumeration));
                if (name.empty())
                    throw TCimFault{eCimServerLimitsExceeded,
                                    "this client has too many enumerations open; close or "
                                    "finish one"};
            } else {
                // Put back under the same name, so the client goes on with the context it already
                // has.
                Enumerations().Return(fContext.client, name, std::move(enumeration));
            }
        }
        for (const std::string& item : items) out.Raw(item);
        fInstances += static_cast<long>(items.size());
        // The context is null at the end of the sequence, and the client reads EndOfSequence to
        // know whether to go on.
        fOutputs.push_back(TOutput{"EnumerationContext", "string", end ? "" : name, end});
        fOutputs.push_back(TOutput{"EndOfSequence", "boolean", end ? "TRUE" : "FALSE", false});
    }
    void OpenEnumerateInstances(TXmlWriter& out) {
        // Comes first in the Open operations, so that a request which cannot be served fails
        // before inventory is fetched.
        const std::chrono::seconds timeout = OpenChecks();
        const TSchemaClass& schemaClass = RequiredClassParameter("CLASSNAME", eCimInvalidClass);
        TPropertyFilter filter = PropertyListFilter();
        if (!Flag("DEEPINHERITANCE", true)) filter.declaredBy = &schemaClass;
        Flag("INCLUDECLASSORIGIN", false);
        Open(out, false, InstancesOf(schemaClass), filter, timeout);
    }
    void OpenEnumerateInstancePaths(TXmlWriter& out) {
        const std::chrono::seconds timeout = OpenChecks();
        Open(out, true, InstancesOf(RequiredClassParameter("CLASSNAME", eCimInvalidClass)),
             TPropertyFilter(), timeout);
    }
    void OpenWalk(TXmlWriter& out, bool associators, bool paths) {
        const std::chrono::seconds timeout = OpenChecks();
        // Class names are not accepted as the source here: a pulled enumeration holds instances or
        // their paths, not classes.
        const TParameter& source = SourceParameter("INSTANCENAME", false);
        const TWalk walk = WalkFilters(associators);
        const TPropertyFilter filter = paths ? TPropertyFilter() : PropertyListFilter();
        // Checked for its form, and only where the operation takes the parameter.
        if (!paths) Flag("INCLUDECLASSORIGIN", false);
        Open(out, paths,
             associators ? Partners(source.name, walk) : AssociationsOf(source.name, walk), filter,
             timeout);
    }
    void OpenAssociatorInstances(TXmlWriter& out) { OpenWalk(out, true, false); }
    void OpenAssociatorInstancePaths(TXmlWriter& out) { OpenWalk(out, true, true); }
    void OpenReferenceInstances(TXmlWriter& out) { OpenWalk(out, false, false); }
    void OpenReferenceInstancePaths(TXmlWriter& out) { OpenWalk(out, false, true); }

    // The open enumeration the request names, taken out of the store.
    TEnumeration TakeEnumeration(std::string& name) {
        name = TextParameter("ENUMERATIONCONTEXT");
        TEnumeration enumeration;
        // Take removes the enumeration, so a second request with the same name finds nothing while
        // this one works on it. Whoever takes it must hand it back or let it end. The store is
        // asked with the client as well as the name.
        if (name.empty() || !Enumerations().Take(fContext.client, name, enumeration))
            throw TCimFault{eCimInvalidEnumerationContext,
                            "no open enumeration " + name + " (finished, closed or expired)"};
        // Pulled under either name of the interop namespace, the items name the one it was
        // opened in.
        if (!SameNamespace(enumeration.nameSpace, fNamespace)) {
            // A request in the wrong namespace must not cost the client its enumeration, so it
            // goes back before the fault is thrown.
            Enumerations().Return(fContext.client, name, std::move(enumeration));
            throw TCimFault{eCimInvalidEnumerationContext,
                            "enumeration " + name + " belongs to another namespace"};
        }
        return enumeration;
    }
    void Pull(TXmlWriter& out, bool paths) {
        Enumerations();
        unsigned count = 0;
        // Checked before the enumeration is taken, so that a missing or malformed count leaves it
        // in the store. A count of 0 is accepted; if items remain, it sends none and keeps the
        // enumeration open.
        if (!Number("MAXOBJECTCOUNT", count))
            throw TCimFault{eCimInvalidParameter, "missing MaxObjectCount"};
        std::string name;
        TEnumeration enumeration = TakeEnumeration(name);
        // Items were written in one form when the enumeration was opened and cannot be converted,
        // so the pull must ask for that form. Otherwise the enumeration is put back unharmed.
        if (enumeration.paths != paths) {
            Enumerations().Return(fContext.client, name, std::move(enumeration));
            throw TCimFault{eCimInvalidEnumerationContext,
                            "enumeration " + name + " was opened for " +
                                (paths ? "instances; pull them with PullInstancesWithPath"
                                       : "paths; pull them with PullInstancePaths")};
        }
        Deliver(out, std::move(enumeration), name);
    }
    void PullInstancesWithPath(TXmlWriter& out) { Pull(out, false); }
    void PullInstancePaths(TXmlWriter& out) { Pull(out, true); }
    void CloseEnumeration(TXmlWriter&) {
        Enumerations();
        std::string name;
        // Taking it out is the whole work: the returned value is dropped here, and the remaining
        // items go with it.
        TakeEnumeration(name);
    }
    void EnumerationCount(TXmlWriter&) {
        // The method is in the table all the same, so its parameters are checked and the client
        // gets a message of its own.
        throw TCimFault{eCimNotSupported, "EnumerationCount is not served"};
    }

    const TOperationContext& fContext;
    const TCimRequest& fRequest;
    // Null until Answer has recognised the namespace. The handlers use it without a check, so they
    // must not run before that.
    const TCIMSchema* fSchema = nullptr;
    // In the server's own spelling, without outer slashes; paths in the answer and keys of the
    // memo are built from it.
    std::string fNamespace;
    // When true, fSources has a single slot and must not be indexed by a group. FetchFor and
    // Fetched return early for that reason.
    bool fInterop = false;
    // The inventories fetched, by group; in the interop namespace its one inventory, under the
    // name asked in.
    std::vector<TGroupInventoryPtr> fSources;
    // Mutable because ClassOf fills it from const writing methods. It needs no lock, as an
    // operation serves one request.
    mutable std::vector<std::pair<std::string, const TSchemaClass*> > fClassesOf;

  public:
    mutable long fInstances = 0;  // instances and instance paths written
};

const std::vector<TOperation::TMethod>& TOperation::Methods() {
    // Built on the first call and shared from then on; C++ makes that first initialisation
    // thread-safe.
    static const std::vector<TMethod> methods = {
        {"GetClass",
         &TOperation::GetClass,
         {"CLASSNAME", "LOCALONLY", "INCLUDEQUALIFIERS", "INCLUDECLASSORIGIN", "PROPERTYLIST"}},
        {"EnumerateClasses",
         &TOperation::EnumerateClasses,
         {"CLASSNAME", "DEEPINHERITANCE", "LOCALONLY", "INCLUDEQUALIFIERS", "INCLUDECLASSORIGIN"}},
        {"EnumerateClassNames", &TOperation::EnumerateClassNames, {"CLASSNAME", "DEEPINHERITANCE"}},
        {"GetInstance",
         &TOperation::GetInstance,
         {"INSTANCENAME", "LOCALONLY", "INCLUDEQUALIFIERS", "INCLUDECLASSORIGIN", "PROPERTYLIST"}},
        {"EnumerateInstances",
         &TOperation::EnumerateInstances,
         {"CLASSNAME", "LOCALONLY", "DEEPINHERITANCE", "INCLUDEQUALIFIERS", "INCLUDECLASSORIGIN",
          "PROPERTYLIST"}},
        {"EnumerateInstanceNames", &TOperation::EnumerateInstanceNames, {"CLASSNAME"}},
        {"Associators",
         &TOperation::Associators,
         {"OBJECTNAME", "ASSOCCLASS", "RESULTCLASS", "ROLE", "RESULTROLE", "INCLUDEQUALIFIERS",
          "INCLUDECLASSORIGIN", "PROPERTYLIST"}},
        {"AssociatorNames",
         &TOperation::AssociatorNames,
         {"OBJECTNAME", "ASSOCCLASS", "RESULTCLASS", "ROLE", "RESULTROLE"}},
        {"References",
         &TOperation::References,
         {"OBJECTNAME", "RESULTCLASS", "ROLE", "INCLUDEQUALIFIERS", "INCLUDECLASSORIGIN",
          "PROPERTYLIST"}},
        {"ReferenceNames", &TOperation::ReferenceNames, {"OBJECTNAME", "RESULTCLASS", "ROLE"}},
        {"EnumerateQualifiers", &TOperation::EnumerateQualifiers, {}},
        {"GetQualifier", &TOperation::GetQualifier, {"QUALIFIERNAME"}},
        {"OpenEnumerateInstances",
         &TOperation::OpenEnumerateInstances,
         {"CLASSNAME", "DEEPINHERITANCE", "INCLUDECLASSORIGIN", "PROPERTYLIST",
          "FILTERQUERYLANGUAGE", "FILTERQUERY", "OPERATIONTIMEOUT", "CONTINUEONERROR",
          "MAXOBJECTCOUNT"}},
        {"OpenEnumerateInstancePaths",
         &TOperation::OpenEnumerateInstancePaths,
         {"CLASSNAME", "FILTERQUERYLANGUAGE", "FILTERQUERY", "OPERATIONTIMEOUT", "CONTINUEONERROR",
          "MAXOBJECTCOUNT"}},
        {"OpenAssociatorInstances",
         &TOperation::OpenAssociatorInstances,
         {"INSTANCENAME", "ASSOCCLASS", "RESULTCLASS", "ROLE", "RESULTROLE", "INCLUDECLASSORIGIN",
          "PROPERTYLIST", "FILTERQUERYLANGUAGE", "FILTERQUERY", "OPERATIONTIMEOUT",
          "CONTINUEONERROR", "MAXOBJECTCOUNT"}},
        {"OpenAssociatorInstancePaths",
         &TOperation::OpenAssociatorInstancePaths,
         {"INSTANCENAME", "ASSOCCLASS", "RESULTCLASS", "ROLE", "RESULTROLE", "FILTERQUERYLANGUAGE",
          "FILTERQUERY", "OPERATIONTIMEOUT", "CONTINUEONERROR", "MAXOBJECTCOUNT"}},
        {"OpenReferenceInstances",
         &TOperation::OpenReferenceInstances,
         {"INSTANCENAME", "RESULTCLASS", "ROLE", "INCLUDECLASSORIGIN", "PROPERTYLIST",
          "FILTERQUERYLANGUAGE", "FILTERQUERY", "OPERATIONTIMEOUT", "CONTINUEONERROR",
          "MAXOBJECTCOUNT"}},
        {"OpenReferenceInstancePaths",
         &TOperation::OpenReferenceInstancePaths,
         {"INSTANCENAME", "RESULTCLASS", "ROLE", "FILTERQUERYLANGUAGE", "FILTERQUERY",
          "OPERATIONTIMEOUT", "CONTINUEONERROR", "MAXOBJECTCOUNT"}},
        {"PullInstancesWithPath",
         &TOperation::PullInstancesWithPath,
         {"ENUMERATIONCONTEXT", "MAXOBJECTCOUNT"}},
        {"PullInstancePaths",
         &TOperation::PullInstancePaths,
         {"ENUMERATIONCONTEXT", "MAXOBJECTCOUNT"}},
        {"CloseEnumeration", &TOperation::CloseEnumeration, {"ENUMERATIONCONTEXT"}},
        {"EnumerationCount", &TOperation::EnumerationCount, {"ENUMERATIONCONTEXT"}},
    };
    return methods;
}

void TOperation::Answer(TXmlWriter& out) {
    // Slashes around the name do not count, so "/root/cimv2/" is served like "root/cimv2". The
    // fault below still quotes what the client sent.
    const std::string nameSpace = PlainNamespace(fRequest.nameSpace);
    if (EqualNoCase(nameSpace, kServedNamespace)) {
        fSchema = fContext.schema;
        fNamespace = kServedNamespace;
    } else if (fContext.interopSchema && fContext.interop &&
               (EqualNoCase(nameSpace, kInteropNamespace) ||
                EqualNoCase(nameSpace, kInteropAlias))) {
        // Answered in the name asked in, so that every path given names it.
        const bool rooted = EqualNoCase(nameSpace, kInteropNamespace);
        fSchema = fContext.interopSchema;
        fNamespace = rooted ? kInteropNamespace : kInteropAlias;
        // Replaces the slots for the groups by one that is already filled. The inventory is chosen
        // by the name asked in, since paths inside it carry that name.
        fSources.assign(1, rooted ? fContext.interop->rooted : fContext.interop->alias);
        fInterop = true;
    } else {
        throw TCimFault{
            eCimInvalidNamespace,
            "namespace " + fRequest.nameSpace + " is not served (only " + kServedNamespace +
                (fContext.interopSchema ? " and root/interop, also named interop" : "") + ")"};
    }
    for (const TMethod& method : Methods()) {
        if (!EqualNoCase(fRequest.method, method.name)) continue;
        // Unknown parameters are refused and not ignored, so a client learns that something it
        // relied on had no effect. This happens before the handler fetches or writes.
        for (const std::pair<const std::string, TParameter>& parameter : fRequest.parameters) {
            bool known = false;
            for (const char* name : method.parameters) known = known || parameter.first == name;
            if (!known)
                throw TCimFault{eCimInvalidParameter, method.name + std::string(" takes no ") +
                                                          "parameter " + parameter.first};
        }
        return (this->*method.handler)(out);
    }
    // Reached when no table entry fits, which includes the operations that would change something.
    throw TCimFault{eCimNotSupported, fRequest.method + " is not served: the server is read-only"};
}

void OpenResponse(TXmlWriter& out, const std::string& messageId, bool intrinsic,
                  const std::string& method) {
    // The elements are left open for the caller to fill. A request without a message ID is
    // answered with "0", so the attribute is never empty.
    out.Open("CIM", {{"CIMVERSION", "2.0"}, {"DTDVERSION", "2.0"}})
        .Open("MESSAGE", {{"ID", messageId.empty() ? "0" : messageId}, {"PROTOCOLVERSION", "1.0"}})
        .Open("SIMPLERSP")
        .Open(intrinsic ? "IMETHODRESPONSE" : "METHODRESPONSE", {{"NAME", method}});
}

std::string ErrorAnswer(const std::string& messageId, bool intrinsic, const std::string& method,
                        ECimStatus code, const std::string& description) {
    // Uses a writer of its own, so nothing of an answer that was broken off gets into the ERROR
    // response.
    TXmlWriter out;
    OpenResponse(out, messageId, intrinsic, method);
    out.Empty("ERROR", {{"CODE", std::to_string(code)}, {"DESCRIPTION", description}});
    return out.Finish();
}

// The answer to a request that was read.
std::string Answer(const TCimRequest& request, const TOperationContext& context,
                   TCimAnswerSummary& summary) {
    // Clears what an earlier use may have left. The instance count is set only after success, so
    // it stays 0 when a fault is answered.
    summary = TCimAnswerSummary();
    if (!request.intrinsic) {
        summary.status = eCimNotSupported;
        return ErrorAnswer(request.messageId, false, request.method, eCimNotSupported,
                           "extrinsic methods are not served");
    }
    try {
        TXmlWriter out;
        OpenResponse(out, request.messageId, true, request.method);
        out.Open("IRETURNVALUE");
        TOperation operation(context, request);
        operation.Answer(out);
        // IRETURNVALUE has to be closed before the output parameters, which stand beside it and
        // not inside.
        out.Close();
        for (const TOperation::TOutput& output : operation.fOutputs) {
            out.Open("PARAMVALUE", {{"NAME", output.name}, {"PARAMTYPE", output.type}});
            if (!output.isNull) out.Leaf("VALUE", output.value);
            out.Close();
        }
        summary.instances = operation.fInstances;
        return out.TakeFinished();
    } catch (const TCimFault& fault) {
        summary.status = fault.code;
        return ErrorAnswer(request.messageId, true, request.method, fault.code, fault.description);
    } catch (const std::exception& exception) {
        // Whatever else is thrown as a standard exception still becomes a regular answer, so one
        // failed operation does not break the connection's reply.
        summary.status = eCimFailed;
        return ErrorAnswer(request.messageId, true, request.method, eCimFailed,
                           std::string("internal error: ") + exception.what());
    }
}

}  // namespace

std::string AnswerCimRequest(const std::string& body, const TOperationContext& context,
                             TCimAnswerSummary* summary) {
    // A caller that does not want the summary passes null; this takes its place so that the code
    // below can write without asking.
    TCimAnswerSummary ignored;
    if (!summary) summary = &ignored;
    TCimRequest request;
    try {
        request = ParseCimRequest(body);
    } catch (const TCimRequestError& error) {
        *summary = TCimAnswerSummary();
        summary->status = eCimInvalidParameter;
        // The error carries the message ID and method as far as they were read, so the client can
        // match the failure to its request.
        return ErrorAnswer(error.MessageId(), true, error.Method(), eCimInvalidParameter,
                           std::string("malformed CIM-XML request: ") + error.what());
    }
    // The host in the paths is the one the context brings along; the HTTP variant sets it from the
    // request.
    return Answer(request, context, *summary);
}

TCimHttpAnswer AnswerCimHttpRequest(const TCimHttpRequest& http, const TOperationContext& context,
                                    TCimAnswerSummary* summary) {
    TCimAnswerSummary ignored;
    if (!summary) summary = &ignored;
    TCimHeaders headers;
    TCimHttpAnswer answer;
    // On refusal, ReadCimHeaders has put the HTTP answer into answer. The headers come before the
    // body, so a request with unfit headers is never parsed.
    if (!ReadCimHeaders(http, headers, answer)) return answer;
    TCimRequest request;
    try {
        request = ParseCimRequest(http.body);
    } catch (const TCimRequestError& error) {
        // These errors are answered at the HTTP level. Several requests in one message are well
        // formed but not supported, hence 501; the other kinds are the client's mistake, hence
        // 400.
        switch (error.Kind()) {
            case TCimRequestError::eNotWellFormed:
                return HttpRefusal(400, "request-not-well-formed", error.what(), &headers);
            case TCimRequestError::eMultiple:
                return HttpRefusal(501, "multiple-requests-unsupported", error.what(), &headers);
            default:
                return HttpRefusal(400, "request-not-valid",
                                   std::string("not a CIM-XML request: ") + error.what(), &headers);
        }
    }
    // Checked before the comparison below, so that a missing version is a bad request and not an
    // unsupported one.
    if (request.cimVersion.empty() || request.dtdVersion.empty())
        return HttpRefusal(400, "request-not-valid", "CIM without CIMVERSION or DTDVERSION",
                           &headers);
    // Compares the first two characters, so "2.0" and "2.3" pass, while "20" and a bare "2" do
    // not.
    if (request.cimVersion.compare(0, 2, "2.") != 0)
        return HttpRefusal(501, "unsupported-cim-version",
                           "CIMVERSION " + request.cimVersion + " is not served (only 2.x)",
                           &headers);
    if (request.dtdVersion.compare(0, 2, "2.") != 0)
        return HttpRefusal(501, "unsupported-dtd-version",
                           "DTDVERSION " + request.dtdVersion + " is not served (only 2.x)",
                           &headers);
    // Needs both the headers and the parsed request, and must pass before the operation runs; on a
    // mismatch answer already holds the refusal.
    if (!CimHeadersMatch(headers, request, answer)) return answer;
    // The context is shared and const, so the host goes into a copy. Full paths then name the
    // address under which the client reached the server.
    TOperationContext withHost = context;
    withHost.host = http.Header("Host");
    if (withHost.host.empty()) withHost.host = "localhost";
    // From here on, failures are CIM errors inside the body and no longer HTTP refusals.
    answer.cim = true;
    answer.body = Answer(request, withHost, *summary);
    AddCimAnswerHeaders(headers, answer);
    return answer;
}

bool TAnswerMemo::Same(const TEntry& entry, const TSources& sources) {
    if (entry.sources.size() != sources.size()) return false;
    for (size_t i = 0; i < sources.size(); ++i)
        if (entry.sources[i].lock() != sources[i]) return false;
    return true;
}

TAnswerMemo::TWrittenPtr TAnswerMemo::Find(const std::string& key, const TSources& sources) {
    std::lock_guard<std::mutex> lock(fMutex);
    std::map<std::string, TEntry>::iterator found = fEntries.find(key);
    // An entry made from other inventories counts as missing. It is left in place, and Keep
    // replaces it when the new answer is stored.
    if (found == fEntries.end() || !Same(found->second, sources)) return nullptr;
    // A running number serves as the time of use. The text is returned as a shared pointer, so it
    // stays valid even if the entry is dropped while the caller is copying it.
    found->second.used = ++fUses;
    return found->second.written;
}

void TAnswerMemo::Keep(const std::string& key, const TSources& sources, TWrittenPtr written) {
    // One answer may take at most a quarter of the limit, so that a single large one cannot push
    // out nearly everything else.
    if (!written || written->markup.size() > kMaxBytes / 4) return;
    std::lock_guard<std::mutex> lock(fMutex);
    std::map<std::string, TEntry>::iterator earlier = fEntries.find(key);
    if (earlier != fEntries.end()) {
        // fBytes must equal the sum of the markup sizes at all times, so each removal subtracts
        // before it erases.
        fBytes -= earlier->second.written->markup.size();
        fEntries.erase(earlier);
    }
    // Entries of inventories that are gone go first, then those used the longest ago.
    for (std::map<std::string, TEntry>::iterator entry = fEntries.begin();
         entry != fEntries.end();) {
        bool gone = false;
        // A slot that never held an inventory also reports expired, so held tells it apart from
        // one whose inventory has gone. One lost inventory is enough, as Same can then no longer
        // match the entry to those it came from.
        for (size_t i = 0; i < entry->second.sources.size(); ++i)
            gone = gone || (entry->second.held[i] && entry->second.sources[i].expired());
        if (gone) {
            fBytes -= entry->second.written->markup.size();
            entry = fEntries.erase(entry);
        } else {
            ++entry;
        }
    }
    // With a limit of 100 bytes, 95 in use and 20 to add, entries go until at most 80 are left.
    // The loop ends at the latest with an empty table, where the new text fits because of the
    // quarter limit.
    while (!fEntries.empty() &&
           (fEntries.size() >= kMaxEntries || fBytes + written->markup.size() > kMaxBytes)) {
        std::map<std::string, TEntry>::iterator oldest = fEntries.begin();
        for (std::map<std::string, TEntry>::iterator entry = fEntries.begin();
             entry != fEntries.end(); ++entry)
            if (entry->second.used < oldest->second.used) oldest = entry;
        fBytes -= oldest->second.written->markup.size();
        fEntries.erase(oldest);
    }
    TEntry entry;
    for (const TGroupInventoryPtr& source : sources) {
        // Kept as a weak pointer, so the memo does not hold an old inventory in memory after the
        // last operation has let go of it.
        entry.sources.push_back(source);
        entry.held.push_back(source != nullptr);
    }
    entry.written = std::move(written);
    entry.used = ++fUses;
    // The size is read through entry, since written was moved away two lines above and is null by
    // now.
    fBytes += entry.written->markup.size();
    fEntries[key] = std::move(entry);
}
