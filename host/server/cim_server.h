// inventory-host --serve: the read-only CIM-XML server over the plug-in's inventory.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "enumeration_contexts.h"
#include "http_server.h"
#include "interop_inventory.h"
#include "inventory_source.h"
#include "request_log.h"
#include "vyn/cim_schema.h"
#include "vyn/plugin.h"

struct TServeSettings {
    std::string listen;  // [HOST:]PORT, HOST 127.0.0.1 when left out
    // The plug-in, loaded and not yet initialised; each collector process takes it over.
    NZORVYN20::IPluginCallbacks* plugin = nullptr;
    NZORVYN20::TCIMSchema schema;
    std::string authFile;                // empty: no credentials asked for
    std::string tlsCertificate, tlsKey;  // both empty: plain HTTP
    int cacheSeconds = 60;
    // The classes of the interop namespace; not served when the file is missing.
    std::string interopSchemaPath;
    std::string version;  // the tool's, named by the interop namespace's object manager
    std::string user;     // --user: the network side runs as this user; empty: stays as started
    bool quiet = false;   // -q: the log keeps refused logins and errors only
};

// Reads [HOST:]PORT (an IPv6 HOST in brackets) into an endpoint. Listening on an address that is
// not a loopback one needs both credentials and TLS. False with a message for the usage error.
bool ResolveServeAddress(const TServeSettings& settings, boost::asio::ip::tcp::endpoint& endpoint,
                         std::string& error);

// What the server answers from besides the schema and the inventory.
struct TServedExtras {
    // The interop namespace's classes and instances; without them it is not served.
    std::shared_ptr<const NZORVYN20::TCIMSchema> interopSchema;
    TInteropInventoryPtr interop;
    // The open enumerations of the pull operations; a store of its own when null.
    std::shared_ptr<TEnumerationContexts> enumerations;
};

// Answers CIM-XML requests from the schema and the source's inventory; a request that needs a
// collection waits for it without holding a worker, and is made again once it is there. Each
// request gets its line in log, if any.
TCimHandler InventoryHandler(const NZORVYN20::TCIMSchema& schema, TInventorySource& source,
                             std::shared_ptr<TRequestLog> log = nullptr,
                             TServedExtras extras = TServedExtras());

// Starts the collection processes (which load the plug-in), listens, then runs as the --user if
// given, writes one line "serving URL" to readyFd (and READY=1 to the service manager), and
// serves until a stop signal, when the clients still waiting for a collection are answered
// CIM_ERR_FAILED and the runs in progress end. Returns the exit status: 0 after SIGINT or
// SIGTERM, 128 + the signal after SIGHUP, SIGQUIT, SIGUSR1 or SIGALRM, 1 when it could not be
// set up, 2 for a usage error, 3 when a group's collection process kept ending.
int ServeInventory(const TServeSettings& settings, int readyFd);
