// The HTTP and HTTPS front of the CIM-XML server: connections, limits, Basic authentication.
// Network work runs on the thread that calls Run(); each request's answer is made on a pool of
// worker threads.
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
    size_t maxBodyBytes = 1024 * 1024;                 // larger bodies get 413
    std::chrono::milliseconds idleTimeout{10000};      // a silent connection is closed
    std::chrono::milliseconds authFailureDelay{1000};  // before each 401
    size_t maxConnections = 32;                        // more are closed at once
    unsigned workerThreads = 4;
};

// Makes the answer for a POST or M-POST that passed the credentials check.
typedef std::function<TCimHttpAnswer(const TCimHttpRequest& request)> TCimHandler;

class TCimHttpServer {
  public:
    // tls null: plain HTTP. auth null: no credentials asked for.
    TCimHttpServer(const boost::asio::ip::tcp::endpoint& endpoint,
                   std::shared_ptr<boost::asio::ssl::context> tls,
                   std::shared_ptr<const TAuthFile> auth, TCimHandler handler,
                   TServerLimits limits = TServerLimits());
    ~TCimHttpServer();

    // Binds and listens; false with a message.
    bool Listen(std::string& error);
    boost::asio::ip::tcp::endpoint LocalEndpoint() const;
    // From now on SIGINT and SIGTERM stop the server (also one that has not run yet).
    void WatchSignals();
    // Serves until Stop().
    void Run();
    // Safe from any thread.
    void Stop();

    boost::asio::io_context& Context() { return fContext; }

    struct TShared;

  private:
    void Accept();

    boost::asio::io_context fContext;
    boost::asio::ip::tcp::endpoint fEndpoint;
    boost::asio::ip::tcp::acceptor fAcceptor;
    boost::asio::steady_timer fRetry;
    std::unique_ptr<boost::asio::signal_set> fSignals;
    std::shared_ptr<TShared> fShared;
};

// Loads a certificate chain and its private key (PEM) for serving HTTPS; null with a message.
std::shared_ptr<boost::asio::ssl::context> MakeTlsContext(const std::string& certificateFile,
                                                          const std::string& keyFile,
                                                          std::string& error);
