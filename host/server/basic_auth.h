// HTTP Basic credentials checked against a file of crypt(3) hashes. Passwords are never kept,
// logged or compared in clear.
#pragma once

#include <map>
#include <string>

class TAuthFile {
  public:
    // Lines "user:hash", the hash as `openssl passwd -6` or mkpasswd print it; blank lines and
    // lines starting with '#' are passed over. False with a message naming the line on error.
    bool Load(const std::string& path, std::string& error);
    bool Parse(const std::string& text, std::string& error);

    // True when the Authorization header value carries Basic credentials of a listed user with
    // the right password. An unknown user costs the same hashing as a known one.
    bool Accepts(const std::string& authorization) const;
    bool Check(const std::string& user, const std::string& password) const;

    bool Empty() const { return fHashes.empty(); }

  private:
    std::map<std::string, std::string> fHashes;
};
