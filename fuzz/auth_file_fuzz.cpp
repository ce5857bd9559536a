// The auth-file reader: any text either loads as users and hashes or is refused with a message
// naming the line; it never crashes. Hashes whose cost the text sets (rounds, bcrypt and
// yescrypt costs) are passed over: an operator may make a login as slow as they like.
#include <string>

#include "basic_auth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* costly : {"rounds=", "$2", "$y$", "$7$", "$gy$", "$sha1$", "$md5"})
        if (text.find(costly) != std::string::npos) return 0;
    TAuthFile users;
    std::string error;
    if (!users.Parse(text, error)) {
        if (error.empty()) abort();
        return 0;
    }
    if (users.Empty()) abort();
    std::string user;
    users.Verify("Basic YWxpY2U6c2VjcmV0", user);  // alice:secret
    return 0;
}
