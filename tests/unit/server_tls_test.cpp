// The HTTPS front on a loopback port, judged by openssl s_client: which protocol versions and
// cipher suites a client can get, with an RSA and an ECDSA certificate.
#include <gtest/gtest.h>

#include <thread>

#include "http_server.h"
#include "support/e2e_support.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

const char kOpenssl[] = "/usr/bin/openssl";

class ServerTls : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        fDirectory = std::string(tmp && *tmp ? tmp : "/tmp") + "/tls-XXXXXX";
        ASSERT_TRUE(mkdtemp(&fDirectory[0]));
    }
    void TearDown() override {
        int ignored = std::system(("rm -rf '" + fDirectory + "'").c_str());
        (void)ignored;
    }

    // A self-signed certificate and its key for "rsa:2048" or "ec" (P-256); the two paths.
    std::pair<std::string, std::string> Certificate(const std::string& kind) {
        const std::string stem = fDirectory + "/" + kind.substr(0, kind.find(':'));
        std::vector<std::string> argv = {kOpenssl, "req", "-x509", "-newkey", kind};
        if (kind == "ec") argv.insert(argv.end(), {"-pkeyopt", "ec_paramgen_curve:prime256v1"});
        argv.insert(argv.end(), {"-nodes", "-keyout", stem + ".key", "-out", stem + ".pem", "-days",
                                 "1", "-subj", "/CN=localhost"});
        std::string out, err;
        EXPECT_EQ(e2e_detail::RunCapturing(argv, {}, out, err), 0) << err;
        return {stem + ".pem", stem + ".key"};
    }

    std::string fDirectory;
};

// A TLS handshake with s_client's options: "" when it failed, else the suite it got.
std::string Handshake(unsigned short port, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {kOpenssl, "s_client", "-connect",
                                     "127.0.0.1:" + std::to_string(port)};
    argv.insert(argv.end(), options.begin(), options.end());
    std::string out, err;
    if (e2e_detail::RunCapturing(argv, {}, out, err) != 0) return "";
    const size_t at = out.find(", Cipher is ");
    if (at == std::string::npos) return "";
    return out.substr(at + 12, out.find('\n', at) - at - 12);
}

}  // namespace

TEST_F(ServerTls, TlsTwelveOffersForwardSecretAeadSuitesOnlyAndThirteenItsOwn) {
    const struct {
        const char* certificate;
        std::vector<std::string> options;
        const char* suite;  // the one negotiated, or "" for a refusal
    } cases[] = {
        // Static RSA key exchange, with CBC and SHA-1 or with GCM: refused.
        {"rsa:2048", {"-tls1_2", "-cipher", "AES128-SHA"}, ""},
        {"rsa:2048", {"-tls1_2", "-cipher", "AES256-GCM-SHA384"}, ""},
        // ECDHE with CBC: refused.
        {"rsa:2048", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, ""},
        {"ec", {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-SHA256"}, ""},
        // ECDHE with AEAD: taken.
        {"rsa:2048",
         {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"},
         "ECDHE-RSA-AES128-GCM-SHA256"},
        {"rsa:2048",
         {"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"},
         "ECDHE-RSA-CHACHA20-POLY1305"},
        {"ec",
         {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"},
         "ECDHE-ECDSA-AES256-GCM-SHA384"},
        // Whatever a TLS 1.2 client offers first, an AEAD suite is chosen.
        {"rsa:2048",
         {"-tls1_2", "-cipher", "AES128-SHA:ECDHE-RSA-AES128-SHA:ECDHE-RSA-AES256-GCM-SHA384"},
         "ECDHE-RSA-AES256-GCM-SHA384"},
        // TLS 1.3 as the library has it; older versions refused.
        {"rsa:2048",
         {"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"},
         "TLS_CHACHA20_POLY1305_SHA256"},
        {"ec", {"-tls1_3", "-ciphersuites", "TLS_AES_128_GCM_SHA256"}, "TLS_AES_128_GCM_SHA256"},
        {"rsa:2048", {"-tls1_1", "-cipher", "ALL:@SECLEVEL=0"}, ""},
    };
    for (const char* kind : {"rsa:2048", "ec"}) {
        const std::pair<std::string, std::string> files = Certificate(kind);
        std::string error;
        std::shared_ptr<asio::ssl::context> tls = MakeTlsContext(files.first, files.second, error);
        ASSERT_TRUE(tls) << error;
        TCimHttpServer server(
            tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), tls, nullptr,
            [](const std::shared_ptr<TCimCall>&, TCimReply reply) { reply(TCimHttpAnswer()); });
        ASSERT_TRUE(server.Listen(error)) << error;
        std::thread serving([&server] { server.Run(); });
        for (const auto& c : cases) {
            if (std::string(c.certificate) != kind) continue;
            EXPECT_EQ(Handshake(server.LocalEndpoint().port(), c.options), c.suite)
                << kind << " " << testing::PrintToString(c.options);
        }
        server.Stop();
        serving.join();
    }
}
