// The HTTP front in process, on a loopback port: limits, refusals and Basic credentials, with the
// server's waits made short through its limits.
#include <crypt.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http_server.h"
#include "request_log.h"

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
    // A body "hold" is answered only when the server stops.
    TRunningServer(const TServerLimits& limits, std::shared_ptr<const TAuthFile> auth = nullptr,
                   std::shared_ptr<TRequestLog> log = nullptr)
        : fServer(
              tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), nullptr, auth,
              [this](const std::shared_ptr<TCimCall>& call, TCimReply reply) {
                  ++fAnswered;
                  TCimHttpAnswer answer;
                  answer.cim = true;
                  answer.headers.push_back({"CIMOperation", "MethodResponse"});
                  answer.body = "<answer verb=\"" + call->verb + "\" host=\"" +
                                call->Header("Host") + "\" user=\"" + call->user + "\">" +
                                call->body + "</answer>";
                  if (call->body != "hold") return reply(answer);
                  std::lock_guard<std::mutex> lock(fMutex);
                  fHeld.push_back([reply, answer] { reply(answer); });
                  fHeldChanged.notify_all();
              },
              limits, log) {
        fServer.OnStopping([this] {
            std::lock_guard<std::mutex> lock(fMutex);
            for (const std::function<void()>& reply : fHeld) reply();
        });
        std::string error;
        EXPECT_TRUE(fServer.Listen(error)) << error;
        fPort = fServer.LocalEndpoint().port();
        fThread = std::thread([this] { fServer.Run(); });
    }
    ~TRunningServer() {
        fServer.Stop();
        fThread.join();
    }

    // A connected client stream from the source address (loopback has 127.0.0.0/8); each
    // operation on it gives up after five seconds.
    std::unique_ptr<beast::tcp_stream> Connect(const char* source = "127.0.0.1") {
        std::unique_ptr<beast::tcp_stream> stream(new beast::tcp_stream(fClientContext));
        stream->expires_after(std::chrono::seconds(5));
        stream->socket().open(tcp::v4());
        stream->socket().bind(tcp::endpoint(asio::ip::make_address(source), 0));
        stream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), fPort));
        return stream;
    }
    void Stop() { fServer.Stop(); }
    // Answers the requests held so far.
    void ReleaseHeld() {
        std::vector<std::function<void()> > held;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            held.swap(fHeld);
        }
        for (const std::function<void()>& reply : held) reply();
    }
    // Waits until count requests are held.
    void AwaitHeld(size_t count) {
        std::unique_lock<std::mutex> lock(fMutex);
        fHeldChanged.wait(lock, [&] { return fHeld.size() >= count; });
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
                                           const std::string& authorization = "",
                                           const char* source = "127.0.0.1") {
        http::request<http::string_body> request(http::verb::post, "/cimom", 11);
        if (!authorization.empty()) request.set(http::field::authorization, authorization);
        request.body() = body;
        return Exchange(*Connect(source), request);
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
    std::mutex fMutex;
    std::condition_variable fHeldChanged;
    std::vector<std::function<void()> > fHeld;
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
                  std::string("<answer verb=\"POST\" host=\"127.0.0.1\" user=\"\">") + body +
                      "</answer>");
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

