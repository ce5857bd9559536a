#include "http_server.h"

#include <fcntl.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/optional.hpp>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>

#include "request_log.h"
#include "vyn/core_logger.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

typedef std::chrono::steady_clock TClock;

namespace {

// A connection accepted while there was no place for it, waiting for one.
struct TWaitingConnection {
    tcp::socket socket;
    asio::ip::address address;
    unsigned long long arrival;  // the order of arrival, across all the queues
};

// What the server knows of one client address.
struct TAddressState {
    size_t connections = 0;  // connections of the address holding a place
    size_t answering = 0;    // its requests being answered on connections that hold no place
    size_t logins = 0;       // its logins being checked or waiting for the refusal's pause
    std::deque<TWaitingConnection> queued;  // connections waiting for a place of the address

    bool Idle() const {
        return connections == 0 && answering == 0 && logins == 0 && queued.empty();
    }
};

}  // namespace

struct TCimHttpServer::TShared : std::enable_shared_from_this<TCimHttpServer::TShared> {
    std::shared_ptr<asio::ssl::context> tls;
    std::shared_ptr<const TAuthFile> auth;
    TCimHandler handler;
    TServerLimits limits;
    std::shared_ptr<TRequestLog> log;
    std::unique_ptr<asio::thread_pool> pool;  // made by Run
    TVerifiedCredentials verified;
    TLoginPauses pauses;

    // Guards what follows: a connection may end on any thread.
    std::mutex mutex;
    asio::io_context* context;  // null once the server is gone
    std::map<asio::ip::address, TAddressState> addresses;
    // Logins of an address and user: those being checked or waiting for their refusal's pause,
    // and those waiting for their turn.
    struct TLogins {
        size_t inProgress = 0;
        std::deque<std::function<void()> > waiting;
    };
    std::map<TLoginPauses::TKey, TLogins> logins;
    size_t connections = 0;    // connections holding a place
    size_t answering = 0;      // requests handed to the handler and not yet answered
    size_t answeringFree = 0;  // of those, on connections that gave their place back
    bool acceptPaused = false;
    bool stopping = false;
    size_t queued = 0;  // connections waiting for a place, in the queues of their addresses
    std::deque<TWaitingConnection> waiting;  // connections waiting for a place of the total
    unsigned long long arrivals = 0;
    // Connections that wait for their request's headers (new ones, and kept-alive ones after an
    // answer), the longest waiting first; each entry ends its connection unless bytes of a
    // request have come meanwhile.
    struct TIdle {
        asio::ip::address address;
        TClock::time_point since;
        std::function<void()> close;
    };
    std::map<unsigned long long, TIdle> idle;
    unsigned long long idleCount = 0;
    std::unique_ptr<asio::steady_timer> idleTimer;  // ends idle ones once their grace is over
    bool idleTimerSet = false;
    std::function<void()> resumeAccept, stopNow;
    std::function<void(tcp::socket, const asio::ip::address&)> startSession;

    // Connections waiting for a place, of one address and in all; more are closed, and beyond
    // kMaxQueued accepting pauses, leaving them in the listen queue.
    static const size_t kMaxQueuedPerAddress = 64;
    static const size_t kMaxQueued = 512;
    // Requests being answered whose connections give their places back, of one address and in
    // all; beyond them a connection keeps its place while its answer is made.
    static const size_t kMaxAnsweringFreePerAddress = 64;
    static const size_t kMaxAnsweringFree = 1024;

    TShared(asio::io_context& io, std::shared_ptr<asio::ssl::context> tlsContext,
            std::shared_ptr<const TAuthFile> users, TCimHandler answer,
            const TServerLimits& serverLimits, std::shared_ptr<TRequestLog> requestLog)
        : tls(std::move(tlsContext)),
          auth(std::move(users)),
          handler(std::move(answer)),
          limits(serverLimits),
          log(std::move(requestLog)),
          verified(serverLimits.verifiedCredentialsLifetime, serverLimits.maxVerifiedCredentials),
          pauses(serverLimits.authFailureDelay, serverLimits.authFailureDelayLimit,
                 serverLimits.authFailureDecay),
          context(&io) {}

