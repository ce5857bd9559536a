// The in-memory CIM repository: classes of the schema, their instances, and the schema checks
// applied to every property a plug-in sets.
#include "vyn/cim_repository.h"

#include <algorithm>
#include <boost/make_shared.hpp>

#include "vyn/core.h"

namespace NZORVYN20 {

namespace {

// The deleter for a shared_ptr that must not own what it points to; see GetReference().
void DoNotDelete(ICIMNamespace*) {}

// Holds its own copy of the value, so the property a caller got stays usable after the instance is
// changed or gone.
class TRepositoryProperty : public ICIMProperty {
  public:
    explicit TRepositoryProperty(const TCIMValue& value) : fValue(value) {}
    const TCIMValue& GetValue(TCIMContext) override { return fValue; }

  private:
    TCIMValue fValue;
};

std::string DeclaredTypeName(const TSchemaProperty& property) {
    if (property.type == eCIMTypeReference) return "reference to " + property.refClass;
    return CIMTypeName(property.type, property.isArray);
}

// Climbs from className through the superclasses until ancestor turns up. An empty name or a class
// that the schema lacks ends the climb with false, though the name is compared before it is looked
// up.
bool IsSameOrSubclass(const TCIMSchema& schema, const std::string& className,
                      const std::string& ancestor) {
    // The names are the schema's own, walked without copying them.
    const std::string* current = &className;
    // The limit of 64 steps ends the walk even if superclasses form a circle.
    for (int depth = 0; depth < 64 && !current->empty(); ++depth) {
        if (*current == ancestor) return true;
        const TSchemaClass* schemaClass = schema.FindClass(*current);
        if (!schemaClass) return false;
        current = &schemaClass->superClass;
    }
    return false;
}

// What is wrong with storing the value in the property, or "" when it fits.
std::string TypeProblem(const TCIMSchema& schema, const TSchemaProperty& property,
                        const TCIMValue& value) {
    if (value.IsNull()) return std::string();  // a property may always be set to NULL
    // Shape and type must both match: a single string does not fit an array of strings, nor the
    // other way round. Nothing is converted.
    if (value.IsArray() != property.isArray || value.GetType() != property.type)
        return "value of type " + value.GetTypeName() + " where " + DeclaredTypeName(property) +
               " is declared";
    if (value.IsArray()) {
        const TCIMValue::TArrayView elements = value.GetArray();
        if (elements.HoldsTexts()) return std::string();  // texts only, and texts are declared
        for (const TCIMValue& element : elements)
            if (element.IsArray() || element.GetType() != property.type)
                return "array element of type " + element.GetTypeName() + " where " +
                       DeclaredTypeName(property) + " is declared";
        return std::string();
    }
    if (property.type == eCIMTypeReference) {
        // A reference that carries no class name fails the check below, as the walk ends at once
        // on an empty name; the message then says "no class".
        const std::string& target = value.GetReference().GetClassName();
        if (!IsSameOrSubclass(schema, target, property.refClass))
            return "reference to " + (target.empty() ? std::string("no class") : target) +
                   " where " + DeclaredTypeName(property) + " is declared";
    }
    return std::string();
}

}  // namespace

// ---- Classes ----

class TRepositoryClass : public ICIMClass {
  public:
    TRepositoryClass(TCIMRepository* repository, const TSchemaClass* schemaClass)
        : fRepository(repository), fClass(schemaClass) {
        // Each by the declaration that SetProperty finds for its name.
        for (const TSchemaProperty& property : schemaClass->properties)
            if (property.isKey) fKeys.push_back(schemaClass->FindProperty(property.name));
        // Name order serves twice: it puts equal names side by side, which std::unique needs, and
        // it lets instances write their keys in the order a reference lists them. Keys declared as
        // Tag, Id, Id end up as Id, Tag.
        std::stable_sort(
            fKeys.begin(), fKeys.end(),
            [](const TSchemaProperty* a, const TSchemaProperty* b) { return a->name < b->name; });
        fKeys.erase(std::unique(fKeys.begin(), fKeys.end(),
                                [](const TSchemaProperty* a, const TSchemaProperty* b) {
                                    return a->name == b->name;
                                }),
                    fKeys.end());
    }

