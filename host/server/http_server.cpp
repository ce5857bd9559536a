#include "http_server.h"

#include <fcntl.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/optional.hpp>
#include <type_traits>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct TCimHttpServer::TShared {
    std::shared_ptr<asio::ssl::context> tls;
    std::shared_ptr<const TAuthFile> auth;
    TCimHandler handler;
    TServerLimits limits;
    asio::thread_pool pool;
    std::atomic<size_t> connections{0};

    TShared(std::shared_ptr<asio::ssl::context> tlsContext, std::shared_ptr<const TAuthFile> users,
            TCimHandler answer, const TServerLimits& serverLimits)
        : tls(std::move(tlsContext)),
          auth(std::move(users)),
          handler(std::move(answer)),
          limits(serverLimits),
          pool(serverLimits.workerThreads ? serverLimits.workerThreads : 1) {}
};

namespace {

typedef beast::ssl_stream<beast::tcp_stream> TTlsStream;

// What a worker made of one request.
struct TAnswer {
    http::status status = http::status::ok;
    std::string body;
    bool cim = false;  // a CIM-XML answer
    bool unauthorised = false;
    std::vector<std::pair<std::string, std::string> > headers;  // CIMOperation, CIMError, ...
};

// One connection; Stream is beast::tcp_stream or TTlsStream.
template <class Stream>
class TSession : public std::enable_shared_from_this<TSession<Stream> > {
  public:
    static constexpr bool kTls = std::is_same<Stream, TTlsStream>::value;

    TSession(tcp::socket socket, std::shared_ptr<TCimHttpServer::TShared> shared)
        : fStream(MakeStream(std::move(socket), *shared)),
          fShared(std::move(shared)),
          fTimer(fStream.get_executor()) {}

    ~TSession() { --fShared->connections; }