    // Takes a place for a new connection of the address, or queues it: behind the address's own
    // connections while the address has its bound, or behind all while the total bound is
    // reached. False when it is to be closed.
    enum EAdmission { eAdmitted, eQueued, eRefused };
    EAdmission Admit(const asio::ip::address& address, tcp::socket& socket) {
        std::lock_guard<std::mutex> lock(mutex);
        TAddressState& state = addresses[address];
        if (state.connections < limits.maxPerAddress && connections < limits.maxConnections &&
            waiting.empty()) {
            ++state.connections;
            ++connections;
            return eAdmitted;
        }
        if (queued >= kMaxQueued) return eRefused;
        if (state.connections >= limits.maxPerAddress) {
            if (state.queued.size() >= kMaxQueuedPerAddress) {
                if (state.Idle()) addresses.erase(address);
                return eRefused;
            }
            state.queued.push_back(TWaitingConnection{std::move(socket), address, ++arrivals});
            CloseIdle(&address);
        } else {
            waiting.push_back(TWaitingConnection{std::move(socket), address, ++arrivals});
            CloseIdle(nullptr);
        }
        ++queued;
        return eQueued;
    }
    // True when accepting is to pause until a connection waiting for a place gets one.
    bool PauseIfFull() {
        std::lock_guard<std::mutex> lock(mutex);
        acceptPaused = queued >= kMaxQueued;
        return acceptPaused;
    }
    // With the lock held: gives the place of a connection of the address that ended (or gave it
    // back) to the connection that has waited longest for it, of the address or of all.
    void GivePlace(const asio::ip::address& address) {
        std::map<asio::ip::address, TAddressState>::iterator found = addresses.find(address);
        TAddressState* own = found == addresses.end() ? nullptr : &found->second;
        if (own && !own->queued.empty() &&
            (waiting.empty() || own->queued.front().arrival < waiting.front().arrival)) {
            // A connection of the same address takes the place over.
            Start(std::move(own->queued.front()));
            own->queued.pop_front();
            return;
        }
        if (own) --own->connections;
        --connections;
        if (own && own->Idle()) addresses.erase(found);
        // Connections waiting for a place of the total, in their order; one whose address has
        // reached its bound meanwhile waits behind that address's connections.
        while (!waiting.empty() && connections < limits.maxConnections) {
            TWaitingConnection next = std::move(waiting.front());
            waiting.pop_front();
            TAddressState& state = addresses[next.address];
            if (state.connections >= limits.maxPerAddress) {
                state.queued.push_back(std::move(next));
                continue;
            }
            ++state.connections;
            ++connections;
            Start(std::move(next));
        }
        if (acceptPaused && queued < kMaxQueued && context && !stopping) {
            acceptPaused = false;
            asio::post(*context, resumeAccept);
        }
    }
    void Release(const asio::ip::address& address) {
        std::lock_guard<std::mutex> lock(mutex);
        GivePlace(address);
    }
    // Whether connections wait for a place that a connection of the address could give them.
    bool OthersWait(const asio::ip::address& address) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!waiting.empty()) return true;
        std::map<asio::ip::address, TAddressState>::iterator found = addresses.find(address);
        return found != addresses.end() && !found->second.queued.empty();
    }

    // A connection whose request is handed to the handler gives its place back while the
    // answer is made, within the bounds above; true when it did.
    bool GiveBackWhileAnswering(const asio::ip::address& address) {
        std::lock_guard<std::mutex> lock(mutex);
        TAddressState& state = addresses[address];
        if (state.answering >= kMaxAnsweringFreePerAddress || answeringFree >= kMaxAnsweringFree)
            return false;
        ++state.answering;
        ++answeringFree;
        GivePlace(address);
        return true;
    }
    // The answer was made: the connection takes a place again to be kept alive, unless it would
    // take one that others wait for. False: it is to close after the answer.
    bool RetakeAfterAnswer(const asio::ip::address& address, bool keepAlive) {
        std::lock_guard<std::mutex> lock(mutex);
        std::map<asio::ip::address, TAddressState>::iterator found = addresses.find(address);
        if (found == addresses.end()) return false;
        TAddressState& state = found->second;
        --state.answering;
        --answeringFree;
        if (keepAlive && !stopping && waiting.empty() && state.queued.empty() &&
            state.connections < limits.maxPerAddress && connections < limits.maxConnections) {
            ++state.connections;
            ++connections;
            return true;
        }
        if (state.Idle()) addresses.erase(found);
        return false;
    }

    // A kept-alive connection waits for its next request: while others wait for a place, it is
    // closed to give its place to them. Returns the entry, for Busy.
    unsigned long long Idle(const asio::ip::address& address, std::function<void()> close) {
        std::lock_guard<std::mutex> lock(mutex);
        const unsigned long long id = ++idleCount;
        const TClock::time_point now = TClock::now();
        idle[id] = TIdle{address, now, std::move(close)};
        // A connection that came meanwhile and waits has it in view once its grace is over.
        std::map<asio::ip::address, TAddressState>::iterator found = addresses.find(address);
        if (context &&
            (!waiting.empty() || (found != addresses.end() && !found->second.queued.empty())))
            WakeAt(now + limits.idleGrace);
        return id;
    }
    void Busy(unsigned long long id) {
        std::lock_guard<std::mutex> lock(mutex);
        idle.erase(id);
    }

    // A login of the address and user: check runs (on the network thread) now or once one of
    // the pair's logins in progress ends. eTooMany when too many logins of the address wait.
    enum ELoginTurn { eTurnNow, eTurnLater, eTooMany };
    ELoginTurn EnterLogin(const TLoginPauses::TKey& key, const asio::ip::address& address,
                          std::function<void()> check) {
        std::lock_guard<std::mutex> lock(mutex);
        TAddressState& state = addresses[address];
        if (state.logins >= limits.maxWaitingPerAddress * 4) {
            if (state.Idle()) addresses.erase(address);
            return eTooMany;
        }
        ++state.logins;
        TLogins& pair = logins[key];
        if (pair.inProgress < limits.maxWaitingPerAddress) {
            ++pair.inProgress;
            asio::post(*context, std::move(check));
            return eTurnNow;
        }
        pair.waiting.push_back(std::move(check));
        return eTurnLater;
    }
    void LeaveLogin(const TLoginPauses::TKey& key, const asio::ip::address& address) {
        std::lock_guard<std::mutex> lock(mutex);
        std::map<TLoginPauses::TKey, TLogins>::iterator pair = logins.find(key);
        if (pair != logins.end()) {
            if (!pair->second.waiting.empty() && context) {
                asio::post(*context, std::move(pair->second.waiting.front()));
                pair->second.waiting.pop_front();
            } else if (--pair->second.inProgress == 0 && pair->second.waiting.empty()) {
                logins.erase(pair);
            }
        }
        std::map<asio::ip::address, TAddressState>::iterator found = addresses.find(address);
        if (found == addresses.end()) return;
        --found->second.logins;
        if (found->second.Idle()) addresses.erase(found);
    }

  private:
    // With the lock held: starts the session of a connection that got its place.
    void Start(TWaitingConnection next) {
        --queued;
        if (!context || stopping) return;
        std::shared_ptr<tcp::socket> socket = std::make_shared<tcp::socket>(std::move(next.socket));
        std::shared_ptr<TShared> self = shared_from_this();
        const asio::ip::address address = next.address;
        asio::post(*context,
                   [self, socket, address] { self->startSession(std::move(*socket), address); });
    }
    // With the lock held: ends the connection (of the address, when given) that has waited
    // longest for its request's headers, so that its place goes to one that waits for a place.
    // When none has waited out its grace yet, it is looked for again once the oldest has.
    void CloseIdle(const asio::ip::address* address) {
        if (!context) return;
        const TClock::time_point before = TClock::now() - limits.idleGrace;
        for (auto entry = idle.begin(); entry != idle.end(); ++entry) {
            if (address && entry->second.address != *address) continue;
            if (entry->second.since > before) {
                WakeAt(entry->second.since + limits.idleGrace);
                return;
            }
            std::function<void()> close = std::move(entry->second.close);
            idle.erase(entry);
            asio::post(*context, close);
            return;
        }
    }
    void WakeAt(TClock::time_point when) {
        if (idleTimerSet) return;
        if (!idleTimer) idleTimer.reset(new asio::steady_timer(*context));
        idleTimerSet = true;
        idleTimer->expires_at(when);
        std::weak_ptr<TShared> weak = shared_from_this();
        idleTimer->async_wait([weak](beast::error_code error) {
            std::shared_ptr<TShared> shared = weak.lock();
            if (error || !shared) return;
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->idleTimerSet = false;
            // One idle connection for each connection still waiting.
            for (size_t i = 0; i < shared->waiting.size(); ++i) shared->CloseIdle(nullptr);
            for (const std::pair<const asio::ip::address, TAddressState>& address :
                 shared->addresses)
                for (size_t i = 0; i < address.second.queued.size(); ++i)
                    shared->CloseIdle(&address.first);
        });
    }

  public:
    std::set<std::shared_ptr<void> > held;  // connections whose answer is being made
    void Hold(const std::shared_ptr<void>& connection) {
        std::lock_guard<std::mutex> lock(mutex);
        held.insert(connection);
    }
    void Unhold(const std::shared_ptr<void>& connection) {
        std::lock_guard<std::mutex> lock(mutex);
        held.erase(connection);
    }
    void BeginAnswer() {
        std::lock_guard<std::mutex> lock(mutex);
        ++answering;
    }
    void EndAnswer() {
        std::lock_guard<std::mutex> lock(mutex);
        --answering;
        if (stopping && answering == 0 && context) asio::post(*context, stopNow);
    }
    bool Stopping() {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }
};

