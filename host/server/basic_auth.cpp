/*
 * Checks HTTP Basic credentials against crypt(3) hashes, remembers those that passed and works out
 * how long a refused login waits. TAuthFile fills its table through Load or Parse; Verify then
 * decodes a header value, splits it at the first colon and hashes the password in Check.
 * TVerifiedCredentials files its entries under a digest of the whole header value, so that Known
 * answers without that hashing. TLoginPauses scores pairs of address and user, raised by Refused
 * and cleared by Passed. The last two lock their tables; TAuthFile has no lock, so its table must
 * be filled before threads share it.
 */
#include "basic_auth.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// A hash that an unknown user is checked against, so that the answer takes as long; it never
// grants anything.
const char kStandInHash[] =
    "$6$usesomesillystri$V/"
    "lBm1R5JV9hxJhU19adRn9j7xznZmopXKxWRMpIvkvgO6bfXC2rIIA8ImAGWSqzx8pmJjTPv6wjUWJFK7hUf1";

// Wipes a text that held a password when it goes out of scope.
struct TWiped {
    std::string text;
    ~TWiped() {
        // OPENSSL_cleanse is used because a plain memset of a dying buffer may be optimised away.
        // The check for an empty text avoids taking the address of a first character that holds
        // nothing.
        if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
    }
};

// A complete hash is one that crypt(3) reproduces in full length from its own setting; a bare
// setting such as "$6$" or a text in clear is not.
bool IsCompleteHash(const std::string& hash) {
    if (hash[0] != '$' || crypt_checksalt(hash.c_str()) == CRYPT_SALT_INVALID) return false;
    std::unique_ptr<crypt_data> data(new crypt_data());
    // The hash serves as its own setting, since crypt(3) reads the method and salt from its front.
    // An empty password is enough because the length of the result does not depend on the
    // password: given "$6$", a salt and no digest, the result comes out longer than the input.
    const char* computed = crypt_rn("", hash.c_str(), data.get(), sizeof *data);
    return computed && computed[0] == '$' && std::string(computed).size() == hash.size();
}

bool DecodeBase64(const std::string& encoded, std::string& decoded) {
    if (encoded.empty() || encoded.size() % 4 != 0) return false;
    // Four characters decode to three bytes, so the buffer is sized before the call: 8 characters
    // need 6 bytes. EVP_DecodeBlock writes straight into it.
    decoded.assign(encoded.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&decoded[0]),
                                       reinterpret_cast<const unsigned char*>(encoded.data()),
                                       static_cast<int>(encoded.size()));
    if (length < 0) return false;
    size_t padding = 0;
    // EVP_DecodeBlock counts the bytes that '=' stands for as decoded zeros, so they are cut off
    // here. "YTo=" gives length 3 and one padding character, which leaves the two bytes "a:". The
    // length is at least 3 and the padding at most 2, so the subtraction cannot wrap.
    for (size_t i = encoded.size(); i > 0 && encoded[i - 1] == '='; --i) ++padding;
    if (padding > 2) return false;
    decoded.resize(static_cast<size_t>(length) - padding);
    return true;
}

}  // namespace

bool TAuthFile::Load(const std::string& path, std::string& error) {
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file) {
        error = "cannot read the auth file " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!Parse(text.str(), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool TAuthFile::Parse(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // getline splits at the line feed, so a file with CR LF endings would otherwise leave the
        // carriage return as part of the hash.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        const std::string where = "line " + std::to_string(number) + ": ";
        // Both sides of the first colon must hold something. This also guarantees IsCompleteHash a
        // non-empty text, whose first character it reads without asking.
        if (colon == std::string::npos || colon == 0 || colon + 1 == line.size()) {
            error = where + "expected user:hash";
            return false;
        }
        const std::string hash = line.substr(colon + 1);
        if (!IsCompleteHash(hash)) {
            error = where + "the hash is not in crypt(3) form (make one with openssl passwd -6)";
            return false;
        }
        // A later line for the same user replaces the earlier one. Entries go in as they are read,
        // so those before a faulty line are already in the table when Parse returns false.
        fHashes[line.substr(0, colon)] = hash;
    }
    if (fHashes.empty()) {
        error = "no user:hash line";
        return false;
    }
    return true;
}

bool TAuthFile::Check(const std::string& user, const std::string& password) const {
    std::map<std::string, std::string>::const_iterator found = fHashes.find(user);
    // The two branches differ in kind, so the expression yields a temporary copy, and binding it
    // to a const reference keeps that copy alive to the end of the method.
    const std::string& hash = found == fHashes.end() ? std::string(kStandInHash) : found->second;
    std::unique_ptr<crypt_data> data(new crypt_data());
    const char* computed = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof *data);
    // The order matters: a null result and an unknown user are ruled out first, and equal sizes
    // must be known before CRYPTO_memcmp reads hash.size() bytes from both. CRYPTO_memcmp takes
    // the same time wherever the first difference lies.
    bool same = computed && found != fHashes.end() && std::string(computed).size() == hash.size() &&
                CRYPTO_memcmp(computed, hash.data(), hash.size()) == 0;
    // The result of crypt_rn lies inside data, so the comparison has to be finished before this
    // wipe.
    OPENSSL_cleanse(data.get(), sizeof *data);
    return same;
}

