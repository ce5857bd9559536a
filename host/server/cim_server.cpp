#include "cim_server.h"

#include <signal.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cim_operations.h"
#include "interop_inventory.h"
#include "plugin_collector.h"
#include "vyn/core.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

bool ParsePort(const std::string& text, unsigned short& port) {
    if (text.empty() || text.size() > 5) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

void Say(const std::string& message) {
    std::fprintf(stderr, "inventory-host: %s\n", message.c_str());
    std::fflush(stderr);
}

// With a collection still running on the plug-in's thread the process cannot wind down in
// order; it stops the utility that runs and leaves at once, with what it printed flushed.
[[noreturn]] void LeaveNow(int status) {
    NZORVYN20::TOSSpecific::StopRunningProcessGroup();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

}  // namespace

bool ResolveServeAddress(const TServeSettings& settings, tcp::endpoint& endpoint,
                         std::string& error) {
    std::string host = "127.0.0.1";
    std::string portText = settings.listen;
    if (!settings.listen.empty() && settings.listen[0] == '[') {
        const size_t close = settings.listen.find("]:");
        if (close == std::string::npos) {
            error = "--serve " + settings.listen + ": expected [ADDRESS]:PORT";
            return false;
        }
        host = settings.listen.substr(1, close - 1);
        portText = settings.listen.substr(close + 2);
    } else {
        const size_t colon = settings.listen.find(':');
        if (colon != std::string::npos) {
            if (settings.listen.find(':', colon + 1) != std::string::npos) {
                error = "--serve " + settings.listen + ": write an IPv6 address as [ADDRESS]:PORT";
                return false;
            }
            host = settings.listen.substr(0, colon);
            portText = settings.listen.substr(colon + 1);
        }
    }
    unsigned short port = 0;
    if (!ParsePort(portText, port)) {
        error = "--serve " + settings.listen + ": the port must be a number from 0 to 65535";
        return false;
    }
    boost::system::error_code code;
    asio::ip::address address = asio::ip::make_address(host, code);
    if (code) {
        // A host name: its first address.
        asio::io_context context;
        tcp::resolver resolver(context);
        tcp::resolver::results_type found = resolver.resolve(host, portText, code);
        if (code || found.empty()) {
            error = "--serve " + settings.listen + ": cannot resolve " + host;
            return false;
        }
        address = found.begin()->endpoint().address();
    }
    endpoint = tcp::endpoint(address, port);
    const bool tls = !settings.tlsCertificate.empty() && !settings.tlsKey.empty();
    if (!address.is_loopback() && (settings.authFile.empty() || !tls)) {
        error = "--serve " + settings.listen + ": " + address.to_string() +
                " is not a loopback address; serving on it needs both --auth-file and "
                "--tls-cert/--tls-key";
        return false;
    }
    return true;
}

TCimHandler InventoryHandler(const NZORVYN20::TCIMSchema& schema, TInventorySource& source) {
    TInventorySource* from = &source;
    std::shared_ptr<TEnumerationContexts> enumerations = std::make_shared<TEnumerationContexts>();
    TOperationContext context{&schema, [from](EInventoryGroup group) { return from->Get(group); },
                              std::string()};
    context.enumerations = enumerations.get();
    return [context, enumerations](const TCimHttpRequest& request) {
        return AnswerCimHttpRequest(request, context);
    };
}

int ServeInventory(const TServeSettings& settings, int readyFd) {
    std::string error;
    tcp::endpoint endpoint;
    if (!ResolveServeAddress(settings, endpoint, error)) {
        Say(error);
        return 2;
    }
    std::shared_ptr<TAuthFile> auth;
    if (!settings.authFile.empty()) {
        auth = std::make_shared<TAuthFile>();
        if (!auth->Load(settings.authFile, error)) {
            Say(error);
            return 1;
        }
    }
    std::shared_ptr<asio::ssl::context> tls;
    if (!settings.tlsCertificate.empty()) {
        tls = MakeTlsContext(settings.tlsCertificate, settings.tlsKey, error);
        if (!tls) {
            Say(error);
            return 1;
        }
    }
    // A client that goes away mid-answer must not end the server.
    signal(SIGPIPE, SIG_IGN);

    // Held, never destroyed while a collection could still be running (see LeaveNow).
    TInventorySource* source =
        new TInventorySource(MakePluginCollector(settings.pluginPath, settings.schema),
                             std::chrono::seconds(settings.cacheSeconds));
    // The interop namespace, when its classes are there.
    NZORVYN20::TCIMSchema interopSchema;
    bool interop = false;
    if (!settings.interopSchemaPath.empty()) {
        try {
            interopSchema = NZORVYN20::TCIMSchema::LoadFile(settings.interopSchemaPath);
            interop = true;
        } catch (const std::exception& exception) {
            Say(std::string("warning: no interop namespace: ") + exception.what());
        }
    }
    TInteropIdentity identity;
    identity.version = settings.version;
    char hostName[256] = {};
    if (gethostname(hostName, sizeof hostName - 1) == 0) identity.systemName = hostName;
    identity.basicAuth = auth != nullptr;
    TEnumerationContexts enumerations;
    {
        TOperationContext context{&settings.schema,
                                  [source](EInventoryGroup group) { return source->Get(group); },
                                  std::string()};
        if (interop) {
            context.interopSchema = &interopSchema;
            context.interop = MakeInteropInventory(identity);
        }
        context.enumerations = &enumerations;
        TCimHttpServer server(endpoint, tls, auth, [context](const TCimHttpRequest& request) {
            return AnswerCimHttpRequest(request, context);
        });
        if (!server.Listen(error)) {
            Say(error);
            delete source;
            return 1;
        }
        // A stop asked for while the plug-in starts is carried out right after.
        server.WatchSignals();
        if (!source->Start(error)) {
            Say(error);
            delete source;
            return 1;
        }
        const tcp::endpoint bound = server.LocalEndpoint();
        const std::string address = bound.address().is_v6()
                                        ? "[" + bound.address().to_string() + "]"
                                        : bound.address().to_string();
        const std::string ready = std::string("serving ") + (tls ? "https" : "http") + "://" +
                                  address + ":" + std::to_string(bound.port()) + "/ namespace " +
                                  kServedNamespace + "\n";
        if (write(readyFd, ready.data(), ready.size()) < 0) {
            // Nobody reads the line; serving goes on.
        }
        server.Run();
        // Waiting clients are answered that the server stops; a collection in progress cannot
        // be cut short, so the stop waits for it only briefly.
        if (!source->Stop(std::chrono::milliseconds(500))) LeaveNow(0);
    }
    delete source;
    return 0;
}