namespace {

typedef beast::ssl_stream<beast::tcp_stream> TTlsStream;

// What the server answers to one request.
struct TAnswer {
    http::status status = http::status::ok;
    std::string body;
    bool cim = false;                                           // a CIM-XML answer
    std::vector<std::pair<std::string, std::string> > headers;  // CIMOperation, CIMError, ...
    long retryAfter = 0;                                        // seconds, for 429
    bool logged = false;  // the request has its log line already
};

// One connection; Stream is beast::tcp_stream or TTlsStream.
template <class Stream>
class TSession : public std::enable_shared_from_this<TSession<Stream> > {
  public:
    static constexpr bool kTls = std::is_same<Stream, TTlsStream>::value;

    TSession(tcp::socket socket, const asio::ip::address& address,
             std::shared_ptr<TCimHttpServer::TShared> shared)
        : fStream(MakeStream(std::move(socket), *shared)),
          fAddress(address),
          fShared(std::move(shared)),
          fTimer(fStream.get_executor()) {}

    ~TSession() {
        ReleaseSlot();
        if (fAnsweringFree) fShared->RetakeAfterAnswer(fAddress, false);
        if (fInLogin) fShared->LeaveLogin(fLoginKey, fAddress);
        if (fIdleId) fShared->Busy(fIdleId);
    }

