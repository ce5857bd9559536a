// In-memory CIM repository of the stand-in host: the schema's classes and their committed
// instances. It is the namespace handed to plug-ins with each data request.
#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vyn/cim_interfaces.h"
#include "vyn/cim_schema.h"

namespace NZORVYN20 {

struct TSchemaViolation {
    std::string className;
    std::string property;
    std::string problem;
};

class TCIMRepository;

// The key properties of a class, each name once, in name order.
typedef std::vector<const TSchemaProperty*> TSchemaKeys;

// An instance created through a repository class. Properties keep the order they were set in.
class TCIMRepositoryInstance : public ICIMInstance,
                               public boost::enable_shared_from_this<TCIMRepositoryInstance> {
  public:
    // keys are those of schemaClass, and outlive the instance.
    TCIMRepositoryInstance(TCIMRepository* repository, const TSchemaClass* schemaClass,
                           const TSchemaKeys* keys);

    void Commit(TCIMContext context) override;
    TCIMReference GetReference(TCIMContext context) override;
    boost::shared_ptr<ICIMProperty> GetProperty(const std::string& name,
                                                TCIMContext context) override;
    // Refuses (does not store, logs and records a violation) an undeclared property or a value
    // whose type differs from the declared one.
    void SetProperty(const std::string& name, const TCIMValue& value, TCIMContext context) override;

    const std::string& GetClassName() const;
    const TSchemaClass& GetSchemaClass() const;
    // The object path of the instance: its class and the key properties it has; the class name
    // alone for a class without keys.
    std::string GetObjectPath() const;
    // Appends the object path to out, so that a writer can keep one buffer for all paths.
    void AppendObjectPath(std::string& out) const;
    const std::vector<std::pair<std::string, TCIMValue> >& GetProperties() const;
    bool IsCommitted() const;

  private:
    // The value set for the declared property, or null. The first 64 properties of the class
    // have a bit in fSet, so that one never set is known without a search.
    const TCIMValue* FindSet(const TSchemaProperty& property) const;
    TCIMValue* FindSet(const TSchemaProperty& property);
    size_t IndexOf(const TSchemaProperty& property) const;  // in the class's declarations
    static const size_t kTrackedProperties = 64;

    TCIMRepository* fRepository;
    const TSchemaClass* fClass;
    const TSchemaKeys* fKeys;
    std::vector<std::pair<std::string, TCIMValue> > fProperties;
    unsigned long long fSet;
    bool fCommitted;
};

class TCIMRepository : public ICIMNamespace, public boost::enable_shared_from_this<TCIMRepository> {
  public:
    static boost::shared_ptr<TCIMRepository> Create(const TCIMSchema& schema);

    boost::shared_ptr<ICIMClass> GetClass(const std::string& name, TCIMContext context) override;

    // Starts a request naming these classes: their earlier instances are dropped, so repeated
    // requests do not pile up.
    void BeginRequest(const std::vector<std::string>& classNames);

    struct TCommitted {
        boost::shared_ptr<TCIMRepositoryInstance> instance;
    };
    // Commits in commit order. CommitCount() counts every commit since the repository was
    // created and marks a point; CommittedSince(mark) is what is still held of the commits after
    // it. ForgetCommitted() lets go of the commits held so far (the instances stay with their
    // classes); Committed() is what was committed since.
    size_t CommitCount() const;
    std::vector<TCommitted> CommittedSince(size_t mark) const;
    const std::vector<TCommitted>& Committed() const;
    void ForgetCommitted();
    // Committed instances of one class that are still held.
    std::vector<boost::shared_ptr<TCIMRepositoryInstance> > GetInstances(
        const std::string& className) const;

    const std::vector<TSchemaViolation>& GetViolations() const;
    const TCIMSchema& GetSchema() const;

    // Internal, used by the repository's instances: a violation is also logged at level 2.
    void RecordViolation(const TSchemaViolation& violation);
    void CommitInstance(TCIMRepositoryInstance* instance);

  private:
    explicit TCIMRepository(const TCIMSchema& schema);
    struct TImpl;
    boost::shared_ptr<TImpl> fImpl;
};

}  // namespace NZORVYN20
