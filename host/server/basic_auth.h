// HTTP Basic credentials checked against a file of crypt(3) hashes. Passwords are never kept,
// logged or compared in clear.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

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
    bool Check(const std::string& user, const std::string& password) const;

    bool Empty() const { return fHashes.empty(); }

    // The user name that an Authorization header value of Basic credentials gives, unchecked;
    // empty for anything else.
    static std::string GivenUser(const std::string& authorization);

  private:
    std::map<std::string, std::string> fHashes;
};

// Credentials that passed, remembered for a while so that a client's next request is neither
// hashed again nor made to wait behind other logins. What is kept is an HMAC-SHA256 of the
// Authorization value under a key drawn at random for the process, never the value itself.
class TVerifiedCredentials {
  public:
    typedef std::function<std::chrono::steady_clock::time_point()> TClock;

    explicit TVerifiedCredentials(std::chrono::seconds lifetime = std::chrono::seconds(300),
                                  size_t maxEntries = 1024,
                                  TClock clock = &std::chrono::steady_clock::now);
    ~TVerifiedCredentials();

    // True, with the user, for an Authorization value that passed within the lifetime.
    bool Known(const std::string& authorization, std::string& user);
    // Beyond maxEntries, the entry that ends first goes.
    void Remember(const std::string& authorization, const std::string& user);
    size_t Size();

  private:
    std::string Digest(const std::string& authorization) const;
    void DropExpired(std::chrono::steady_clock::time_point now);

    std::chrono::seconds fLifetime;
    size_t fMaxEntries;
    TClock fClock;
    unsigned char fKey[32];
    std::mutex fMutex;
    std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point> > fEntries;
};

// The pauses of refused logins, for each client address and user name. A refusal after the
// pair's last pause has ended raises the pair's score by one and starts a pause of base, doubled
// for each further point of the score up to limit; refusals during the pause end with it. Each
// decay without a refusal takes one point off again, and a login that passes clears the score.
class TLoginPauses {
  public:
    typedef std::function<std::chrono::steady_clock::time_point()> TClock;
    typedef std::pair<std::string, std::string> TKey;  // address, user

    TLoginPauses(std::chrono::milliseconds base, std::chrono::milliseconds limit,
                 std::chrono::milliseconds decay, TClock clock = &std::chrono::steady_clock::now);

    // When the pause the refusal falls into ends.
    std::chrono::steady_clock::time_point Refused(const TKey& key);
    void Passed(const TKey& key);
    // How long a refusal of the pair now would wait.
    std::chrono::milliseconds Next(const TKey& key);
    size_t Size();

  private:
    struct TScore {
        unsigned points = 0;
        std::chrono::steady_clock::time_point since;  // of the last change of points
        std::chrono::steady_clock::time_point pausedUntil;
    };
    unsigned Decayed(TScore& score, std::chrono::steady_clock::time_point now) const;
    std::chrono::milliseconds PauseFor(unsigned points) const;

    std::chrono::milliseconds fBase, fLimit, fDecay;
    TClock fClock;
    std::mutex fMutex;
    std::map<TKey, TScore> fScores;
};