TEST(ServerHttp, OneAddressCannotKeepTheOthersOut) {
    TServerLimits limits = ShortLimits();
    limits.maxConnections = 3;
    limits.maxPerAddress = 2;
    {
        limits.headerTimeout = std::chrono::milliseconds(30000);
        TRunningServer server(limits);
        const auto Send = [](beast::tcp_stream& stream) {
            http::request<http::string_body> request(http::verb::post, "/cimom", 11);
            request.body() = "<queued/>";
            request.set(http::field::host, "127.0.0.1");
            request.prepare_payload();
            http::write(stream, request);
        };
        const auto Answer = [](beast::tcp_stream& stream) {
            beast::flat_buffer buffer;
            http::response<http::string_body> answered;
            stream.expires_after(std::chrono::seconds(5));
            http::read(stream, buffer, answered);
            return answered.result();
        };
        // Beyond its own bound an address's connection waits for one of its own to end; another
        // address is served meanwhile.
        std::vector<std::unique_ptr<beast::tcp_stream> > held;
        for (int i = 0; i < 2; ++i) held.push_back(server.Connect("127.0.0.2"));
        std::unique_ptr<beast::tcp_stream> surplus = server.Connect("127.0.0.2");
        Send(*surplus);
        EXPECT_EQ(server.Post("<CIM/>", "", "127.0.0.3").result(), http::status::ok);
        // Beyond the total bound a connection waits in the listen queue.
        held.push_back(server.Connect("127.0.0.3"));
        std::unique_ptr<beast::tcp_stream> queued = server.Connect("127.0.0.4");
        Send(*queued);
        held.erase(held.begin());
        EXPECT_EQ(Answer(*surplus), http::status::ok);
        held.clear();
        EXPECT_EQ(Answer(*queued), http::status::ok);
    }
    {
        // Idle and slow connections of one address have a short time for their headers (also
        // a kept-alive one for its next request), while another address is served meanwhile.
        limits.headerTimeout = std::chrono::milliseconds(200);
        limits.keepAliveTimeout = std::chrono::milliseconds(200);
        limits.maxConnections = 32;
        limits.maxPerAddress = 8;
        TRunningServer server(limits);
        std::vector<std::unique_ptr<beast::tcp_stream> > idle, slow;
        for (int i = 0; i < 4; ++i) {
            idle.push_back(server.Connect("127.0.0.2"));
            slow.push_back(server.Connect("127.0.0.2"));
            asio::write(slow.back()->socket(),
                        asio::buffer(std::string("POST /cimom HTTP/1.1\r\n")));
        }
        EXPECT_EQ(server.Post("<CIM/>", "", "127.0.0.3").result(), http::status::ok);
        for (auto& stream : idle) EXPECT_TRUE(TRunningServer::ClosedByServer(*stream));
        for (auto& stream : slow) EXPECT_TRUE(TRunningServer::ClosedByServer(*stream));
        std::unique_ptr<beast::tcp_stream> kept = server.Connect("127.0.0.3");
        http::request<http::string_body> request(http::verb::post, "/cimom", 11);
        EXPECT_EQ(server.Exchange(*kept, request).result(), http::status::ok);
        EXPECT_TRUE(TRunningServer::ClosedByServer(*kept));
    }
}

TEST(ServerHttp, AParserAssertionCostsOnlyItsConnection) {
    // Boost 1.74's chunk parser asserts on a final chunk whose trailer arrives a byte at a time;
    // the bytes are sent so, after the interim answer, each on its own.
    std::vector<std::string> lines;
    std::mutex linesMutex;
    TRunningServer server(ShortLimits(), nullptr,
                          std::make_shared<TRequestLog>(true, [&](const std::string& line) {
                              std::lock_guard<std::mutex> lock(linesMutex);
                              lines.push_back(line);
                          }));
    // Whether the parser meets the bytes so depends on how the reads fall: ten tries.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::unique_ptr<beast::tcp_stream> stream = server.Connect();
        stream->socket().set_option(tcp::no_delay(true));
        asio::write(stream->socket(), asio::buffer(std::string(
                                          "POST /cimom HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
                                          "chunked\r\nConnection: close\r\nExpect: "
                                          "100-continue\r\n\r\n")));
        std::string interim(25, '\0');
        asio::read(stream->socket(), asio::buffer(&interim[0], interim.size()));
        EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
        for (char c : std::string("0\r\nAB:1\r\n\r\n")) {
            beast::error_code ignored;
            asio::write(stream->socket(), asio::buffer(&c, 1), ignored);
        }
        // Answered or dropped, the server goes on.
        char byte;
        beast::error_code ended;
        while (!ended) stream->socket().read_some(asio::buffer(&byte, 1), ended);
        EXPECT_EQ(server.Post("<CIM/>").result(), http::status::ok);
    }
    std::lock_guard<std::mutex> lock(linesMutex);
    for (const std::string& line : lines)
        EXPECT_NE(line.find("a connection was dropped: Assertion failed"), std::string::npos)
            << line;
}

TEST(ServerHttp, AStopWritesTheAnswersStillBeingMade) {
    TRunningServer server(ShortLimits());
    http::response<http::string_body> answer;
    std::thread client([&] { answer = server.Post("hold"); });
    server.AwaitHeld(1);
    server.Stop();
    client.join();
    EXPECT_EQ(answer.result(), http::status::ok);
    EXPECT_NE(answer.body().find(">hold<"), std::string::npos) << answer.body();
    EXPECT_FALSE(answer.keep_alive());
}

