// The HTTP and HTTPS front of the CIM-XML server: connections, limits, Basic authentication.
// Network work runs on the thread that calls Run(); each request's answer is made on a pool of
// worker threads. One client cannot keep the others out: connections have a short time to send
// their headers, each address has a bound of its own, connections beyond the bounds wait for a
// place in the order they came while kept-alive ones give theirs up, and refused logins slow
// down their own address and user only.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "basic_auth.h"
#include "cimxml_request.h"

struct TServerLimits {
    size_t maxBodyBytes = 1024 * 1024;  // larger bodies get 413
    // From the accept (the TLS handshake included) to the end of the first request's headers.
    std::chrono::milliseconds headerTimeout{2000};
    // From an answer to the end of the next request's headers, on a connection kept alive after
    // a request that passed the credentials check.
    std::chrono::milliseconds keepAliveTimeout{10000};
    // To send a body after its headers, and to take in an answer.
    std::chrono::milliseconds transferTimeout{10000};
    // A refused login is answered at the end of the pause of its client address and user: this
    // long, doubled by each refusal that comes after the pair's pause has ended up to the limit,
    // halved again by each decay without a refusal, and ended by a login that passes. Logins are
    // checked as they come: a right one is never queued behind the pauses of wrong ones.
    std::chrono::milliseconds authFailureDelay{1000};
    std::chrono::milliseconds authFailureDelayLimit{30000};
    std::chrono::milliseconds authFailureDecay{60000};
    // Credentials that passed are remembered this long (a keyed hash of them, in memory), at most
    // this many: the client's next requests pass at once, unhashed.
    std::chrono::seconds verifiedCredentialsLifetime{300};
    size_t maxVerifiedCredentials = 1024;
    // On a stop, how long answers still being made are waited for.
    std::chrono::milliseconds stopGrace{2000};
    // Connections holding a place; more wait for one (up to 512), in the order they came, then
    // in the listen queue. While connections wait, a kept-alive connection closes after its
    // answer, and one idle for its request's headers (new or kept alive) is closed; a connection
    // whose answer is being made holds no place.
    size_t maxConnections = 32;
    // A connection counts as idle once it has waited this long for its request's headers.
    std::chrono::milliseconds idleGrace{100};
    size_t maxPerAddress = 8;  // more from one client address wait for one of its own places
    // Logins of one address and user in progress (being checked or waiting for their refusal's
    // pause); more wait for their turn. Beyond four times as many of one address over all its
    // users, logins get 429.
    size_t maxWaitingPerAddress = 8;
    unsigned workerThreads = 4;
};

// One CIM-XML request handed to the handler: the verb, the headers as received and the body, with
// where it came from.
struct TCimCall : TCimHttpRequest {
    std::string client;  // the client's address
    std::string user;    // the user whose credentials passed; empty without an auth file
    std::chrono::steady_clock::time_point received;
    // Runs work on the server's worker threads.
    std::function<void(std::function<void()>)> workers;
};
// Takes the answer (status, headers and body); callable once, from any thread.
typedef std::function<void(TCimHttpAnswer answer)> TCimReply;
// Makes the answer to a call, on a worker thread. It may reply later from another thread: a
// request waiting for something holds no worker.
typedef std::function<void(const std::shared_ptr<TCimCall>& call, TCimReply reply)> TCimHandler;

class TRequestLog;

class TCimHttpServer {
  public:
    // tls null: plain HTTP. auth null: no credentials asked for.
    // log null: nothing is logged.
    TCimHttpServer(const boost::asio::ip::tcp::endpoint& endpoint,
                   std::shared_ptr<boost::asio::ssl::context> tls,
                   std::shared_ptr<const TAuthFile> auth, TCimHandler handler,
                   TServerLimits limits = TServerLimits(),
                   std::shared_ptr<TRequestLog> log = nullptr);
    ~TCimHttpServer();

    // Binds and listens; false with a message.
    bool Listen(std::string& error);
    boost::asio::ip::tcp::endpoint LocalEndpoint() const;
    // Called on the network thread when a stop begins, before the answers still being made are
    // waited for; e.g. to answer clients that wait for something that will not come.
    void OnStopping(std::function<void()> hook);
    // Serves until Stop(). The worker threads start here.
    void Run();
    // Safe from any thread: takes no new connections, writes the answers still being made
    // (within the stop grace), then returns from Run.
    void Stop();

    boost::asio::io_context& Context() { return fContext; }

    struct TShared;

  private:
    void Accept();
    void BeginStop();

    boost::asio::io_context fContext;
    boost::asio::ip::tcp::endpoint fEndpoint;
    boost::asio::ip::tcp::acceptor fAcceptor;
    boost::asio::steady_timer fRetry;
    boost::asio::steady_timer fGrace;
    std::function<void()> fStopping;
    std::shared_ptr<TShared> fShared;
};

// Loads a certificate chain and its private key (PEM) for serving HTTPS; null with a message.
std::shared_ptr<boost::asio::ssl::context> MakeTlsContext(const std::string& certificateFile,
                                                          const std::string& keyFile,
                                                          std::string& error);
