#include "enumeration_contexts.h"

#include <random>

TEnumerationContexts::TEnumerationContexts(TClock clock, size_t maxOpen)
    : fClock(std::move(clock)), fMaxOpen(maxOpen) {}

void TEnumerationContexts::DropExpired() {
    const std::chrono::steady_clock::time_point now = fClock();
    for (std::map<std::string, TEntry>::iterator entry = fOpen.begin(); entry != fOpen.end();)
        entry = entry->second.expires <= now ? fOpen.erase(entry) : std::next(entry);
}

std::string TEnumerationContexts::Open(TEnumeration enumeration) {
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
    if (fOpen.size() >= fMaxOpen) return std::string();
    const std::chrono::steady_clock::time_point expires = fClock() + enumeration.timeout;
    fOpen[name] = TEntry{std::move(enumeration), expires};
    return name;
}

bool TEnumerationContexts::Take(const std::string& name, TEnumeration& enumeration) {
    std::lock_guard<std::mutex> lock(fMutex);
    DropExpired();
    std::map<std::string, TEntry>::iterator found = fOpen.find(name);
    if (found == fOpen.end()) return false;
    enumeration = std::move(found->second.enumeration);
    fOpen.erase(found);
    return true;
}

void TEnumerationContexts::Return(const std::string& name, TEnumeration enumeration) {
    std::lock_guard<std::mutex> lock(fMutex);
    const std::chrono::steady_clock::time_point expires = fClock() + enumeration.timeout;
    fOpen[name] = TEntry{std::move(enumeration), expires};
}

size_t TEnumerationContexts::OpenCount() {
    std::lock_guard<std::mutex> lock(fMutex);
    DropExpired();
    return fOpen.size();
}
