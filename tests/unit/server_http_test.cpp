// The HTTP front in process, on a loopback port: limits, refusals and Basic credentials, with the
// server's waits made short through its limits.
#include <crypt.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>

#include "http_server.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string HashOf(const std::string& password) {
    crypt_data data = {};
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    EXPECT_TRUE(crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt));
    const char* hash = crypt_rn(password.c_str(), salt, &data, sizeof data);
    EXPECT_TRUE(hash);
    return hash ? hash : "";
}

std::string Base64(const std::string& text) {
    std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&encoded[0]),
                                       reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    encoded.resize(static_cast<size_t>(length));
    return encoded;
}

class TRunningServer {
  public:
    TRunningServer(const TServerLimits& limits, std::shared_ptr<const TAuthFile> auth = nullptr)
        : fServer(
              tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), nullptr, auth,
              [this](const TCimHttpRequest& request) {
                  ++fAnswered;
                  TCimHttpAnswer answer;
                  answer.cim = true;
                  answer.headers.push_back({"CIMOperation", "MethodResponse"});
                  answer.body = "<answer verb=\"" + request.verb + "\" host=\"" +
                                request.Header("Host") + "\">" + request.body + "</answer>";
                  return answer;
              },
              limits) {
        std::string error;
        EXPECT_TRUE(fServer.Listen(error)) << error;
        fPort = fServer.LocalEndpoint().port();
        fThread = std::thread([this] { fServer.Run(); });
    }
    ~TRunningServer() {
        fServer.Stop();
        fThread.join();
    }

    // A connected client stream; each operation on it gives up after five seconds.
    std::unique_ptr<beast::tcp_stream> Connect() {
        std::unique_ptr<beast::tcp_stream> stream(new beast::tcp_stream(fClientContext));
        stream->expires_after(std::chrono::seconds(5));
        stream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), fPort));
        return stream;
    }
    http::response<http::string_body> Exchange(beast::tcp_stream& stream,
                                               http::request<http::string_body> request) {
        request.set(http::field::host, "127.0.0.1");
        request.prepare_payload();
        stream.expires_after(std::chrono::seconds(5));
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        return response;
    }
    http::response<http::string_body> Post(const std::string& body,
                                           const std::string& authorization = "") {
        http::request<http::string_body> request(http::verb::post, "/cimom", 11);
        if (!authorization.empty()) request.set(http::field::authorization, authorization);
        request.body() = body;
        return Exchange(*Connect(), request);
    }
    // True when the server ends the connection without answering.
    static bool ClosedByServer(beast::tcp_stream& stream) {
        char byte;
        beast::error_code error;
        stream.expires_after(std::chrono::seconds(5));
        stream.read_some(asio::buffer(&byte, 1), error);
        return error == asio::error::eof || error == asio::error::connection_reset;
    }

    std::atomic<int> fAnswered{0};

  private:
    asio::io_context fClientContext;
    TCimHttpServer fServer;
    unsigned short fPort = 0;
    std::thread fThread;
};

TServerLimits ShortLimits() {
    TServerLimits limits;
    limits.maxBodyBytes = 1000;
    limits.authFailureDelay = std::chrono::milliseconds(0);
    return limits;
}

}  // namespace

TEST(ServerHttp, AnswersPostsAndRefusesWhatItDoesNotServe) {
    TRunningServer server(ShortLimits());
    // Two requests on one kept-alive connection.
    std::unique_ptr<beast::tcp_stream> stream = server.Connect();
    for (const char* body : {"<CIM>1</CIM>", "<CIM>2</CIM>"}) {
        http::request<http::string_body> request(http::verb::post, "/cimom", 11);
        request.body() = body;
        http::response<http::string_body> response = server.Exchange(*stream, request);
        EXPECT_EQ(response.result(), http::status::ok);
        EXPECT_EQ(response.body(),
                  std::string("<answer verb=\"POST\" host=\"127.0.0.1\">") + body + "</answer>");
        EXPECT_EQ(response["CIMOperation"], "MethodResponse");
        EXPECT_EQ(response[http::field::content_type], "application/xml; charset=\"utf-8\"");
    }

    const std::string fits(1000, 'x'), tooLarge(1001, 'x');
    EXPECT_EQ(server.Post(fits).result(), http::status::ok);
    EXPECT_EQ(server.Post(tooLarge).result(), http::status::payload_too_large);
    http::request<http::string_body> get(http::verb::get, "/cimom", 11);
    http::response<http::string_body> refused = server.Exchange(*server.Connect(), get);
    EXPECT_EQ(refused.result(), http::status::method_not_allowed);
    EXPECT_EQ(refused[http::field::allow], "POST");

    std::unique_ptr<beast::tcp_stream> garbage = server.Connect();
    const std::string junk = "\x01\x02 nonsense\r\n\r\n";
    asio::write(garbage->socket(), asio::buffer(junk));
    beast::flat_buffer buffer;
    http::response<http::string_body> bad;
    http::read(*garbage, buffer, bad);
    EXPECT_EQ(bad.result(), http::status::bad_request);

    // Still serving after every refusal.
    EXPECT_EQ(server.Post("<CIM/>").result(), http::status::ok);
    EXPECT_EQ(server.fAnswered, 4);
}