namespace {

// Splits Basic credentials into the user and the password; false for anything else.
bool DecodeBasic(const std::string& authorization, TWiped& credentials, size_t& colon) {
    const std::string scheme = "Basic ";
    if (authorization.size() <= scheme.size()) return false;
    // Compares the five letters without regard to case; the blank after them is checked on its
    // own, and further blanks are skipped.
    for (size_t i = 0; i < scheme.size() - 1; ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) !=
            std::tolower(static_cast<unsigned char>(scheme[i])))
            return false;
    if (authorization[scheme.size() - 1] != ' ') return false;
    size_t start = scheme.size();
    while (start < authorization.size() && authorization[start] == ' ') ++start;
    if (!DecodeBase64(authorization.substr(start), credentials.text)) return false;
    // The first colon separates the two, so a password may contain colons: "a:b:c" is user "a"
    // with password "b:c".
    colon = credentials.text.find(':');
    return colon != std::string::npos;
}

}  // namespace

TAuthFile::EVerdict TAuthFile::Verify(const std::string& authorization, std::string& user) const {
    user.clear();
    if (authorization.empty()) return eNoCredentials;
    TWiped credentials;
    size_t colon = 0;
    if (!DecodeBasic(authorization, credentials, colon)) return eMalformed;
    // The name is handed out before the password is looked at, so a caller can name the user of a
    // refused login too.
    user = credentials.text.substr(0, colon);
    TWiped password;
    password.text = credentials.text.substr(colon + 1);
    // A password with a NUL byte cannot be one that crypt(3) hashed.
    if (password.text.find('\0') != std::string::npos) return eRefused;
    return Check(user, password.text) ? eAccepted : eRefused;
}

std::string TAuthFile::GivenUser(const std::string& authorization) {
    TWiped credentials;
    size_t colon = 0;
    if (!DecodeBasic(authorization, credentials, colon)) return std::string();
    return credentials.text.substr(0, colon);
}

TVerifiedCredentials::TVerifiedCredentials(std::chrono::seconds lifetime, size_t maxEntries,
                                           TClock clock)
    : fLifetime(lifetime), fMaxEntries(maxEntries), fClock(std::move(clock)) {
    if (RAND_bytes(fKey, sizeof fKey) != 1) {
        // Without randomness nothing is remembered: every login is checked.
        fMaxEntries = 0;
    }
}

TVerifiedCredentials::~TVerifiedCredentials() { OPENSSL_cleanse(fKey, sizeof fKey); }

// Returns the 32 raw bytes of the HMAC, or an empty text when the HMAC fails; Known and Remember
// then act as if nothing were stored. The key does not change after construction, so this runs
// outside the lock.
std::string TVerifiedCredentials::Digest(const std::string& authorization) const {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), fKey, sizeof fKey,
              reinterpret_cast<const unsigned char*>(authorization.data()), authorization.size(),
              digest, &length))
        return std::string();
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// The caller must hold fMutex. An entry whose end equals now counts as expired, just as in Known.
void TVerifiedCredentials::DropExpired(std::chrono::steady_clock::time_point now) {
    for (auto entry = fEntries.begin(); entry != fEntries.end();)
        entry = entry->second.second <= now ? fEntries.erase(entry) : std::next(entry);
}

bool TVerifiedCredentials::Known(const std::string& authorization, std::string& user) {
    if (fMaxEntries == 0 || authorization.empty()) return false;
    const std::string digest = Digest(authorization);
    if (digest.empty()) return false;
    std::lock_guard<std::mutex> lock(fMutex);
    auto found = fEntries.find(digest);
    if (found == fEntries.end()) return false;
    // A hit does not extend the entry: with a lifetime of 300 seconds, credentials remembered at
    // second 0 are unknown again from second 300, however often they were used.
    if (found->second.second <= fClock()) {
        fEntries.erase(found);
        return false;
    }
    user = found->second.first;
    return true;
}

