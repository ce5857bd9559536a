/*
 * Takes a plug-in through its lifecycle and copies what it commits to a repository into instances
 * the server can keep. Start obtains the plug-in, initialises it and looks up its query interface,
 * Collect sends one data request per class, and Stop shuts the plug-in down. Exceptions from
 * initialisation and data requests become messages, and those from shutdown are swallowed. The
 * members have no lock, so calls must not overlap, and Collect needs a Start that returned true
 * because it uses fQuery unchecked.
 */
#include "plugin_collector.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "log_lines.h"
#include "vyn/cim_repository.h"
#include "vyn/core.h"
#include "vyn/core_logger.h"

using namespace NZORVYN20;

namespace {

// Declared ahead because the two overloads call each other: the key of a reference can itself be a
// reference.
TCIMValue Detached(const TCIMValue& value);

// The same reference without its namespace handle, which points into a repository that the
// served inventory outlives.
TCIMReference Detached(const TCIMReference& reference) {
    TCIMKeyMap keys;
    // The keys are rebuilt one by one, since a reference nested in a key would otherwise keep its
    // own namespace handle.
    for (const std::pair<const std::string, TCIMValue>& key : reference.GetKeys())
        keys[key.first] = Detached(key.second);
    return TCIMReference(boost::shared_ptr<ICIMNamespace>(), reference.GetClassName(), keys);
}

TCIMValue Detached(const TCIMValue& value) {
    if (value.IsNull() || value.IsArray() || value.GetType() != eCIMTypeReference) return value;
    return TCIMValue(Detached(value.GetReference()));
}

// What an exception out of a plug-in call says.
std::string Describe(const std::exception& exception) {
    // Only a TVYNException carries a status code. Code 5 with the text "busy" gives "status 5:
    // busy"; other exceptions give their text alone.
    const TVYNException* status = dynamic_cast<const TVYNException*>(&exception);
    if (status)
        return "status " + std::to_string(status->GetStatusCode().GetCode()) + ": " +
               exception.what();
    return exception.what();
}

class TPluginCollector : public IInventoryCollector {
  public:
    TPluginCollector(TPluginFactory factory, const TCIMSchema& schema)
        : fFactory(std::move(factory)), fSchema(schema) {}

    bool Start(std::string& error) override {
        // On null the factory has already written error, so it is passed on unchanged.
        fPlugin = fFactory(error);
        if (!fPlugin) return false;
        try {
            // The results of these four calls are not used, but they stand inside the try, so an
            // exception from one of them fails the start just as one from Init does.
            fPlugin->GetName();
            fPlugin->GetVersion();
            fPlugin->GetInterfaceVersion();
            fPlugin->GetType();
            fPlugin->Init();
        } catch (const std::exception& exception) {
            error = "the plug-in failed to start: " + Describe(exception);
            // Shutdown has to happen here, because TInventorySource does not call Stop on a
            // collector whose Start returned false.
            Stop();
            return false;
        } catch (...) {
            error = "the plug-in failed to start";
            Stop();
            return false;
        }
        // The query interface is separate from IPluginCallbacks, so the cast gives null for a
        // plug-in that does not implement it.
        fQuery = dynamic_cast<IPluginBasicQueryCallbacks*>(fPlugin);
        if (!fQuery) {
            error = "the plug-in does not answer data requests";
            Stop();
            return false;
        }
        return true;
    }

    TGroupInventory Collect(EInventoryGroup group) override {
        TGroupInventory inventory;
        // Run failures are recorded outside this object, so what is left from earlier work is
        // cleared before it can be blamed on this group.
        TOSSpecific::ClearRunFailures();
        // A repository per collection: nothing of an earlier one is kept or grows.
        boost::shared_ptr<TCIMRepository> repository = TCIMRepository::Create(fSchema);
        for (const std::string& name : InventoryGroupClasses(group)) {
            repository->BeginRequest(std::vector<std::string>(1, name));
            std::vector<boost::shared_ptr<ICIMClass> > classes;
            boost::shared_ptr<ICIMClass> found = repository->GetClass(name, TCIMContext());
            if (found) classes.push_back(found);
            // Marks where this class's commits begin, so that the copy loop below does not take
            // those of earlier classes again.
            const size_t mark = repository->CommitCount();
            std::string failure;
            try {
                fQuery->GetData(repository, classes);
            } catch (const std::exception& exception) {
                failure = Describe(exception);
            } catch (...) {
                failure = "unexpected exception of unknown type";
            }
            // A failure does not end the loop: instances committed before the exception are still
            // copied and the later classes are still requested. The entry also keeps
            // TInventorySource from reusing this result from its cache.
            if (!failure.empty()) inventory.failures[name] = failure;
            for (const TCIMRepository::TCommitted& committed : repository->CommittedSince(mark)) {
                TServedInstance served;
                served.className = committed.instance->GetClassName();
                served.path = Detached(committed.instance->GetReference(TCIMContext()));
                for (const std::pair<std::string, TCIMValue>& property :
                     committed.instance->GetProperties())
                    served.properties.push_back(
                        std::make_pair(property.first, Detached(property.second)));
                inventory.instances.push_back(std::move(served));
            }
        }
        // A utility run that failed leaves the group's inventory incomplete: none of it is
        // handed out as if it were whole.
        const std::vector<TRunFailure> runs = TOSSpecific::GetRunFailures();
        TOSSpecific::ClearRunFailures();
        // Clients learn which class failed; the command lines and reasons go to the log.
        if (!runs.empty()) {
            for (const TRunFailure& run : runs)
                LogLine(eLogFailure, "utility run failed: " + run.command + ": " + run.reason);
            // A failed run is charged to every class of the group. insert leaves an existing entry
            // alone, so a class whose request threw keeps its more exact message.
            for (const std::string& name : InventoryGroupClasses(group))
                inventory.failures.insert(std::make_pair(name, "a utility run failed"));
        }
        // The log of a long-running server would only grow; nobody reads it here.
        TRecordingLogger::Instance().Clear();
        return inventory;
    }

    // Does nothing when there is no plug-in, so a repeated call is harmless. Each step has its own
    // try block, so PrepareForUnload still runs when DeInit throws. The pointer is dropped without
    // a delete: this class does not own the plug-in object.
    void Stop() override {
        if (!fPlugin) return;
        try {
            fPlugin->DeInit();
        } catch (...) {
        }
        try {
            fPlugin->PrepareForUnload();
        } catch (...) {
        }
        fPlugin = nullptr;
        fQuery = nullptr;
    }

  private:
    TPluginFactory fFactory;
    TCIMSchema fSchema;
    // Both pointers are views of one object and are null before Start and after Stop.
    IPluginCallbacks* fPlugin = nullptr;
    IPluginBasicQueryCallbacks* fQuery = nullptr;
};

}  // namespace

std::unique_ptr<IInventoryCollector> MakePluginCollector(TPluginFactory factory,
                                                         const TCIMSchema& schema) {
    return std::unique_ptr<IInventoryCollector>(new TPluginCollector(std::move(factory), schema));
}