    void Start() {
        // The handshake and the first request's headers share the header time-out.
        beast::get_lowest_layer(fStream).expires_after(fShared->limits.headerTimeout);
        WatchIdle();
        if constexpr (kTls) {
            fStream.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) self->ReadHeader();
                                    });
        } else {
            ReadHeader();
        }
    }

  private:
    static Stream MakeStream(tcp::socket socket, TCimHttpServer::TShared& shared) {
        if constexpr (kTls)
            return Stream(std::move(socket), *shared.tls);
        else
            return Stream(std::move(socket));
    }

    // The connection no longer counts against the bounds (it waits for a login's turn or for
    // the pause of a refusal, or it ends).
    void ReleaseSlot() {
        if (!fHoldsSlot) return;
        fHoldsSlot = false;
        fShared->Release(fAddress);
    }

    void ReadHeader() {
        fParser.emplace();
        fParser->body_limit(fShared->limits.maxBodyBytes);
        http::async_read_header(fStream, fBuffer, *fParser,
                                [self = this->shared_from_this()](beast::error_code error, size_t) {
                                    self->OnHeader(error);
                                });
    }

    // Closes the connection quietly for what only ends it; true when it did.
    bool Ended(beast::error_code error) {
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::operation_aborted || error == asio::error::eof ||
            error == asio::error::connection_reset || error == asio::ssl::error::stream_truncated) {
            Close();
            return true;
        }
        return false;
    }

    void OnHeader(beast::error_code error) {
        if (fIdleId) {
            fShared->Busy(fIdleId);
            fIdleId = 0;
        }
        fReceived = TClock::now();
        if (error == http::error::body_limit) return RefuseTooLarge();
        if (Ended(error)) return;
        if (error) return RefuseMalformed(error);
        // The body, if any, has its own time.
        beast::get_lowest_layer(fStream).expires_after(fShared->limits.transferTimeout);
        if (boost::beast::iequals(fParser->get()[http::field::expect], "100-continue") &&
            !fParser->is_done()) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(fStream, asio::buffer(kContinue, sizeof kContinue - 1),
                              [self = this->shared_from_this()](beast::error_code written, size_t) {
                                  if (written) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        http::async_read(fStream, fBuffer, *fParser,
                         [self = this->shared_from_this()](beast::error_code error, size_t) {
                             self->OnRead(error);
                         });
    }

    // A 401, which Respond sends with the Basic challenge.
    static TAnswer CredentialsRequired() {
        TAnswer answer;
        answer.status = http::status::unauthorized;
        answer.body = "Credentials are required.\n";
        return answer;
    }
    void RefuseTooLarge() {
        TAnswer answer;
        answer.status = http::status::payload_too_large;
        answer.body = "The request body is larger than " +
                      std::to_string(fShared->limits.maxBodyBytes) + " bytes.\n";
        Respond(answer, false);
    }
    void RefuseMalformed(beast::error_code error) {
        TAnswer answer;
        answer.status = http::status::bad_request;
        answer.body = "Malformed HTTP request: " + error.message() + "\n";
        Respond(answer, false);
    }

    void OnRead(beast::error_code error) {
        if (error == http::error::body_limit) return RefuseTooLarge();
        if (Ended(error)) return;
        if (error) return RefuseMalformed(error);
        const http::request<http::string_body>& request = fParser->get();
        fVersion = request.version();
        fKeepAlive = request.keep_alive();
        fMethod = std::string(request.method_string());
        if (request.method() != http::verb::post && fMethod != "M-POST") {
            TAnswer answer;
            answer.status = http::status::method_not_allowed;
            answer.body = "Only POST and M-POST of CIM-XML operation requests are served.\n";
            return Respond(answer, fKeepAlive);
        }
        beast::get_lowest_layer(fStream).expires_never();
        fAuthorization = std::string(request[http::field::authorization]);
        fHeaders.clear();
        for (const auto& field : request)
            fHeaders.emplace_back(std::string(field.name_string()), std::string(field.value()));
        fBody = fParser->release().body();
        if (!fShared->auth) return Dispatch(std::string());
        if (fAuthorization.empty()) {
            // A client that has not sent credentials yet is told to; that is no guess.
            return Respond(CredentialsRequired(), false);
        }
        // Credentials that passed a while ago pass again at once, unhashed and unqueued.
        std::string known;
        if (fShared->verified.Known(fAuthorization, known)) return Dispatch(known);
        // Each login is checked at once; a refused one is answered at the end of the pause it
        // starts for its address and user, and only so many of them may be in progress.
        fLoginKey = {fAddress.to_string(), TAuthFile::GivenUser(fAuthorization)};
        std::shared_ptr<TSession> self = this->shared_from_this();
        const TCimHttpServer::TShared::ELoginTurn turn =
            fShared->EnterLogin(fLoginKey, fAddress, [self] { self->CheckCredentials(); });
        if (turn == TCimHttpServer::TShared::eTooMany) {
            if (fShared->log)
                fShared->log->RefusedLogin(fLoginKey.first, fLoginKey.second, "too-many-waiting");
            TAnswer answer;
            answer.status = http::status::too_many_requests;
            answer.retryAfter =
                std::max<long>(1, static_cast<long>((fShared->pauses.Next(fLoginKey) +
                                                     std::chrono::milliseconds(999)) /
                                                    std::chrono::seconds(1)));
            answer.body = "Too many logins from this address wait for their turn.\n";
            answer.logged = true;
            return Respond(answer, false);
        }
        fInLogin = true;
        // While it waits for its turn the connection holds no place.
        if (turn == TCimHttpServer::TShared::eTurnLater) ReleaseSlot();
    }

    // Hashing the password takes long: it happens on a worker.
    void CheckCredentials() {
        std::shared_ptr<TSession> self = this->shared_from_this();
        asio::post(*fShared->pool, [self] {
            std::string user;
            TAuthFile::EVerdict verdict = TAuthFile::eMalformed;
            try {
                verdict = self->fShared->auth->Verify(self->fAuthorization, user);
            } catch (const std::exception&) {
                // Out of memory: refused like any login that cannot be checked.
            }
            asio::post(self->fStream.get_executor(),
                       [self, verdict, user] { self->Checked(verdict, user); });
        });
    }

    void Checked(TAuthFile::EVerdict verdict, const std::string& user) {
        if (verdict == TAuthFile::eAccepted) {
            fShared->verified.Remember(fAuthorization, user);
            fShared->pauses.Passed(fLoginKey);
            fShared->LeaveLogin(fLoginKey, fAddress);
            fInLogin = false;
            return Dispatch(user);
        }
        const TClock::time_point pauseEnd = fShared->pauses.Refused(fLoginKey);
        if (fShared->log)
            fShared->log->RefusedLogin(
                fAddress.to_string(), user,
                verdict == TAuthFile::eMalformed ? "malformed-credentials" : "wrong-credentials");
        ReleaseSlot();
        // The refusal comes at the end of the pause it starts.
        fTimer.expires_at(pauseEnd);
        fTimer.async_wait([self = this->shared_from_this()](beast::error_code) {
            self->fShared->LeaveLogin(self->fLoginKey, self->fAddress);
            self->fInLogin = false;
            TAnswer answer = CredentialsRequired();
            answer.logged = true;
            self->Respond(answer, false);
        });
    }

    void Dispatch(const std::string& user) {
        fPassed = true;
        std::shared_ptr<TCimCall> call = std::make_shared<TCimCall>();
        call->verb = fMethod;
        call->headers = std::move(fHeaders);
        call->body = std::move(fBody);
        call->client = fAddress.to_string();
        call->user = user;
        call->received = fReceived;
        std::weak_ptr<TCimHttpServer::TShared> weakShared = fShared;
        call->workers = [weakShared](std::function<void()> work) {
            std::shared_ptr<TCimHttpServer::TShared> shared = weakShared.lock();
            if (!shared) return;
            // Nothing thrown may leave a worker thread, which would end the process.
            asio::post(*shared->pool, [work = std::move(work)] {
                try {
                    work();
                } catch (const std::exception&) {
                }
            });
        };
        fShared->BeginAnswer();
        // While its answer is made (perhaps after a long collection) the connection holds no
        // place; it takes one again to be kept alive.
        if (fHoldsSlot && fShared->GiveBackWhileAnswering(fAddress)) {
            fHoldsSlot = false;
            fAnsweringFree = true;
        }
        std::shared_ptr<TSession> self = this->shared_from_this();
        std::shared_ptr<std::atomic<bool> > replied = std::make_shared<std::atomic<bool> >(false);
        // While the answer is made the server holds the connection, the reply only a weak
        // reference: a reply kept past the server's end cannot keep the connection beyond it.
        fShared->Hold(self);
        std::weak_ptr<TSession> weak = self;
        TCimReply reply = [weak, replied](TCimHttpAnswer made) {
            std::shared_ptr<TSession> self = weak.lock();
            if (!self || replied->exchange(true)) return;
            asio::post(self->fStream.get_executor(), [self, made = std::move(made)]() mutable {
                self->fShared->Unhold(self);
                TAnswer answer;
                answer.status = static_cast<http::status>(made.status);
                answer.cim = made.cim;
                answer.headers = std::move(made.headers);
                answer.body = std::move(made.body);
                answer.logged = true;
                self->Respond(std::move(answer), self->KeepAfterAnswer(), true);
            });
        };
        asio::post(*fShared->pool, [self, call, reply, replied] {
            try {
                self->fShared->handler(call, reply);
            } catch (const std::exception& exception) {
                if (replied->exchange(true)) return;
                const std::string what = exception.what();
                asio::post(self->fStream.get_executor(), [self, what] {
                    self->fShared->Unhold(self);
                    TAnswer answer;
                    answer.status = http::status::internal_server_error;
                    answer.body = "The answer could not be made: " + what + "\n";
                    self->Respond(answer, self->KeepAfterAnswer(), true);
                });
            }
        });
    }

    // Whether the connection stays open after the answer of a request handed to the handler.
    bool KeepAfterAnswer() {
        if (!fAnsweringFree) return fKeepAlive;
        fAnsweringFree = false;
        fHoldsSlot = fShared->RetakeAfterAnswer(fAddress, fKeepAlive);
        return fHoldsSlot;
    }

    void Log(const TAnswer& answer) {
        if (!fShared->log || answer.logged) return;
        TRequestRecord record;
        record.client = fAddress.to_string();
        record.operation = fMethod;
        record.status = "HTTP " + std::to_string(static_cast<unsigned>(answer.status));
        record.failed = true;
        record.duration = TClock::now() - fReceived;
        fShared->log->Request(record);
    }

    // answering: the answer of a request handed to the handler.
    void Respond(TAnswer answer, bool keepAlive, bool answering = false) {
        Log(answer);
        // A connection stays open only with its place, and gives it up to others that wait.
        if (fShared->Stopping() || !fHoldsSlot || (keepAlive && fShared->OthersWait(fAddress)))
            keepAlive = false;
        fResponse.emplace(answer.status, fVersion ? fVersion : 11);
        fResponse->set(http::field::server, "inventory-host");
        if (answer.cim)
            fResponse->set(http::field::content_type, "application/xml; charset=\"utf-8\"");
        else
            fResponse->set(http::field::content_type, "text/plain; charset=utf-8");
        for (const std::pair<std::string, std::string>& header : answer.headers)
            fResponse->set(header.first, header.second);
        if (answer.status == http::status::unauthorized)
            fResponse->set(http::field::www_authenticate, "Basic realm=\"inventory-host\"");
        if (answer.status == http::status::method_not_allowed)
            fResponse->set(http::field::allow, "POST");
        if (answer.retryAfter > 0)
            fResponse->set(http::field::retry_after, std::to_string(answer.retryAfter));
        fResponse->body() = std::move(answer.body);
        fResponse->keep_alive(keepAlive);
        fResponse->prepare_payload();
        beast::get_lowest_layer(fStream).expires_after(fShared->limits.transferTimeout);
        http::async_write(fStream, *fResponse,
                          [self = this->shared_from_this(), keepAlive, answering](
                              beast::error_code error, size_t) {
                              if (answering) self->fShared->EndAnswer();
                              if (error || !keepAlive) return self->Close();
                              // A connection that passed the credentials check may wait
                              // longer for its next request.
                              beast::get_lowest_layer(self->fStream)
                                  .expires_after(self->fPassed
                                                     ? self->fShared->limits.keepAliveTimeout
                                                     : self->fShared->limits.headerTimeout);
                              self->AwaitNext();
                          });
    }

    // Waits for the next request on a kept-alive connection.
    void AwaitNext() {
        WatchIdle();
        ReadHeader();
    }
    // Until its request's headers are in, the connection is ended at once when another
    // connection waits for a place.
    void WatchIdle() {
        std::weak_ptr<TSession> weak = this->shared_from_this();
        fIdleId = fShared->Idle(fAddress, [weak] {
            std::shared_ptr<TSession> self = weak.lock();
            if (!self || self->fIdleId == 0) return;
            // Bytes of a request have come: it is no longer idle.
            beast::error_code ignored;
            if (beast::get_lowest_layer(self->fStream).socket().available(ignored) > 0) return;
            self->fIdleId = 0;
            // Nothing was asked, so nothing is owed: the connection goes at once.
            beast::get_lowest_layer(self->fStream).socket().close(ignored);
        });
    }

    // Ends the connection. What the client still sends (the rest of a refused body) is read and
    // dropped for a while, so that it receives the answer rather than a reset.
    void Close() {
        beast::get_lowest_layer(fStream).expires_after(fShared->limits.transferTimeout);
        if constexpr (kTls) {
            fStream.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                beast::get_lowest_layer(self->fStream).socket().close(ignored);
            });
        } else {
            beast::error_code ignored;
            fStream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            Drain();
        }
    }

    void Drain() {
        fStream.async_read_some(asio::buffer(fScratch), [self = this->shared_from_this()](
                                                            beast::error_code error, size_t count) {
            self->fDrained += count;
            if (error || self->fDrained > kMaxDrainedBytes) {
                beast::error_code ignored;
                beast::get_lowest_layer(self->fStream).socket().close(ignored);
                return;
            }
            self->Drain();
        });
    }

    static const size_t kMaxDrainedBytes = 16 * 1024 * 1024;

    Stream fStream;
    const asio::ip::address fAddress;
    std::shared_ptr<TCimHttpServer::TShared> fShared;
    bool fHoldsSlot = true;
    bool fAnsweringFree = false;  // the answer is being made, the place given back meanwhile
    bool fInLogin = false;        // counted among the logins in progress of fLoginKey
    TLoginPauses::TKey fLoginKey;
    unsigned long long fIdleId = 0;  // waiting for its next request, as TShared::Idle has it
    bool fPassed = false;            // a request of the connection passed the credentials check
    bool fKeepAlive = false;
    asio::steady_timer fTimer;
    beast::flat_buffer fBuffer;
    boost::optional<http::request_parser<http::string_body> > fParser;
    boost::optional<http::response<http::string_body> > fResponse;
    unsigned fVersion = 11;
    TClock::time_point fReceived;
    std::string fMethod, fAuthorization, fBody;
    std::vector<std::pair<std::string, std::string> > fHeaders;
    char fScratch[16384];
    size_t fDrained = 0;
};

}  // namespace