void TVerifiedCredentials::Remember(const std::string& authorization, const std::string& user) {
    if (fMaxEntries == 0) return;
    const std::string digest = Digest(authorization);
    if (digest.empty()) return;
    std::lock_guard<std::mutex> lock(fMutex);
    const std::chrono::steady_clock::time_point now = fClock();
    // Room is made only for a new digest; a known one is overwritten in place with a new end.
    // Expired entries go first, so a live one is dropped only if the table is still full.
    // fMaxEntries is at least 1 here, so the loop never meets an empty table.
    if (fEntries.size() >= fMaxEntries && !fEntries.count(digest)) {
        DropExpired(now);
        while (fEntries.size() >= fMaxEntries) {
            auto first = fEntries.begin();
            for (auto entry = fEntries.begin(); entry != fEntries.end(); ++entry)
                if (entry->second.second < first->second.second) first = entry;
            fEntries.erase(first);
        }
    }
    fEntries[digest] = {user, now + fLifetime};
}

size_t TVerifiedCredentials::Size() {
    std::lock_guard<std::mutex> lock(fMutex);
    DropExpired(fClock());
    return fEntries.size();
}

TLoginPauses::TLoginPauses(std::chrono::milliseconds base, std::chrono::milliseconds limit,
                           std::chrono::milliseconds decay, TClock clock)
    : fBase(base), fLimit(limit), fDecay(decay), fClock(std::move(clock)) {}

// Takes off one point for each whole decay since the last change and returns what is left. The
// caller must hold fMutex, as the score is changed in place.
unsigned TLoginPauses::Decayed(TScore& score, std::chrono::steady_clock::time_point now) const {
    if (score.points == 0) return 0;
    if (fDecay.count() <= 0) {
        score.points = 0;
        return 0;
    }
    // With a decay of 10 seconds, 3 points and 25 seconds gone, steps is 2: one point stays and
    // since moves on by 20 seconds, so the remaining 5 seconds count towards the next step.
    const long long steps = (now - score.since) / fDecay;
    if (steps <= 0) return score.points;
    if (static_cast<unsigned long long>(steps) >= score.points) {
        score.points = 0;
    } else {
        score.points -= static_cast<unsigned>(steps);
        score.since +=
            steps * std::chrono::duration_cast<std::chrono::steady_clock::duration>(fDecay);
    }
    return score.points;
}

std::chrono::milliseconds TLoginPauses::PauseFor(unsigned points) const {
    if (points == 0) return std::chrono::milliseconds(0);
    std::chrono::milliseconds pause = fBase;
    // With a base of 1 second and a limit of 8, points 1 to 5 give 1, 2, 4, 8 and 8 seconds.
    // Doubling stops once the limit is reached, which keeps a high score from overflowing the
    // value.
    for (unsigned i = 1; i < points && pause < fLimit; ++i) pause *= 2;
    return std::min(pause, fLimit);
}

std::chrono::steady_clock::time_point TLoginPauses::Refused(const TKey& key) {
    std::lock_guard<std::mutex> lock(fMutex);
    const std::chrono::steady_clock::time_point now = fClock();
    // Scores that have decayed to nothing are forgotten, so the table stays small.
    if (fScores.size() >= 1024)
        for (auto entry = fScores.begin(); entry != fScores.end();)
            entry = Decayed(entry->second, now) == 0 && entry->second.pausedUntil <= now
                        ? fScores.erase(entry)
                        : std::next(entry);
    TScore& score = fScores[key];
    // This comes before the score is touched, so parallel attempts during one pause share its end
    // and add no points.
    if (now < score.pausedUntil) return score.pausedUntil;
    Decayed(score, now);
    // The cap bounds how long a score takes to decay: 64 decays at most.
    if (score.points < 64) ++score.points;
    score.since = now;
    score.pausedUntil = now + PauseFor(score.points);
    return score.pausedUntil;
}

void TLoginPauses::Passed(const TKey& key) {
    std::lock_guard<std::mutex> lock(fMutex);
    fScores.erase(key);
}

std::chrono::milliseconds TLoginPauses::Next(const TKey& key) {
    std::lock_guard<std::mutex> lock(fMutex);
    auto found = fScores.find(key);
    // A pair without an entry is answered as if its first refusal came now, and no entry is made
    // for it.
    if (found == fScores.end()) return PauseFor(1);
    const std::chrono::steady_clock::time_point now = fClock();
    if (now < found->second.pausedUntil)
        return std::chrono::duration_cast<std::chrono::milliseconds>(found->second.pausedUntil -
                                                                     now);
    // The score is brought up to date but not raised; the added 1 is the point that a refusal
    // would bring.
    return PauseFor(Decayed(found->second, now) + 1);
}

size_t TLoginPauses::Size() {
    std::lock_guard<std::mutex> lock(fMutex);
    const std::chrono::steady_clock::time_point now = fClock();
    for (auto entry = fScores.begin(); entry != fScores.end();)
        entry = Decayed(entry->second, now) == 0 && entry->second.pausedUntil <= now
                    ? fScores.erase(entry)
                    : std::next(entry);
    return fScores.size();
}
