// The read-only intrinsic operations, answered from the schema and the served inventory.
#pragma once

#include <string>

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
};

// The CIM-XML answer document for a request body; never throws. A bad body, an unknown class or
// namespace, a method not served and a failed collection are answered with an ERROR element.
std::string AnswerCimRequest(const std::string& body, const TOperationContext& context);

// The whole HTTP answer: the CIM headers checked first (refused with an HTTP status and the
// CIMError header), then the body answered as above; the HOST of paths is the Host header.
TCimHttpAnswer AnswerCimHttpRequest(const TCimHttpRequest& request,
                                    const TOperationContext& context);
