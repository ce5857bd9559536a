// Driving the plug-in through its lifecycle and data requests.
#include "inventory_session.h"

#include <algorithm>
#include <exception>
#include <map>
#include <new>
#include <set>

#include "inventory_classes.h"
#include "vyn/core.h"
#include "vyn/core_logger.h"

using namespace NZORVYN20;

namespace {

// Runs one plug-in call; an exception becomes a message in errors.
template <typename TCall>
bool Guarded(const char* what, TCall call, std::vector<std::string>& errors) {
    try {
        call();
        return true;
    } catch (const TVYNException& exception) {
        errors.push_back(std::string(what) + " threw status " +
                         std::to_string(exception.GetStatusCode().GetCode()) + ": " +
                         exception.what());
    } catch (const std::exception& exception) {
        errors.push_back(std::string(what) + " threw: " + exception.what());
    } catch (...) {
        errors.push_back(std::string(what) + " threw an unknown exception");
    }
    return false;
}

const int kFailedRequestStatus = TVYNStatusCode::kNotSupported;

// The classes in their first order, each once: a class named twice is requested once.
std::vector<std::string> EachOnce(const std::vector<std::string>& names) {
    std::vector<std::string> once;
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (seen.insert(name).second) once.push_back(name);
    return once;
}

void FailRequest(TRequestOutcome& request, int statusCode, const std::string& message) {
    request.failed = true;
    request.statusCode = statusCode;
    request.message = message;
}

// Asks the plug-in for the request's classes; what it commits stays in the repository's commits
// for the writer. A call that throws fails the request, whatever it throws; so does running out
// of memory while setting the request up.
void RunRequest(IPluginBasicQueryCallbacks* query,
                const boost::shared_ptr<TCIMRepository>& repository, TRequestOutcome& request) {
    try {
        request.classes = EachOnce(request.classes);
        repository->BeginRequest(request.classes);
        std::vector<boost::shared_ptr<ICIMClass> > classes;
        for (const std::string& name : request.classes) {
            boost::shared_ptr<ICIMClass> found = repository->GetClass(name, TCIMContext());
            if (found) classes.push_back(found);
        }
        try {
            query->GetData(repository, classes);
        } catch (const TVYNException& exception) {
            FailRequest(request, exception.GetStatusCode().GetCode(), exception.what());
        } catch (const std::bad_alloc&) {
            FailRequest(request, kFailedRequestStatus, "the plug-in ran out of memory");
        } catch (const std::exception& exception) {
            FailRequest(request, kFailedRequestStatus,
                        std::string("unexpected exception: ") + exception.what());
        } catch (...) {
            FailRequest(request, kFailedRequestStatus, "unexpected exception of unknown type");
        }
    } catch (const std::bad_alloc&) {
        repository->ForgetCommitted();  // an answer that could not be gathered is not written
        FailRequest(request, kFailedRequestStatus, "out of memory while collecting the answer");
    }
}

// The failed runs of each group's last collection: a request answered from a collection with a
// failed run says so, also when it reuses a collection an earlier request made.
class TCollectionFailures {
  public:
    explicit TCollectionFailures(const TInventoryClasses& classes) : fClasses(classes) {}

    // Called after each request with the runs that failed during it.
    std::vector<TRunFailure> Of(const std::vector<std::string>& classes,
                                const std::vector<TRunFailure>& failedDuring) {
        std::vector<TRunFailure> failed = failedDuring;
        std::set<size_t> groups;
        for (const std::string& name : classes) {
            size_t group;
            bool collectsAfresh;
            if (!fClasses.Collection(name, group, collectsAfresh)) continue;
            if (groups.insert(group).second && (collectsAfresh || !failedDuring.empty()))
                fLast[group] = failedDuring;
        }
        if (failedDuring.empty())
            for (size_t group : groups)
                failed.insert(failed.end(), fLast[group].begin(), fLast[group].end());
        return failed;
    }

  private:
    const TInventoryClasses& fClasses;
    std::map<size_t, std::vector<TRunFailure> > fLast;
};

}  // namespace

void RunInventorySession(IPluginCallbacks* plugin,
                         const boost::shared_ptr<TCIMRepository>& repository,
                         const std::vector<std::vector<std::string> >& requests,
                         TReportWriter& writer, TSessionOutcome& outcome,
                         const TRequestStartHandler& onRequest) {
    std::vector<std::string>& lifecycleErrors = outcome.lifecycleErrors;
    TPluginIdentity identity;
    Guarded(
        "GetName", [&] { identity.name = plugin->GetName(); }, lifecycleErrors);
    Guarded(
        "GetVersion", [&] { identity.version = plugin->GetVersion(); }, lifecycleErrors);
    Guarded(
        "GetInterfaceVersion", [&] { identity.interfaceVersion = plugin->GetInterfaceVersion(); },
        lifecycleErrors);
    Guarded(
        "GetType", [&] { identity.type = plugin->GetType(); }, lifecycleErrors);
    writer.Begin(identity);

    if (Guarded(
            "Init", [&] { plugin->Init(); }, lifecycleErrors)) {
        IPluginBasicQueryCallbacks* query = dynamic_cast<IPluginBasicQueryCallbacks*>(plugin);
        if (!query && !requests.empty())
            lifecycleErrors.push_back("the plug-in does not answer data requests");
        // What the plug-in says of its classes: which are collected together and afresh.
        std::string classesError;
        const TInventoryClasses pluginClasses = TInventoryClasses::Of(plugin, classesError);
        if (!classesError.empty()) lifecycleErrors.push_back(classesError);
        TCollectionFailures collectionFailures(pluginClasses);
        for (size_t index = 0; index < requests.size(); ++index) {
            const std::vector<std::string>& classes = requests[index];
            TRequestOutcome request;
            request.classes = classes;
            // The commits of the request are written out and then let go, so that memory does
            // not grow with the number of requests.
            repository->ForgetCommitted();
            if (onRequest) onRequest(index, classes);
            const size_t failedBefore = TOSSpecific::GetRunFailures().size();
            if (query) RunRequest(query, repository, request);
            const std::vector<TRunFailure> failed = TOSSpecific::GetRunFailures();
            request.failedRuns = collectionFailures.Of(
                request.classes,
                std::vector<TRunFailure>(failed.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                              failedBefore, failed.size())),
                                         failed.end()));
            writer.BeginRequest(request);
            for (const TCIMRepository::TCommitted& committed : repository->Committed())
                writer.Instance(*committed.instance);
            writer.EndRequest();
            if (request.failed) outcome.failedRequests.push_back(request);
        }
        repository->ForgetCommitted();
    }

    Guarded(
        "DeInit", [&] { plugin->DeInit(); }, lifecycleErrors);
    Guarded(
        "PrepareForUnload", [&] { plugin->PrepareForUnload(); }, lifecycleErrors);

    outcome.utilityFailures = TOSSpecific::GetRunFailures();
    writer.End(TReportEnd{TRecordingLogger::Instance().Entries(), repository->GetViolations(),
                          outcome.utilityFailures});
}
