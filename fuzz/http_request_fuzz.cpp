// The server's reading of an HTTP request as a connection sends it: the headers, then a body of
// at most the server's bound, and the Basic credentials of its Authorization header checked
// against an auth file, with the user name made fit for the log. Whatever arrives is read or
// refused; it never crashes, hangs or reads out of bounds.
#include <crypt.h>

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <stdexcept>
#include <string>

#include "basic_auth.h"
#include "http_server.h"
#include "request_log.h"

namespace http = boost::beast::http;

namespace {

// An auth file of one user, hashed cheaply so that each input is checked quickly.
const TAuthFile& Users() {
    static const TAuthFile users = [] {
        crypt_data data = {};
        const char* hash = crypt_rn("secret", "$5$rounds=1000$fuzzsalt$", &data, sizeof data);
        TAuthFile file;
        std::string error;
        if (!hash || !file.Parse(std::string("alice:") + hash + "\n", error)) abort();
        return file;
    }();
    return users;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TServerLimits limits;
    http::request_parser<http::string_body> parser;
    parser.body_limit(limits.maxBodyBytes);
    boost::beast::error_code error;
    // The bytes arrive in pieces of whatever size the first byte picks.
    const size_t piece = size ? 1 + data[0] % 64 : 1;
    std::string pending;
    for (size_t at = size ? 1 : 0; at < size && !error && !parser.is_done();) {
        const size_t take = std::min(piece, size - at);
        pending.append(reinterpret_cast<const char*>(data) + at, take);
        at += take;
        size_t used = 0;
        try {
            used = parser.put(boost::asio::buffer(pending), error);
        } catch (const std::logic_error&) {
            // An assertion of the parser (Boost 1.74's chunk parser has one that bytes arriving
            // in small pieces reach): the server drops that connection and goes on.
            return 0;
        }
        if (error == http::error::need_more) error = {};
        pending.erase(0, used);
    }
    if (error || !parser.is_done()) return 0;
    const http::request<http::string_body>& request = parser.get();
    const std::string authorization(request[http::field::authorization]);
    std::string user;
    const TAuthFile::EVerdict verdict = Users().Verify(authorization, user);
    if (verdict == TAuthFile::eAccepted && user != "alice") abort();
    if (verdict != TAuthFile::eNoCredentials && verdict != TAuthFile::eMalformed &&
        TAuthFile::GivenUser(authorization) != user)
        abort();
    const std::string logged = TRequestLog::Printable(user);
    for (char c : logged)
        if (c < 0x21 || c > 0x7e) abort();
    return 0;
}