TEST(ServerHttp, BasicCredentialsAreCheckedAgainstCryptHashes) {
    std::shared_ptr<TAuthFile> auth = std::make_shared<TAuthFile>();
    std::string error;
    ASSERT_TRUE(auth->Parse(
        "# operators\n\nalice:" + HashOf("s3cret: yes") + "\nbob:" + HashOf("other") + "\n", error))
        << error;
    TServerLimits limits = ShortLimits();
    limits.authFailureDelay = std::chrono::milliseconds(10);
    limits.authFailureDelayLimit = std::chrono::milliseconds(20);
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
            // A refusal comes after a pause; a request without credentials is told at once.
            if (!c.authorization.empty()) {
                EXPECT_GE(std::chrono::steady_clock::now() - start, limits.authFailureDelay);
            }
        }
    }
    EXPECT_EQ(server.fAnswered, 2);
}

TEST(ServerHttp, RefusedLoginsSlowDownTheirOwnAddressOnly) {
    std::shared_ptr<TAuthFile> auth = std::make_shared<TAuthFile>();
    std::string error;
    ASSERT_TRUE(auth->Parse("alice:" + HashOf("right") + "\n", error)) << error;
    std::vector<std::string> lines;
    std::mutex linesMutex;
    std::shared_ptr<TRequestLog> log =
        std::make_shared<TRequestLog>(true, [&](const std::string& line) {
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.push_back(line);
        });
    TServerLimits limits = ShortLimits();
    limits.authFailureDelay = std::chrono::milliseconds(100);
    limits.authFailureDelayLimit = std::chrono::milliseconds(3000);
    limits.maxPerAddress = 2;
    limits.maxWaitingPerAddress = 4;
    TRunningServer server(limits, auth, log);
    const std::string wrong = "Basic " + Base64("alice:wrong"),
                      right = "Basic " + Base64("alice:right");

    // Each refusal of an address doubles its pause; a login that passes ends it.
    const auto Timed = [&](const std::string& authorization, http::status expected) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(server.Post("<CIM/>", authorization, "127.0.0.2").result(), expected);
        return std::chrono::steady_clock::now() - start;
    };
    EXPECT_GE(Timed(wrong, http::status::unauthorized), std::chrono::milliseconds(100));
    EXPECT_GE(Timed(wrong, http::status::unauthorized), std::chrono::milliseconds(200));
    EXPECT_GE(Timed(wrong, http::status::unauthorized), std::chrono::milliseconds(400));
    Timed(right, http::status::ok);
    EXPECT_LT(Timed(wrong, http::status::unauthorized), std::chrono::milliseconds(800));

    // Forty parallel guesses cost their own address: it is refused, held to its bounds, and
    // another address logs in meanwhile.
    limits.authFailureDelay = std::chrono::milliseconds(10);
    limits.authFailureDelayLimit = std::chrono::milliseconds(40);
    TRunningServer guessed(limits, auth, log);
    std::atomic<int> refused{0}, tooMany{0}, closed{0};
    std::vector<std::thread> guesses;
    for (int i = 0; i < 40; ++i)
        guesses.emplace_back([&] {
            try {
                const http::status status = guessed.Post("<CIM/>", wrong, "127.0.0.4").result();
                if (status == http::status::unauthorized) ++refused;
                if (status == http::status::too_many_requests) ++tooMany;
            } catch (const std::exception&) {
                ++closed;  // over the address's bound
            }
        });
    EXPECT_EQ(guessed.Post("<CIM/>", right, "127.0.0.5").result(), http::status::ok);
    for (std::thread& guess : guesses) guess.join();
    EXPECT_EQ(refused + tooMany + closed, 40);
    EXPECT_GT(tooMany + closed, 0);

    // With -q the log keeps the refusals (address and user, never the password) alone.
    std::lock_guard<std::mutex> lock(linesMutex);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_NE(line.find(" refused login client=127.0.0."), std::string::npos) << line;
        EXPECT_NE(line.find(" user=alice "), std::string::npos) << line;
        EXPECT_EQ(line.find("wrong "), std::string::npos) << line;
        EXPECT_EQ(line.find(Base64("alice:wrong")), std::string::npos) << line;
    }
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

