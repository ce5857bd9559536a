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

    enum EVerdict {
        eAccepted,
        eNoCredentials,  // no Authorization header at all
        eMalformed,      // not Basic credentials
        eRefused,        // an unknown user or a wrong password
    };
    // Checks an Authorization header value; user is the user name it gives (also when refused).
    // An unknown user costs the same hashing as a known one.
    EVerdict Verify(const std::string& authorization, std::string& user) const;
    // True when the Authorization header value carries Basic credentials of a listed user with
    // the right password.
    bool Accepts(const std::string& authorization) const;
    bool Check(const std::string& user, const std::string& password) const;

    bool Empty() const { return fHashes.empty(); }

    // The user name that an Authorization header value of Basic credentials gives, unchecked;
    // empty for anything else.
    static std::string GivenUser(const std::string& authorization);

  private:
    std::map<std::string, std::string> fHashes;
};
