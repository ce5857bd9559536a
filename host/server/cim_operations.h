// The read-only intrinsic operations, answered from the schema and the served inventory.
#pragma once

#include <string>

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
};

// The one namespace served.
extern const char* const kServedNamespace;

struct TOperationContext {
    const NZORVYN20::TCIMSchema* schema;
    TInventoryFetch fetch;
    std::string host;  // written as the HOST of instance paths
};

// The CIM-XML answer document for a request body; never throws. A bad body, an unknown class or
// namespace, a method not served and a failed collection are answered with an ERROR element.
std::string AnswerCimRequest(const std::string& body, const TOperationContext& context);