    void Start() {
        if constexpr (kTls) {
            beast::get_lowest_layer(fStream).expires_after(fShared->limits.idleTimeout);
            fStream.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (!error) self->Read();
                                    });
        } else {
            Read();
        }
    }

  private:
    static Stream MakeStream(tcp::socket socket, TCimHttpServer::TShared& shared) {
        if constexpr (kTls)
            return Stream(std::move(socket), *shared.tls);
        else
            return Stream(std::move(socket));
    }

    void Read() {
        fParser.emplace();
        fParser->body_limit(fShared->limits.maxBodyBytes);
        beast::get_lowest_layer(fStream).expires_after(fShared->limits.idleTimeout);
        http::async_read_header(fStream, fBuffer, *fParser,
                                [self = this->shared_from_this()](beast::error_code error, size_t) {
                                    if (error) return self->OnRead(error);
                                    self->OnHeader();
                                });
    }

    // A client that sent "Expect: 100-continue" waits for the interim answer before its body.
    void OnHeader() {
        const http::request<http::string_body>& request = fParser->get();
        const bool expects = boost::beast::iequals(request[http::field::expect], "100-continue");
        const boost::optional<std::uint64_t> length = fParser->content_length();
        if (!expects || (length && *length > fShared->limits.maxBodyBytes)) return ReadBody();
        fInterim.emplace(http::status::continue_, request.version());
        http::async_write(fStream, *fInterim,
                          [self = this->shared_from_this()](beast::error_code error, size_t) {
                              if (error) return self->Close();
                              self->ReadBody();
                          });
    }

    void ReadBody() {
        http::async_read(fStream, fBuffer, *fParser,
                         [self = this->shared_from_this()](beast::error_code error, size_t) {
                             self->OnRead(error);
                         });
    }

    void OnRead(beast::error_code error) {
        if (error == http::error::body_limit) {
            TAnswer answer;
            answer.status = http::status::payload_too_large;
            answer.body = "The request body is larger than " +
                          std::to_string(fShared->limits.maxBodyBytes) + " bytes.\n";
            return Respond(answer, false);
        }
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::operation_aborted || error == asio::error::eof ||
            error == asio::error::connection_reset || error == asio::ssl::error::stream_truncated)
            return Close();
        if (error) {
            TAnswer answer;
            answer.status = http::status::bad_request;
            answer.body = "Malformed HTTP request: " + error.message() + "\n";
            return Respond(answer, false);
        }
        const http::request<http::string_body>& request = fParser->get();
        fVersion = request.version();
        const bool keepAlive = request.keep_alive();
        if (request.method() != http::verb::post && request.method_string() != "M-POST") {
            TAnswer answer;
            answer.status = http::status::method_not_allowed;
            answer.body = "Only POST and M-POST of CIM-XML operation requests are served.\n";
            return Respond(answer, keepAlive);
        }
        // Hashing the password and answering may take long: both happen on a worker.
        beast::get_lowest_layer(fStream).expires_never();
        std::shared_ptr<TSession> self = this->shared_from_this();
        std::string authorization(request[http::field::authorization]);
        TCimHttpRequest cim;
        cim.verb = std::string(request.method_string());
        for (const auto& field : request)
            cim.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        cim.body = fParser->release().body();
        asio::post(fShared->pool, [self, authorization = std::move(authorization),
                                   cim = std::move(cim), keepAlive] {
            TAnswer answer;
            try {
                if (self->fShared->auth && !self->fShared->auth->Accepts(authorization)) {
                    answer.status = http::status::unauthorized;
                    answer.unauthorised = true;
                    answer.body = "Credentials are required.\n";
                } else {
                    const TCimHttpAnswer made = self->fShared->handler(cim);
                    answer.status = static_cast<http::status>(made.status);
                    answer.cim = made.cim;
                    answer.headers = made.headers;
                    answer.body = made.body;
                }
            } catch (const std::exception& exception) {
                answer = TAnswer();
                answer.status = http::status::internal_server_error;
                answer.body =
                    std::string("The answer could not be made: ") + exception.what() + "\n";
            }
            asio::post(self->fStream.get_executor(),
                       [self, answer, keepAlive] { self->Answered(answer, keepAlive); });
        });
    }

    void Answered(const TAnswer& answer, bool keepAlive) {
        if (!answer.unauthorised) return Respond(answer, keepAlive);
        // A fixed pause before every refusal slows down guessing.
        fTimer.expires_after(fShared->limits.authFailureDelay);
        fTimer.async_wait([self = this->shared_from_this(), answer](beast::error_code) {
            self->Respond(answer, false);
        });
    }

    void Respond(const TAnswer& answer, bool keepAlive) {
        fResponse.emplace(answer.status, fVersion ? fVersion : 11);
        fResponse->set(http::field::server, "inventory-host");
        if (answer.cim)
            fResponse->set(http::field::content_type, "application/xml; charset=\"utf-8\"");
        else
            fResponse->set(http::field::content_type, "text/plain; charset=utf-8");
        for (const std::pair<std::string, std::string>& header : answer.headers)
            fResponse->set(header.first, header.second);
        if (answer.unauthorised)
            fResponse->set(http::field::www_authenticate, "Basic realm=\"inventory-host\"");
        if (answer.status == http::status::method_not_allowed)
            fResponse->set(http::field::allow, "POST");
        fResponse->body() = answer.body;
        fResponse->keep_alive(keepAlive);
        fResponse->prepare_payload();
        beast::get_lowest_layer(fStream).expires_after(fShared->limits.idleTimeout);
        http::async_write(
            fStream, *fResponse,
            [self = this->shared_from_this(), keepAlive](beast::error_code error, size_t) {
                if (error || !keepAlive) return self->Close();
                self->Read();
            });
    }

    // Ends the connection. What the client still sends (the rest of a refused body) is read and
    // dropped for a while, so that it receives the answer rather than a reset.
    void Close() {
        beast::get_lowest_layer(fStream).expires_after(fShared->limits.idleTimeout);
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
    std::shared_ptr<TCimHttpServer::TShared> fShared;
    asio::steady_timer fTimer;
    beast::flat_buffer fBuffer;
    boost::optional<http::request_parser<http::string_body> > fParser;
    boost::optional<http::response<http::string_body> > fResponse;
    boost::optional<http::response<http::empty_body> > fInterim;
    unsigned fVersion = 11;
    char fScratch[16384];
    size_t fDrained = 0;
};

}  // namespace

TCimHttpServer::TCimHttpServer(const tcp::endpoint& endpoint,
                               std::shared_ptr<asio::ssl::context> tls,
                               std::shared_ptr<const TAuthFile> auth, TCimHandler handler,
                               TServerLimits limits)
    : fEndpoint(endpoint),
      fAcceptor(fContext),
      fRetry(fContext),
      fShared(
          std::make_shared<TShared>(std::move(tls), std::move(auth), std::move(handler), limits)) {}

TCimHttpServer::~TCimHttpServer() {
    Stop();
    // Answers still being made finish before the connections go.
    fShared->pool.join();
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
        if (fShared->connections >= fShared->limits.maxConnections) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            ++fShared->connections;
            if (fShared->tls)
                std::make_shared<TSession<TTlsStream> >(std::move(socket), fShared)->Start();
            else
                std::make_shared<TSession<beast::tcp_stream> >(std::move(socket), fShared)->Start();
        }
        Accept();
    });
}

void TCimHttpServer::WatchSignals() {
    fSignals.reset(new asio::signal_set(fContext, SIGINT, SIGTERM));
    fSignals->async_wait([this](beast::error_code error, int) {
        if (!error) Stop();
    });
}

void TCimHttpServer::Run() {
    if (fContext.stopped()) return;
    Accept();
    fContext.run();
}

void TCimHttpServer::Stop() {
    asio::dispatch(fContext, [this] {
        beast::error_code ignored;
        fAcceptor.close(ignored);
    });
    fContext.stop();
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
