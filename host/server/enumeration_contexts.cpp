/*
 * Keeps open enumerations in one map under random names. Open adds an entry; Take removes it while
 * a request works on it, and Return puts it back under the same name, so two requests cannot work
 * on one enumeration at once. These operations lock the mutex themselves, while the private
 * helpers expect it held. No timer runs: expired entries go when Open, Take or OpenCount is next
 * called.
 */
#include "enumeration_contexts.h"

#include <random>

TEnumerationContexts::TEnumerationContexts(TClock clock, size_t maxOpen, size_t maxPerClient)
    : fClock(std::move(clock)), fMaxOpen(maxOpen), fMaxPerClient(maxPerClient) {}

void TEnumerationContexts::DropExpired() {
    const std::chrono::steady_clock::time_point now = fClock();
    // An entry whose expiry equals now is already dropped; erase returns the next iterator, which
    // keeps the loop valid.
    for (std::map<std::string, TEntry>::iterator entry = fOpen.begin(); entry != fOpen.end();)
        entry = entry->second.expires <= now ? fOpen.erase(entry) : std::next(entry);
}

size_t TEnumerationContexts::CountOf(const std::string& client) const {
    size_t count = 0;
    for (const std::pair<const std::string, TEntry>& entry : fOpen)
        if (entry.second.client == client) ++count;
    return count;
}

bool TEnumerationContexts::MakeRoom(const std::string& client) {
    std::map<std::string, size_t> counts;
    for (const std::pair<const std::string, TEntry>& entry : fOpen) ++counts[entry.second.client];
    // Indexing adds a zero count for a client that has nothing open.
    const size_t own = counts[client];
    std::string richest;
    size_t most = 0;
    for (const std::pair<const std::string, size_t>& count : counts)
        if (count.second > most) {
            most = count.second;
            richest = count.first;
        }
    // With own at 3, a holder of 4 keeps its entries, while one of 5 loses one, leaving both at 4.
    // Passing this test also means richest is another client with at least two entries, so oldest
    // is found below.
    if (most <= own + 1) return false;
    std::map<std::string, TEntry>::iterator oldest = fOpen.end();
    for (std::map<std::string, TEntry>::iterator entry = fOpen.begin(); entry != fOpen.end();
         ++entry)
        if (entry->second.client == richest &&
            (oldest == fOpen.end() || entry->second.used < oldest->second.used))
            oldest = entry;
    fOpen.erase(oldest);
    return true;
}

std::string TEnumerationContexts::Open(const std::string& client, TEnumeration enumeration) {
    // A name another client cannot guess: 128 random bits.
    static thread_local std::random_device device;
    static const char kHex[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const unsigned bits = device();
        for (int nibble = 0; nibble < 8; ++nibble) name += kHex[(bits >> (4 * nibble)) & 15];
    }
    std::lock_guard<std::mutex> lock(fMutex);
    DropExpired();
    // Checked before MakeRoom, so a client at its share displaces nobody.
    if (CountOf(client) >= fMaxPerClient) return std::string();
    if (fOpen.size() >= fMaxOpen && !MakeRoom(client)) return std::string();
    const std::chrono::steady_clock::time_point now = fClock();
    const std::chrono::steady_clock::time_point expires = now + enumeration.timeout;
    fOpen[name] = TEntry{client, std::move(enumeration), expires, now};
    return name;
}

bool TEnumerationContexts::Take(const std::string& client, const std::string& name,
                                TEnumeration& enumeration) {
    std::lock_guard<std::mutex> lock(fMutex);
    DropExpired();
    std::map<std::string, TEntry>::iterator found = fOpen.find(name);
    // Another client's name fails just like an unknown one, and its entry stays.
    if (found == fOpen.end() || found->second.client != client) return false;
    enumeration = std::move(found->second.enumeration);
    fOpen.erase(found);
    return true;
}

void TEnumerationContexts::Return(const std::string& client, const std::string& name,
                                  TEnumeration enumeration) {
    std::lock_guard<std::mutex> lock(fMutex);
    const std::chrono::steady_clock::time_point now = fClock();
    const std::chrono::steady_clock::time_point expires = now + enumeration.timeout;
    // Renewing the last use too makes this entry the last of its client's that MakeRoom would
    // pick.
    fOpen[name] = TEntry{client, std::move(enumeration), expires, now};
}

size_t TEnumerationContexts::OpenCount() {
    std::lock_guard<std::mutex> lock(fMutex);
    DropExpired();
    return fOpen.size();
}

size_t TEnumerationContexts::OpenCount(const std::string& client) {
    std::lock_guard<std::mutex> lock(fMutex);
    DropExpired();
    return CountOf(client);
}