TCimHttpServer::TCimHttpServer(const tcp::endpoint& endpoint,
                               std::shared_ptr<asio::ssl::context> tls,
                               std::shared_ptr<const TAuthFile> auth, TCimHandler handler,
                               TServerLimits limits, std::shared_ptr<TRequestLog> log)
    : fEndpoint(endpoint),
      fAcceptor(fContext),
      fRetry(fContext),
      fGrace(fContext),
      fShared(std::make_shared<TShared>(fContext, std::move(tls), std::move(auth),
                                        std::move(handler), limits, std::move(log))) {
    fShared->resumeAccept = [this] {
        if (fAcceptor.is_open()) Accept();
    };
    fShared->stopNow = [this] { fContext.stop(); };
    std::weak_ptr<TShared> weak = fShared;
    fShared->startSession = [weak](tcp::socket socket, const asio::ip::address& address) {
        std::shared_ptr<TShared> shared = weak.lock();
        if (!shared) return;
        if (shared->tls)
            std::make_shared<TSession<TTlsStream> >(std::move(socket), address, shared)->Start();
        else
            std::make_shared<TSession<beast::tcp_stream> >(std::move(socket), address, shared)
                ->Start();
    };
}

TCimHttpServer::~TCimHttpServer() {
    fContext.stop();
    // Answers still being made finish before the connections go.
    if (fShared->pool) fShared->pool->join();
    // What still holds a connection goes while the connections' context is there.
    std::map<asio::ip::address, TAddressState> addresses;
    std::deque<TWaitingConnection> waiting;
    std::map<unsigned long long, TShared::TIdle> idle;
    std::map<TLoginPauses::TKey, TShared::TLogins> logins;
    std::unique_ptr<asio::steady_timer> idleTimer;
    std::set<std::shared_ptr<void> > held;
    {
        std::lock_guard<std::mutex> lock(fShared->mutex);
        fShared->context = nullptr;
        addresses.swap(fShared->addresses);
        waiting.swap(fShared->waiting);
        idle.swap(fShared->idle);
        logins.swap(fShared->logins);
        idleTimer.swap(fShared->idleTimer);
        held.swap(fShared->held);
    }
}