TEST(ServerHttp, VerifiedCredentialsAreRememberedByKeyedHashForABoundedTime) {
    std::chrono::steady_clock::time_point now;
    TVerifiedCredentials verified(std::chrono::seconds(60), 2, [&] { return now; });
    const std::string alice = "Basic " + Base64("alice:right"), bob = "Basic " + Base64("bob:pw");
    std::string user;
    EXPECT_FALSE(verified.Known(alice, user));
    verified.Remember(alice, "alice");
    EXPECT_TRUE(verified.Known(alice, user));
    EXPECT_EQ(user, "alice");
    // Only the very value that passed: another password, another case of the scheme.
    EXPECT_FALSE(verified.Known("Basic " + Base64("alice:righ"), user));
    EXPECT_FALSE(verified.Known("basic " + Base64("alice:right"), user));
    EXPECT_FALSE(verified.Known("", user));
    // Beyond the bound the entry that ends first goes; past the lifetime none is known.
    now += std::chrono::seconds(10);
    verified.Remember(bob, "bob");
    verified.Remember("Basic " + Base64("carol:pw"), "carol");
    EXPECT_FALSE(verified.Known(alice, user));
    EXPECT_TRUE(verified.Known(bob, user));
    EXPECT_EQ(verified.Size(), 2u);
    now += std::chrono::seconds(60);
    EXPECT_FALSE(verified.Known(bob, user));
    EXPECT_EQ(verified.Size(), 0u);
    // Two stores key their hashes differently: nothing one keeps is the other's.
    TVerifiedCredentials other(std::chrono::seconds(60), 2, [&] { return now; });
    other.Remember(alice, "alice");
    EXPECT_FALSE(verified.Known(alice, user));
}

TEST(ServerHttp, LoginPausesGrowWithRefusalsOfThePairAndDecay) {
    using std::chrono::milliseconds;
    std::chrono::steady_clock::time_point now;
    TLoginPauses pauses(milliseconds(1000), milliseconds(8000), milliseconds(60000),
                        [&] { return now; });
    const TLoginPauses::TKey alice{"127.0.0.1", "alice"}, bob{"127.0.0.1", "bob"};
    const auto Refuse = [&](const TLoginPauses::TKey& key) {
        return std::chrono::duration_cast<milliseconds>(pauses.Refused(key) - now).count();
    };
    // Refusals within a pause end with it; one after it doubles the next, up to the limit.
    EXPECT_EQ(Refuse(alice), 1000);
    now += milliseconds(400);
    EXPECT_EQ(Refuse(alice), 600);
    std::chrono::steady_clock::time_point end = now + milliseconds(600);
    for (long pause : {2000, 4000, 8000, 8000}) {
        now = end;
        EXPECT_EQ(Refuse(alice), pause);
        end = now + milliseconds(pause);
    }
    // Another user of the address has a pause of its own.
    EXPECT_EQ(pauses.Next(bob), milliseconds(1000));
    // Each minute without a refusal halves the pause a refusal would start.
    now += milliseconds(8000 + 60000);
    EXPECT_EQ(pauses.Next(alice), milliseconds(8000));
    now += milliseconds(2 * 60000);
    EXPECT_EQ(pauses.Next(alice), milliseconds(4000));
    now += milliseconds(10 * 60000);
    EXPECT_EQ(pauses.Next(alice), milliseconds(1000));
    EXPECT_EQ(pauses.Size(), 0u);
    // A login that passes ends the pair's pause at once.
    Refuse(bob);
    now += milliseconds(1000);
    Refuse(bob);
    pauses.Passed(bob);
    EXPECT_EQ(pauses.Next(bob), milliseconds(1000));
}

