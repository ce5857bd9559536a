// The read-only intrinsic operations, answered from the schema and the served inventory.
#pragma once

#include <boost/weak_ptr.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cimxml_request.h"
#include "enumeration_contexts.h"
#include "interop_inventory.h"
#include "served_inventory.h"
#include "vyn/cim_schema.h"

// CIM status codes of the answers.
enum ECimStatus {
    eCimFailed = 1,
    eCimInvalidNamespace = 3,
    eCimInvalidParameter = 4,
    eCimInvalidClass = 5,
    eCimNotFound = 6,
    eCimNotSupported = 7,
    eCimInvalidEnumerationContext = 21,
    eCimInvalidOperationTimeout = 22,
    eCimFilteredEnumerationNotSupported = 25,
    eCimContinuationOnErrorNotSupported = 26,
    eCimServerLimitsExceeded = 27,
};

// The namespace of the inventory.
extern const char* const kServedNamespace;

// Keeps what the enumerations wrote over an inventory, so that the same request over the same
// cached inventory is answered without writing every instance again. An entry lives as long as
// the inventory it was written from, at most kMaxEntries of them and kMaxBytes in all.
class TAnswerMemo {
  public:
    static const size_t kMaxEntries = 64;
    static const size_t kMaxBytes = 64 * 1024 * 1024;

    struct TWritten {
        std::string markup;  // the elements within IRETURNVALUE
        long instances = 0;
    };
    typedef std::shared_ptr<const TWritten> TWrittenPtr;
    // The inventory of each group, null for one not used.
    typedef std::vector<TGroupInventoryPtr> TSources;

    // What was kept under key when written from the same inventories; null otherwise.
    TWrittenPtr Find(const std::string& key, const TSources& sources);
    void Keep(const std::string& key, const TSources& sources, TWrittenPtr written);

  private:
    struct TEntry {
        std::vector<boost::weak_ptr<const TGroupInventory> > sources;
        std::vector<bool> held;  // the source was an inventory, not none
        TWrittenPtr written;
        unsigned long long used = 0;
    };
    static bool Same(const TEntry& entry, const TSources& sources);

    std::mutex fMutex;
    std::map<std::string, TEntry> fEntries;
    size_t fBytes = 0;
    unsigned long long fUses = 0;
};

// What an answer carried, for the request log.
struct TCimAnswerSummary {
    long status = 0;     // the CIM status code of an ERROR answer; 0 for success
    long instances = 0;  // instances or instance paths answered
};

struct TOperationContext {
    TOperationContext(const NZORVYN20::TCIMSchema* schemaIn, TInventoryFetch fetchIn,
                      std::string hostIn)
        : schema(schemaIn), fetch(std::move(fetchIn)), host(std::move(hostIn)) {}

    const NZORVYN20::TCIMSchema* schema;
    TInventoryFetch fetch;
    std::string host;  // written as the HOST of instance paths
    // The interop namespace's classes and instances; without them it is not served.
    const NZORVYN20::TCIMSchema* interopSchema = nullptr;
    TInteropInventoryPtr interop;
    // The open enumerations of the pull operations; without them those are not served.
    TEnumerationContexts* enumerations = nullptr;
    // Whose enumerations these are: the user that logged in, else the client's address.
    std::string client;
    // Where repeated enumerations are answered from; without it each is written anew.
    TAnswerMemo* memo = nullptr;
};

// The CIM-XML answer document for a request body; never throws. A bad body, an unknown class or
// namespace, a method not served and a failed collection are answered with an ERROR element.
// summary, when given, receives the answer's status and count.
std::string AnswerCimRequest(const std::string& body, const TOperationContext& context,
                             TCimAnswerSummary* summary = nullptr);

// The whole HTTP answer: the CIM headers checked first (refused with an HTTP status and the
// CIMError header), then the body answered as above; the HOST of paths is the Host header.
// summary, when given, receives the status and count of a CIM-XML answer.
TCimHttpAnswer AnswerCimHttpRequest(const TCimHttpRequest& request,
                                    const TOperationContext& context,
                                    TCimAnswerSummary* summary = nullptr);