bool TCimHttpServer::Listen(std::string& error) {
    beast::error_code code;
    fAcceptor.open(fEndpoint.protocol(), code);
    // Utilities the plug-in starts must not inherit the server's sockets.
    if (!code) fcntl(fAcceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    if (!code) fAcceptor.set_option(asio::socket_base::reuse_address(true), code);
    if (!code) fAcceptor.bind(fEndpoint, code);
    if (!code) fAcceptor.listen(asio::socket_base::max_listen_connections, code);
    if (code) {
        error = "cannot listen on " + fEndpoint.address().to_string() + ":" +
                std::to_string(fEndpoint.port()) + ": " + code.message();
        return false;
    }
    return true;
}

tcp::endpoint TCimHttpServer::LocalEndpoint() const {
    beast::error_code ignored;
    return fAcceptor.local_endpoint(ignored);
}

void TCimHttpServer::Accept() {
    fAcceptor.async_accept(fContext, [this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !fAcceptor.is_open()) return;
        if (error) {
            // Out of descriptors or the like: try again a little later rather than spin.
            fRetry.expires_after(std::chrono::milliseconds(100));
            fRetry.async_wait([this](beast::error_code waited) {
                if (!waited) Accept();
            });
            return;
        }
        fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
        beast::error_code peerError;
        const tcp::endpoint peer = socket.remote_endpoint(peerError);
        const TShared::EAdmission admission =
            peerError ? TShared::eRefused : fShared->Admit(peer.address(), socket);
        if (admission == TShared::eRefused) {
            beast::error_code ignored;
            socket.close(ignored);
        } else if (admission == TShared::eAdmitted) {
            fShared->startSession(std::move(socket), peer.address());
        }
        // Beyond the total bound, new connections wait in the listen queue.
        if (!fShared->PauseIfFull()) Accept();
    });
}