TEST(ServerHttp, ClosesSilentConnectionsAndThoseOverTheLimit) {
    TServerLimits limits = ShortLimits();
    limits.maxConnections = 3;
    {
        limits.idleTimeout = std::chrono::milliseconds(30000);
        TRunningServer server(limits);
        std::vector<std::unique_ptr<beast::tcp_stream> > held;
        for (int i = 0; i < 3; ++i) held.push_back(server.Connect());
        std::unique_ptr<beast::tcp_stream> surplus = server.Connect();
        EXPECT_TRUE(TRunningServer::ClosedByServer(*surplus));
        held.pop_back();
        // A place is free again once a connection ends (it may take the server a moment to see).
        http::response<http::string_body> answered;
        for (int attempt = 0; attempt < 1000 && answered.result() != http::status::ok; ++attempt) {
            try {
                answered = server.Post("<CIM/>");
            } catch (const std::exception&) {
            }
        }
        EXPECT_EQ(answered.result(), http::status::ok);
    }
    {
        limits.idleTimeout = std::chrono::milliseconds(100);
        TRunningServer server(limits);
        std::unique_ptr<beast::tcp_stream> silent = server.Connect();
        EXPECT_TRUE(TRunningServer::ClosedByServer(*silent));
        std::unique_ptr<beast::tcp_stream> partial = server.Connect();
        asio::write(partial->socket(), asio::buffer(std::string("POST /cimom HTTP/1.1\r\n")));
        EXPECT_TRUE(TRunningServer::ClosedByServer(*partial));
    }
}

TEST(ServerHttp, BasicCredentialsAreCheckedAgainstCryptHashes) {
    std::shared_ptr<TAuthFile> auth = std::make_shared<TAuthFile>();
    std::string error;
    ASSERT_TRUE(auth->Parse(
        "# operators\n\nalice:" + HashOf("s3cret: yes") + "\nbob:" + HashOf("other") + "\n", error))
        << error;
    TServerLimits limits = ShortLimits();
    limits.authFailureDelay = std::chrono::milliseconds(100);
    TRunningServer server(limits, auth);

    const struct {
        std::string authorization;
        bool accepted;
    } cases[] = {
        {"Basic " + Base64("alice:s3cret: yes"), true},
        {"basic  " + Base64("bob:other"), true},
        {"", false},
        {"Basic " + Base64("alice:wrong"), false},
        {"Basic " + Base64("alice:s3cret: ye"), false},
        {"Basic " + Base64("carol:s3cret: yes"), false},  // unknown user
        {"Basic " + Base64("alice"), false},              // no colon
        {"Basic !!!!", false},
        {"Bearer " + Base64("alice:s3cret: yes"), false},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        http::response<http::string_body> response = server.Post("<CIM/>", c.authorization);
        if (c.accepted) {
            EXPECT_EQ(response.result(), http::status::ok) << c.authorization;
        } else {
            EXPECT_EQ(response.result(), http::status::unauthorized) << c.authorization;
            EXPECT_EQ(response[http::field::www_authenticate], "Basic realm=\"inventory-host\"");
            EXPECT_GE(std::chrono::steady_clock::now() - start, limits.authFailureDelay);
        }
    }
    EXPECT_EQ(server.fAnswered, 2);
}

TEST(ServerHttp, AuthFilesAreRefusedWhenMalformed) {
    const std::string hash = HashOf("pw");
    const struct {
        std::string text;
        bool loads;
    } cases[] = {
        {"u:" + hash + "\n", true},
        {"u:" + hash + "\r\n# comment\n", true},
        {"", false},
        {"# only a comment\n", false},
        {"u\n", false},
        {"u:\n", false},
        {":" + hash + "\n", false},
        {"u:plaintext\n", false},
        {"u:$6$\n", false},
    };
    for (const auto& c : cases) {
        TAuthFile auth;
        std::string error;
        EXPECT_EQ(auth.Parse(c.text, error), c.loads) << c.text;
        if (!c.loads) {
            EXPECT_NE(error, "") << c.text;
        }
    }
    TAuthFile missing;
    std::string error;
    EXPECT_FALSE(missing.Load("/nonexistent/auth", error));
    EXPECT_NE(error.find("/nonexistent/auth"), std::string::npos);
}
