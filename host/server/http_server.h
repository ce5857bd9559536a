// The HTTP and HTTPS front of the CIM-XML server: connections, limits, Basic authentication.
// Network work runs on the thread that calls Run(); each request's answer is made on a pool of
// worker threads. One client address cannot keep the others out: connections have a short time
// to send their headers, each address has a bound of its own, beyond the total bound connections
// wait in the listen queue, and refused logins slow down their own address only.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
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
    // A refused login is answered after this pause, the next login from the same client address
    // is checked after it; it doubles with each refusal of the address up to the limit, and a
    // login that passes ends it.
    std::chrono::milliseconds authFailureDelay{1000};
    std::chrono::milliseconds authFailureDelayLimit{30000};
    // On a stop, how long answers still being made are waited for.
    std::chrono::milliseconds stopGrace{2000};
    size_t maxConnections = 32;       // more wait in the listen queue
    size_t maxPerAddress = 8;         // more from one client address are closed at once
    size_t maxWaitingPerAddress = 8;  // logins waiting for their address's pause; more get 429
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
    // From now on SIGINT and SIGTERM stop the server (also one that has not run yet).
    void WatchSignals();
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
    std::unique_ptr<boost::asio::signal_set> fSignals;
    std::shared_ptr<TShared> fShared;
};

// Loads a certificate chain and its private key (PEM) for serving HTTPS; null with a message.
std::shared_ptr<boost::asio::ssl::context> MakeTlsContext(const std::string& certificateFile,
                                                          const std::string& keyFile,
                                                          std::string& error);