void TCimHttpServer::OnStopping(std::function<void()> hook) { fStopping = std::move(hook); }

void TCimHttpServer::Run() {
    if (fContext.stopped()) return;
    if (!fShared->pool)
        fShared->pool.reset(new asio::thread_pool(
            fShared->limits.workerThreads ? fShared->limits.workerThreads : 1));
    Accept();
    // A handler that throws (an assertion of the HTTP parser that a client's bytes can reach)
    // loses its connection, not the server: asio lets run go on after it.
    for (;;) {
        try {
            fContext.run();
            return;
        } catch (const std::exception& exception) {
            if (fShared->log)
                fShared->log->Note(std::string("a connection was dropped: ") + exception.what());
            // The assertion is also in the core log, which nobody reads here: it must not grow
            // with every such connection.
            NZORVYN20::TRecordingLogger::Instance().Clear();
        }
    }
}

void TCimHttpServer::Stop() {
    asio::post(fContext, [this] { BeginStop(); });
}

void TCimHttpServer::BeginStop() {
    {
        std::lock_guard<std::mutex> lock(fShared->mutex);
        if (fShared->stopping) return;
        fShared->stopping = true;
    }
    beast::error_code ignored;
    fAcceptor.close(ignored);
    fRetry.cancel();
    if (fStopping) fStopping();
    {
        std::lock_guard<std::mutex> lock(fShared->mutex);
        if (fShared->answering == 0) {
            fContext.stop();
            return;
        }
    }
    fGrace.expires_after(fShared->limits.stopGrace);
    fGrace.async_wait([this](beast::error_code error) {
        if (!error) fContext.stop();
    });
}

std::shared_ptr<asio::ssl::context> MakeTlsContext(const std::string& certificateFile,
                                                   const std::string& keyFile, std::string& error) {
    std::shared_ptr<asio::ssl::context> context =
        std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    beast::error_code code;
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                             asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                             asio::ssl::context::no_tlsv1_1 | asio::ssl::context::single_dh_use,
                         code);
    // TLS 1.2 offers forward-secret key exchange with authenticated encryption only: no static
    // RSA key exchange, no CBC; TLS 1.3 keeps the library's suites.
    if (!code &&
        SSL_CTX_set_cipher_list(context->native_handle(),
                                "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305") != 1) {
        error = "cannot set the TLS cipher suites";
        return nullptr;
    }
    if (!code) context->use_certificate_chain_file(certificateFile, code);
    if (code) {
        error = "cannot use the certificate " + certificateFile + ": " + code.message();
        return nullptr;
    }
    context->use_private_key_file(keyFile, asio::ssl::context::pem, code);
    if (code) {
        error = "cannot use the private key " + keyFile + ": " + code.message();
        return nullptr;
    }
    return context;
}
