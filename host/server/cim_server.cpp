#include "cim_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "cim_operations.h"
#include "cimxml_request.h"
#include "collector_process.h"
#include "interop_inventory.h"
#include "log_lines.h"
#include "plugin_collector.h"
#include "service_notify.h"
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

// A line for the operator: a warning when it says so, else a failure.
void Say(const std::string& message) {
    LogLine(message.compare(0, 9, "warning: ") == 0 ? eLogWarning : eLogFailure, message);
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

namespace {

// A request that needs a group's inventory the cache does not hold. It is no std::exception, so
// that the operations pass it on untouched; the request is made again once the group is there.
struct TInventoryPending {
    EInventoryGroup group;
};

const char* CimStatusName(long code) {
    static const char* const kNames[] = {"CIM_ERR_SUCCESS",
                                         "CIM_ERR_FAILED",
                                         "CIM_ERR_ACCESS_DENIED",
                                         "CIM_ERR_INVALID_NAMESPACE",
                                         "CIM_ERR_INVALID_PARAMETER",
                                         "CIM_ERR_INVALID_CLASS",
                                         "CIM_ERR_NOT_FOUND",
                                         "CIM_ERR_NOT_SUPPORTED",
                                         "CIM_ERR_CLASS_HAS_CHILDREN",
                                         "CIM_ERR_CLASS_HAS_INSTANCES",
                                         "CIM_ERR_INVALID_SUPERCLASS",
                                         "CIM_ERR_ALREADY_EXISTS",
                                         "CIM_ERR_NO_SUCH_PROPERTY",
                                         "CIM_ERR_TYPE_MISMATCH",
                                         "CIM_ERR_QUERY_LANGUAGE_NOT_SUPPORTED",
                                         "CIM_ERR_INVALID_QUERY",
                                         "CIM_ERR_METHOD_NOT_AVAILABLE",
                                         "CIM_ERR_METHOD_NOT_FOUND",
                                         "CIM_ERR_UNEXPECTED_RESPONSE",
                                         "CIM_ERR_INVALID_RESPONSE_DESTINATION",
                                         "CIM_ERR_NAMESPACE_NOT_EMPTY",
                                         "CIM_ERR_INVALID_ENUMERATION_CONTEXT",
                                         "CIM_ERR_INVALID_OPERATION_TIMEOUT",
                                         "CIM_ERR_PULL_HAS_BEEN_ABANDONED",
                                         "CIM_ERR_PULL_CANNOT_BE_ABANDONED",
                                         "CIM_ERR_FILTERED_ENUMERATION_NOT_SUPPORTED",
                                         "CIM_ERR_CONTINUATION_ON_ERROR_NOT_SUPPORTED",
                                         "CIM_ERR_SERVER_LIMITS_EXCEEDED",
                                         "CIM_ERR_SERVER_IS_SHUTTING_DOWN"};
    return code >= 0 && code < long(sizeof kNames / sizeof kNames[0]) ? kNames[code] : "";
}

// An object name as a path: Class.Key="text",Key=5.
std::string PathText(const TObjectName& name) {
    std::string text = name.className;
    if (!name.isInstance) return text;
    for (size_t i = 0; i < name.keys.size(); ++i) {
        const TKeyValue& value = name.keys[i].second;
        text += (i ? "," : ".") + name.keys[i].first + "=";
        if (value.kind == TKeyValue::eReference && value.reference)
            text += "\"" + PathText(*value.reference) + "\"";
        else if (value.kind == TKeyValue::eString)
            text += "\"" + value.text + "\"";
        else
            text += value.text;
    }
    return text;
}

// What the log says of a request: the operation and the class or path it names.
void Describe(const std::string& body, TRequestRecord& record) {
    try {
        const TCimRequest request = ParseCimRequest(body);
        record.operation = request.method;
        for (const char* name : {"INSTANCENAME", "OBJECTNAME", "CLASSNAME"}) {
            const TParameter* parameter = request.Find(name);
            if (!parameter) continue;
            if (parameter->kind == TParameter::eValue)
                record.object = parameter->value;
            else if (parameter->kind == TParameter::eClassName ||
                     parameter->kind == TParameter::eInstanceName)
                record.object = PathText(parameter->name);
            break;
        }
    } catch (const std::exception&) {
        record.operation = "(malformed)";
    }
}

// The CIM status and the number of instances (or instance names) an answer carries, as the
// operation told them.
void Summarise(const TCimAnswerSummary& summary, TRequestRecord& record) {
    if (summary.status != 0) {
        record.status = std::to_string(summary.status) + " " + CimStatusName(summary.status);
        record.failed = true;
        return;
    }
    record.status = "0";
    record.instances = summary.instances;
}

// What every request is answered from. An Open operation fetches the inventory before it opens
// its enumeration, so that an operation made again after a collection opens it once.
struct TAnswerBasis {
    const NZORVYN20::TCIMSchema* schema = nullptr;
    TInventorySource* source = nullptr;
    std::shared_ptr<TRequestLog> log;
    TServedExtras extras;
    std::shared_ptr<TAnswerMemo> memo;
};

// One request on its way: made again each time a group it needs has been collected.
class TExchange : public std::enable_shared_from_this<TExchange> {
  public:
    TExchange(std::shared_ptr<const TAnswerBasis> basis, std::shared_ptr<TCimCall> call,
              TCimReply reply)
        : fBasis(std::move(basis)),
          fCall(std::move(call)),
          fReply(std::move(reply)),
          fFetched(InventoryGroupCount()),
          fHave(InventoryGroupCount()) {}

    void Run() {
        // The host of instance paths is the call's Host header, which AnswerCimHttpRequest reads.
        TOperationContext context{
            fBasis->schema, [this](EInventoryGroup group) { return Fetch(group); }, std::string()};
        if (fBasis->extras.interopSchema && fBasis->extras.interop) {
            context.interopSchema = fBasis->extras.interopSchema.get();
            context.interop = fBasis->extras.interop;
        }
        context.enumerations = fBasis->extras.enumerations.get();
        context.client = fCall->user.empty() ? fCall->client : "user " + fCall->user;
        context.memo = fBasis->memo.get();
        TCimHttpAnswer answer;
        TCimAnswerSummary summary;
        try {
            answer = AnswerCimHttpRequest(*fCall, context, &summary);
        } catch (const TInventoryPending& pending) {
            const EInventoryGroup group = pending.group;
            std::shared_ptr<TExchange> self = shared_from_this();
            fBasis->source->Request(group, [self, group](TGroupInventoryPtr inventory) {
                self->fFetched[group] = inventory;
                self->fHave[group] = true;
                self->fCall->workers([self] { self->Run(); });
            });
            return;
        }
        if (fBasis->log) {
            TRequestRecord record;
            record.client = fCall->client;
            record.user = fCall->user;
            try {
                Describe(fCall->body, record);
                if (answer.cim) {
                    Summarise(summary, record);
                } else {
                    // Refused for its headers or an unreadable body.
                    record.status = "HTTP " + std::to_string(answer.status);
                    record.failed = true;
                }
            } catch (const std::exception&) {
                record.status = "unreadable";
            }
            record.duration = std::chrono::steady_clock::now() - fCall->received;
            fBasis->log->Request(record);
        }
        fReply(std::move(answer));
    }

  private:
    // Null once the server stops, which the operations answer with CIM_ERR_FAILED.
    TGroupInventoryPtr Fetch(EInventoryGroup group) {
        if (fHave[group]) return fFetched[group];
        TGroupInventoryPtr cached = fBasis->source->Cached(group);
        if (!cached) throw TInventoryPending{group};
        fFetched[group] = cached;
        fHave[group] = true;
        return cached;
    }

    std::shared_ptr<const TAnswerBasis> fBasis;
    std::shared_ptr<TCimCall> fCall;
    TCimReply fReply;
    std::vector<TGroupInventoryPtr> fFetched;  // by group
    std::vector<bool> fHave;
};

bool Readable(const std::string& path, const char* what, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot read the ") + what + " " + path + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

TCimHandler InventoryHandler(const NZORVYN20::TCIMSchema& schema, TInventorySource& source,
                             std::shared_ptr<TRequestLog> log, TServedExtras extras) {
    std::shared_ptr<TAnswerBasis> basis = std::make_shared<TAnswerBasis>();
    basis->schema = &schema;
    basis->source = &source;
    basis->log = std::move(log);
    basis->extras = std::move(extras);
    if (!basis->extras.enumerations)
        basis->extras.enumerations = std::make_shared<TEnumerationContexts>();
    basis->memo = std::make_shared<TAnswerMemo>();
    return [basis](const std::shared_ptr<TCimCall>& call, TCimReply reply) {
        std::make_shared<TExchange>(basis, call, std::move(reply))->Run();
    };
}

int ServeInventory(const TServeSettings& settings, int readyFd) {
    std::string error;
    tcp::endpoint endpoint;
    if (!ResolveServeAddress(settings, endpoint, error)) {
        Say(error);
        return 2;
    }
    TServiceUser user;
    if (!settings.user.empty() && !LookUpServiceUser(settings.user, user, error)) {
        Say(error);
        return 1;
    }
    std::shared_ptr<TAuthFile> auth;
    if (!settings.authFile.empty()) {
        auth = std::make_shared<TAuthFile>();
        if (!auth->Load(settings.authFile, error)) {
            Say(error);
            return 1;
        }
        struct stat status;
        if (!settings.quiet && stat(settings.authFile.c_str(), &status) == 0 &&
            (status.st_mode & S_IROTH))
            Say("warning: others can read the auth file " + settings.authFile + " (chmod o-r it)");
    }
    std::shared_ptr<asio::ssl::context> tls;
    if (!settings.tlsCertificate.empty()) {
        if (!Readable(settings.tlsCertificate, "certificate", error) ||
            !Readable(settings.tlsKey, "private key", error)) {
            Say(error);
            return 1;
        }
        tls = MakeTlsContext(settings.tlsCertificate, settings.tlsKey, error);
        if (!tls) {
            Say(error);
            return 1;
        }
    }
    if (settings.user.empty() && geteuid() == 0 && !settings.quiet)
        Say("warning: serving as root; --user NAME runs the network side as NAME, and only the "
            "collection as root");
    // The service manager's socket is reached while the process still can; nothing started
    // from here on inherits its name.
    TServiceNotifier manager;
    if (!manager.Open(error)) {
        Say(error);
        return 1;
    }
    // A client that goes away mid-answer must not end the server.
    signal(SIGPIPE, SIG_IGN);

    // The plug-in and its utilities run in processes of their own, one per group so that a
    // collection of one never waits for another, started by a supervisor that keeps root,
    // forked while this process has a single thread.
    TCollectorProcesses collections;
    NZORVYN20::IPluginCallbacks* const plugin = settings.plugin;
    const NZORVYN20::TCIMSchema& schema = settings.schema;
    // A stop asked for while the plug-in starts waits, and is carried out once serving begins.
    const int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM};
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signalNumber : kStops) sigaddset(&stops, signalNumber);
    sigprocmask(SIG_BLOCK, &stops, &before);
    const unsigned groups = InventoryGroupCount();
    if (!collections.Launch(
            groups,
            [&] { return MakePluginCollector([plugin](std::string&) { return plugin; }, schema); },
            {readyFd}, error)) {
        Say(error);
        return 1;
    }
    std::shared_ptr<TRequestLog> log = std::make_shared<TRequestLog>(settings.quiet);

    // Held, never destroyed while a collection could still be running (see LeaveNow).
    TInventorySource::TCollectors clients;
    for (unsigned group = 0; group < groups; ++group)
        clients.push_back(collections.Client(EInventoryGroup(group)));
    TInventorySource* source =
        new TInventorySource(std::move(clients), std::chrono::seconds(settings.cacheSeconds));
    // The interop namespace, when its classes are there.
    TServedExtras extras;
    if (!settings.interopSchemaPath.empty()) {
        try {
            extras.interopSchema = std::make_shared<const NZORVYN20::TCIMSchema>(
                NZORVYN20::TCIMSchema::LoadFile(settings.interopSchemaPath));
            TInteropIdentity identity;
            identity.version = settings.version;
            char hostName[256] = {};
            if (gethostname(hostName, sizeof hostName - 1) == 0) identity.systemName = hostName;
            identity.basicAuth = auth != nullptr;
            extras.interop = MakeInteropInventory(identity);
        } catch (const std::exception& exception) {
            Say(std::string("warning: no interop namespace: ") + exception.what());
        }
    }
    int status = 0;
    {
        TCimHttpServer server(endpoint, tls, auth,
                              InventoryHandler(settings.schema, *source, log, extras),
                              TServerLimits(), log);
        if (!server.Listen(error)) {
            Say(error);
            delete source;
            return 1;
        }
        if (!settings.user.empty() && !DropPrivileges(user, error)) {
            Say(error);
            delete source;
            return 1;
        }
        // Each stop signal stops serving; SIGINT and SIGTERM are the ordinary stop (exit 0).
        asio::signal_set stopSignals(server.Context());
        for (int signalNumber : kStops) stopSignals.add(signalNumber);
        std::atomic<int> stopSignal(0);
        std::atomic<bool> gaveUp(false);
        stopSignals.async_wait([&](const boost::system::error_code& code, int signalNumber) {
            if (code) return;
            stopSignal = signalNumber;
            server.Stop();
        });
        sigprocmask(SIG_SETMASK, &before, nullptr);
        server.OnStopping([source] { source->Abort(); });
        // A group whose collection process keeps ending stops the server with a failure, for the
        // service manager to start it afresh.
        collections.SetRestartBound(TCollectorProcesses::TRestartBound(), [&] {
            gaveUp = true;
            server.Stop();
        });
        if (!source->Start(error)) {
            Say(error);
            delete source;
            return 1;
        }
        const tcp::endpoint bound = server.LocalEndpoint();
        const std::string address = bound.address().is_v6()
                                        ? "[" + bound.address().to_string() + "]"
                                        : bound.address().to_string();
        const std::string serving = std::string("serving ") + (tls ? "https" : "http") + "://" +
                                    address + ":" + std::to_string(bound.port()) + "/ namespace " +
                                    kServedNamespace;
        const std::string ready = serving + "\n";
        if (write(readyFd, ready.data(), ready.size()) < 0) {
            // Nobody reads the line; serving goes on.
        }
        manager.Send("READY=1\nSTATUS=" + serving);
        server.Run();
        manager.Send("STOPPING=1");
        const int signalNumber = stopSignal;
        status = gaveUp ? 3
                 : signalNumber == 0 || signalNumber == SIGINT || signalNumber == SIGTERM
                     ? 0
                     : 128 + signalNumber;
        // The collections end with the runs in progress and what they left, then the threads
        // that waited for them.
        const bool collectionsEnded = collections.Stop(std::chrono::milliseconds(5000));
        if (!collectionsEnded) Say("the collection processes did not end within 5 s");
        if (!source->Stop(std::chrono::milliseconds(500))) LeaveNow(status);
    }
    delete source;
    return status;
}
