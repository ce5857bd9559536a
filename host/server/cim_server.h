// inventory-host --serve: the read-only CIM-XML server over the plug-in's inventory.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "http_server.h"
#include "inventory_source.h"
#include "vyn/cim_schema.h"

struct TServeSettings {
    std::string listen;  // [HOST:]PORT, HOST 127.0.0.1 when left out
    std::string pluginPath;
    NZORVYN20::TCIMSchema schema;
    std::string authFile;                // empty: no credentials asked for
    std::string tlsCertificate, tlsKey;  // both empty: plain HTTP
    int cacheSeconds = 60;
    // The classes of the interop namespace; not served when the file is missing.
    std::string interopSchemaPath;
    std::string version;  // the tool's, named by the interop namespace's object manager
};

// Reads [HOST:]PORT (an IPv6 HOST in brackets) into an endpoint. Listening on an address that is
// not a loopback one needs both credentials and TLS. False with a message for the usage error.
bool ResolveServeAddress(const TServeSettings& settings, boost::asio::ip::tcp::endpoint& endpoint,
                         std::string& error);

// Answers CIM-XML requests from the schema and the source's inventory (no interop namespace).
TCimHandler InventoryHandler(const NZORVYN20::TCIMSchema& schema, TInventorySource& source);

// Loads the plug-in, listens, writes one line "serving URL" to readyFd, and serves until SIGINT
// or SIGTERM. Returns the exit status: 0 after a clean stop, 1 when it could not be set up.
int ServeInventory(const TServeSettings& settings, int readyFd);