TEST(ServerHttp, WaitingConnectionsGetThePlacesOfIdleAndAnsweringOnes) {
    TServerLimits limits = ShortLimits();
    limits.maxConnections = 1;
    limits.maxPerAddress = 1;
    limits.headerTimeout = limits.keepAliveTimeout = std::chrono::milliseconds(30000);
    const auto Request = [](const std::string& body) {
        http::request<http::string_body> request(http::verb::post, "/cimom", 11);
        request.body() = body;
        return request;
    };
    {
        // A request being answered (for as long as a collection takes) holds no place: other
        // addresses and its own are served meanwhile; the connection stays open after it.
        TRunningServer server(limits);
        std::unique_ptr<beast::tcp_stream> held = server.Connect("127.0.0.2");
        http::request<http::string_body> hold = Request("hold");
        hold.set(http::field::host, "127.0.0.1");
        hold.prepare_payload();
        http::write(*held, hold);
        server.AwaitHeld(1);
        EXPECT_EQ(server.Post("<CIM/>", "", "127.0.0.3").result(), http::status::ok);
        EXPECT_EQ(server.Post("<CIM/>", "", "127.0.0.2").result(), http::status::ok);
        server.ReleaseHeld();
        beast::flat_buffer buffer;
        http::response<http::string_body> answer;
        http::read(*held, buffer, answer);
        EXPECT_EQ(answer.result(), http::status::ok);
    }
    {
        // A busy kept-alive connection gives its place up to one that waits: while its answer is
        // made, it answers with Connection: close while another waits, or it is ended once idle
        // past its grace.
        limits.idleGrace = std::chrono::milliseconds(200);
        TRunningServer server(limits);
        std::unique_ptr<beast::tcp_stream> kept = server.Connect("127.0.0.2");
        EXPECT_TRUE(server.Exchange(*kept, Request("<CIM>1</CIM>")).keep_alive());
        std::unique_ptr<beast::tcp_stream> waiting = server.Connect("127.0.0.3");
        http::request<http::string_body> request = Request("<CIM>3</CIM>");
        request.set(http::field::host, "127.0.0.1");
        request.prepare_payload();
        http::write(*waiting, request);
        EXPECT_EQ(server.Exchange(*kept, Request("<CIM>2</CIM>")).result(), http::status::ok);
        beast::flat_buffer buffer;
        http::response<http::string_body> answer;
        http::read(*waiting, buffer, answer);
        EXPECT_EQ(answer.result(), http::status::ok);
    }
    {
        // Connections that wait for their headers, kept-alive ones and new ones that send
        // nothing, are ended for one that waits for a place, of the same address too.
        limits.idleGrace = std::chrono::milliseconds(0);
        limits.maxConnections = 3;
        limits.maxPerAddress = 2;
        TRunningServer server(limits);
        std::unique_ptr<beast::tcp_stream> kept = server.Connect("127.0.0.2");
        EXPECT_TRUE(server.Exchange(*kept, Request("<CIM/>")).keep_alive());
        std::vector<std::unique_ptr<beast::tcp_stream> > silent;
        for (int i = 0; i < 2; ++i) silent.push_back(server.Connect("127.0.0.3"));
        EXPECT_EQ(server.Post("<CIM/>", "", "127.0.0.4").result(), http::status::ok);
        EXPECT_EQ(server.Post("<CIM/>", "", "127.0.0.3").result(), http::status::ok);
        EXPECT_TRUE(TRunningServer::ClosedByServer(*kept));
        EXPECT_TRUE(TRunningServer::ClosedByServer(*silent[0]));
    }
}

TEST(ServerHttp, ARightLoginIsNeverQueuedBehindWrongOnes) {
    std::shared_ptr<TAuthFile> auth = std::make_shared<TAuthFile>();
    std::string error;
    ASSERT_TRUE(auth->Parse("alice:" + HashOf("right") + "\n", error)) << error;
    const std::string wrong = "Basic " + Base64("alice:wrong"),
                      right = "Basic " + Base64("alice:right");
    // Guesses whose refusals are not waited for.
    const auto Guess = [&](TRunningServer& server, int count) {
        std::vector<std::unique_ptr<beast::tcp_stream> > guesses;
        for (int i = 0; i < count; ++i) {
            guesses.push_back(server.Connect("127.0.0.2"));
            http::request<http::string_body> request(http::verb::post, "/cimom", 11);
            request.set(http::field::host, "127.0.0.1");
            request.set(http::field::authorization, wrong);
            request.body() = "<CIM/>";
            request.prepare_payload();
            http::write(*guesses.back(), request);
        }
        return guesses;
    };
    TServerLimits limits = ShortLimits();
    {
        // Credentials that passed before pass at once while twelve guesses of the same address
        // and user wait for a pause far longer than the client waits.
        limits.authFailureDelay = limits.authFailureDelayLimit = std::chrono::milliseconds(60000);
        TRunningServer server(limits, auth);
        EXPECT_EQ(server.Post("<CIM/>", right, "127.0.0.2").result(), http::status::ok);
        auto guesses = Guess(server, 12);
        EXPECT_EQ(server.Post("<CIM/>", right, "127.0.0.2").result(), http::status::ok);
    }
    {
        // A first right login behind twelve guesses waits for the pause of their first round
        // alone; after one refusal, 16 clients making 10 logins each are all served.
        limits.authFailureDelay = std::chrono::milliseconds(100);
        limits.authFailureDelayLimit = std::chrono::milliseconds(60000);
        TRunningServer server(limits, auth);
        auto guesses = Guess(server, 12);
        EXPECT_EQ(server.Post("<CIM/>", right, "127.0.0.2").result(), http::status::ok);
        EXPECT_EQ(server.Post("<CIM/>", wrong, "127.0.0.3").result(), http::status::unauthorized);
        std::atomic<int> served{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 16; ++i)
            clients.emplace_back([&] {
                for (int j = 0; j < 10; ++j) try {
                        if (server.Post("<CIM/>", right, "127.0.0.3").result() == http::status::ok)
                            ++served;
                    } catch (const std::exception&) {
                    }
            });
        for (std::thread& client : clients) client.join();
        EXPECT_EQ(served, 160);
    }
}