    const std::string& GetName(TCIMContext) override { return fClass->name; }

    // The new instance keeps plain pointers to the repository, the schema class and this object's
    // fKeys, so all three must outlive it. It is not listed in fInstances until it is committed.
    boost::shared_ptr<ICIMInstance> CreateInstance(TCIMContext) override {
        return boost::make_shared<TCIMRepositoryInstance>(fRepository, fClass, &fKeys);
    }

    // The walk ends when the callback returns false. The copied list also keeps its instances
    // alive if the callback leads to BeginRequest(), which clears fInstances.
    void EnumerateInstances(TInstanceCallback callback, int, TCIMContext) override {
        if (!callback) return;
        // A snapshot, so that a callback that commits does not disturb the walk.
        const std::vector<boost::shared_ptr<TCIMRepositoryInstance> > instances = fInstances;
        for (const boost::shared_ptr<TCIMRepositoryInstance>& instance : instances)
            if (!callback(instance)) break;
    }

    // In commit order; CommitInstance() appends to it and BeginRequest() empties it.
    std::vector<boost::shared_ptr<TCIMRepositoryInstance> > fInstances;

  private:
    TCIMRepository* fRepository;
    const TSchemaClass* fClass;
    TSchemaKeys fKeys;
};

// The classes hold pointers into schema, so it must stay in place and unchanged while they exist.
struct TCIMRepository::TImpl {
    TCIMSchema schema;
    std::map<std::string, boost::shared_ptr<TRepositoryClass> > classes;
    // Commits of all classes in one sequence, which BeginRequest() leaves alone: an instance
    // dropped from its class stays alive here until ForgetCommitted().
    std::vector<TCommitted> committed;
    size_t forgotten = 0;  // commits let go of before those in committed
    std::vector<TSchemaViolation> violations;
};

// ---- Instances ----

TCIMRepositoryInstance::TCIMRepositoryInstance(TCIMRepository* repository,
                                               const TSchemaClass* schemaClass,
                                               const TSchemaKeys* keys)
    : fRepository(repository), fClass(schemaClass), fKeys(keys), fSet(0), fCommitted(false) {
    // Each declared property is set at most once: room for all of them, and no regrowth.
    fProperties.reserve(schemaClass->properties.size());
}

// The distance from the first declared property. It holds only for an element of
// fClass->properties itself; a copy of the declaration would give a meaningless number.
size_t TCIMRepositoryInstance::IndexOf(const TSchemaProperty& property) const {
    return static_cast<size_t>(&property - fClass->properties.data());
}

const TCIMValue* TCIMRepositoryInstance::FindSet(const TSchemaProperty& property) const {
    // The cast is harmless, as the other overload only searches, and the result is const again.
    return const_cast<TCIMRepositoryInstance*>(this)->FindSet(property);
}

TCIMValue* TCIMRepositoryInstance::FindSet(const TSchemaProperty& property) {
    const size_t index = IndexOf(property);
    // A clear bit proves that the property is unset and saves the search. With fSet binary 0101,
    // index 3 returns null at once while index 2 goes on to the loop. Properties from
    // kTrackedProperties on have no bit and are searched for each time.
    if (index < kTrackedProperties && (fSet >> index & 1) == 0) return nullptr;
    for (std::pair<std::string, TCIMValue>& set : fProperties)
        if (set.first == property.name) return &set.second;
    return nullptr;
}

// Hands the instance to the repository once; a repeat would list it twice. The repository shares
// this object rather than copying it, so a property set after the commit shows there too.
void TCIMRepositoryInstance::Commit(TCIMContext) {
    if (fCommitted) {
        TRootObject::GetCoreLogger()->Log(
            2, "An instance of " + fClass->name + " was committed twice; the repeat is ignored");
        return;
    }
    fCommitted = true;
    fRepository->CommitInstance(this);
}

// Keys that are unset or NULL are left out, so a reference taken before the keys are set lacks
// them and does not gain them later. Its namespace handle is valid only while the repository
// lives.
TCIMReference TCIMRepositoryInstance::GetReference(TCIMContext) {
    TCIMKeyMap keys;
    // fKeys is in name order, so each key belongs at the end of the map and the hint spares a
    // search.
    for (const TSchemaProperty* key : *fKeys) {
        const TCIMValue* value = FindSet(*key);
        if (value && !value->IsNull()) keys.emplace_hint(keys.end(), key->name, *value);
    }
    // The handle does not own the repository: instances live inside it, and an owning handle in
    // a stored reference would keep the repository alive for ever.
    boost::shared_ptr<ICIMNamespace> ns(static_cast<ICIMNamespace*>(fRepository), DoNotDelete);
    return TCIMReference(ns, fClass->name, std::move(keys));
}

// Gives null both for a name the class does not declare and for a declared property not yet set;
// callers must test for it.
boost::shared_ptr<ICIMProperty> TCIMRepositoryInstance::GetProperty(const std::string& name,
                                                                    TCIMContext) {
    for (const std::pair<std::string, TCIMValue>& set : fProperties)
        if (set.first == name) return boost::make_shared<TRepositoryProperty>(set.second);
    return boost::shared_ptr<ICIMProperty>();
}

// Checks first and stores only what passes. A refused value is recorded as a violation instead of
// being thrown, and a value set earlier remains.
void TCIMRepositoryInstance::SetProperty(const std::string& name, const TCIMValue& value,
                                         TCIMContext) {
    const TSchemaProperty* property = fClass->FindProperty(name);
    std::string problem = property ? TypeProblem(fRepository->GetSchema(), *property, value)
                                   : "property is not declared by the class";
    if (!problem.empty()) {
        fRepository->RecordViolation(TSchemaViolation{fClass->name, name, problem});
        return;
    }
    // Without this search a second set would add a second entry, of which FindSet() would find
    // only the first.
    if (TCIMValue* set = FindSet(*property)) {
        *set = value;  // a property set again keeps its place
        return;
    }
    const size_t index = IndexOf(*property);
    // The guard keeps the shift within the tracked bits. The bit must be set along with the entry
    // below, or FindSet() would report the property as unset.
    if (index < kTrackedProperties) fSet |= 1ULL << index;
    fProperties.emplace_back(name, value);
}

const std::string& TCIMRepositoryInstance::GetClassName() const { return fClass->name; }

const TSchemaClass& TCIMRepositoryInstance::GetSchemaClass() const { return *fClass; }

std::string TCIMRepositoryInstance::GetObjectPath() const {
    std::string path;
    AppendObjectPath(path);
    return path;
}

// Appends to what out already holds. The separator starts as a dot and turns into a comma after
// the first key written, so skipped keys leave no gap: Disk.Id="7",Tag="a". Sharing
// AppendKeyBinding() with ToObjectPath() keeps the two texts alike.
void TCIMRepositoryInstance::AppendObjectPath(std::string& out) const {
    // The path of GetReference(), composed without building the reference: the keys that are
    // set, in name order.
    out += fClass->name;
    char separator = '.';
    for (const TSchemaProperty* key : *fKeys) {
        const TCIMValue* value = FindSet(*key);
        if (!value || value->IsNull()) continue;
        out += separator;
        separator = ',';
        AppendKeyBinding(out, key->name, *value);
    }
}

const std::vector<std::pair<std::string, TCIMValue> >& TCIMRepositoryInstance::GetProperties()
    const {
    return fProperties;
}

bool TCIMRepositoryInstance::IsCommitted() const { return fCommitted; }

// ---- Repository ----

TCIMRepository::TCIMRepository(const TCIMSchema& schema) : fImpl(boost::make_shared<TImpl>()) {
    // The copy comes first, because the classes made below keep addresses inside it; addresses in
    // the caller's schema could dangle.
    fImpl->schema = schema;
    for (const TSchemaClass& schemaClass : fImpl->schema.GetClasses())
        fImpl->classes[schemaClass.name] = boost::make_shared<TRepositoryClass>(this, &schemaClass);
}

boost::shared_ptr<TCIMRepository> TCIMRepository::Create(const TCIMSchema& schema) {
    return boost::shared_ptr<TCIMRepository>(new TCIMRepository(schema));
}

// An unknown name is logged and answered with null, so the caller must test the result.
boost::shared_ptr<ICIMClass> TCIMRepository::GetClass(const std::string& name, TCIMContext) {
    std::map<std::string, boost::shared_ptr<TRepositoryClass> >::const_iterator found =
        fImpl->classes.find(name);
    if (found == fImpl->classes.end()) {
        TRootObject::GetCoreLogger()->Log(2, "The schema has no class " + name);
        return boost::shared_ptr<ICIMClass>();
    }
    return found->second;
}

// Empties the named classes so that a new request starts without their old instances. Other
// classes keep theirs, and unknown names are passed over. The commit sequence is untouched, so
// marks taken from CommitCount() stay valid.
void TCIMRepository::BeginRequest(const std::vector<std::string>& classNames) {
    for (const std::string& name : classNames) {
        std::map<std::string, boost::shared_ptr<TRepositoryClass> >::const_iterator found =
            fImpl->classes.find(name);
        if (found != fImpl->classes.end()) found->second->fInstances.clear();
    }
}

// Counts forgotten commits too, so the number does not fall when ForgetCommitted() runs and can
// serve as a mark for CommittedSince().
size_t TCIMRepository::CommitCount() const { return fImpl->forgotten + fImpl->committed.size(); }

std::vector<TCIMRepository::TCommitted> TCIMRepository::CommittedSince(size_t mark) const {
    // Turns a mark into an index. With 10 forgotten and 3 held, mark 12 gives index 2 and so the
    // last commit, mark 13 gives nothing, and mark 5 gives the 3 still held, as the older ones are
    // gone.
    const size_t first = mark > fImpl->forgotten ? mark - fImpl->forgotten : 0;
    if (first >= fImpl->committed.size()) return std::vector<TCommitted>();
    return std::vector<TCommitted>(fImpl->committed.begin() + static_cast<long>(first),
                                   fImpl->committed.end());
}

const std::vector<TCIMRepository::TCommitted>& TCIMRepository::Committed() const {
    return fImpl->committed;
}

void TCIMRepository::ForgetCommitted() {
    // The size must be added before the clear, or earlier marks would point at the wrong commits.
    fImpl->forgotten += fImpl->committed.size();
    fImpl->committed.clear();
}

// Returns a copy of the list, which later commits and BeginRequest() do not alter, though the
// instances in it are shared. Unlike GetClass(), it does not log an unknown name.
std::vector<boost::shared_ptr<TCIMRepositoryInstance> > TCIMRepository::GetInstances(
    const std::string& className) const {
    std::map<std::string, boost::shared_ptr<TRepositoryClass> >::const_iterator found =
        fImpl->classes.find(className);
    if (found == fImpl->classes.end())
        return std::vector<boost::shared_ptr<TCIMRepositoryInstance> >();
    return found->second->fInstances;
}

const std::vector<TSchemaViolation>& TCIMRepository::GetViolations() const {
    return fImpl->violations;
}

const TCIMSchema& TCIMRepository::GetSchema() const { return fImpl->schema; }

// Keeps the violation for GetViolations() and logs it. Leaving the value out is up to
// SetProperty(), which returns right after this call.
void TCIMRepository::RecordViolation(const TSchemaViolation& violation) {
    fImpl->violations.push_back(violation);
    TRootObject::GetCoreLogger()->Log(2, "Schema violation: " + violation.className + "." +
                                             violation.property + ": " + violation.problem +
                                             "; the value is not stored");
}

void TCIMRepository::CommitInstance(TCIMRepositoryInstance* instance) {
    // Needs an instance already owned by a shared_ptr, as CreateInstance() makes it; the lists
    // then share that ownership instead of starting a second one.
    boost::shared_ptr<TCIMRepositoryInstance> held = instance->shared_from_this();
    // The lookup with [] would add a null class for an unknown name, but this name comes from the
    // schema class that the instance was created with.
    fImpl->classes[instance->GetClassName()]->fInstances.push_back(held);
    fImpl->committed.push_back(TCommitted{held});
}

}  // namespace NZORVYN20
