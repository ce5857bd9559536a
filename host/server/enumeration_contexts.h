// The open enumeration contexts of the pull operations: what an open enumeration has still to
// hand out, until it is pulled to its end, closed, or left unpulled past its time-out.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

struct TEnumeration {
    std::string nameSpace;
    bool paths = false;               // INSTANCEPATH items (else VALUE.INSTANCEWITHPATH)
    std::deque<std::string> items;    // CIM-XML elements, written when the enumeration opened
    std::chrono::seconds timeout{0};  // the OperationTimeout between two operations
};

// Each client (its user where it logged in, else its address) has a share of the store: at most
// maxPerClient open at once, and when the store is full, a client with fewer open than the
// client holding the most takes the place of that one's enumeration used the longest ago. So
// one client can neither keep the others from opening nor hold more than its share.
class TEnumerationContexts {
  public:
    typedef std::function<std::chrono::steady_clock::time_point()> TClock;

    static const size_t kDefaultMaxOpen = 64;
    static const size_t kDefaultMaxPerClient = 16;

    // clock: the time that expiry is measured against (tests turn it by hand).
    explicit TEnumerationContexts(TClock clock = &std::chrono::steady_clock::now,
                                  size_t maxOpen = kDefaultMaxOpen,
                                  size_t maxPerClient = kDefaultMaxPerClient);

    // Keeps the client's enumeration under a new unguessable name; an empty name when the client
    // has its share open.
    std::string Open(const std::string& client, TEnumeration enumeration);
    // Takes the client's enumeration out to work on it; false when the name is unknown, has
    // expired or belongs to another client.
    bool Take(const std::string& client, const std::string& name, TEnumeration& enumeration);
    // Puts an enumeration taken out back, its time-out starting anew.
    void Return(const std::string& client, const std::string& name, TEnumeration enumeration);
    size_t OpenCount();
    size_t OpenCount(const std::string& client);

  private:
    struct TEntry {
        std::string client;
        TEnumeration enumeration;
        std::chrono::steady_clock::time_point expires, used;
    };
    void DropExpired();
    size_t CountOf(const std::string& client) const;
    // With the store full: frees a place for client at the cost of the client holding the most;
    // false when no client holds more than client would after the open.
    bool MakeRoom(const std::string& client);

    TClock fClock;
    size_t fMaxOpen, fMaxPerClient;
    std::mutex fMutex;
    std::map<std::string, TEntry> fOpen;
};
