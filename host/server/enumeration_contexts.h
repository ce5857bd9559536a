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

class TEnumerationContexts {
  public:
    typedef std::function<std::chrono::steady_clock::time_point()> TClock;

    static const size_t kDefaultMaxOpen = 64;

    // clock: the time that expiry is measured against (tests turn it by hand).
    explicit TEnumerationContexts(TClock clock = &std::chrono::steady_clock::now,
                                  size_t maxOpen = kDefaultMaxOpen);

    // Keeps the enumeration under a new unguessable name; an empty name when maxOpen are open.
    std::string Open(TEnumeration enumeration);
    // Takes the enumeration out to work on it; false when the name is unknown or has expired.
    bool Take(const std::string& name, TEnumeration& enumeration);
    // Puts an enumeration taken out back, its time-out starting anew.
    void Return(const std::string& name, TEnumeration enumeration);
    size_t OpenCount();

  private:
    struct TEntry {
        TEnumeration enumeration;
        std::chrono::steady_clock::time_point expires;
    };
    void DropExpired();

    TClock fClock;
    size_t fMaxOpen;
    std::mutex fMutex;
    std::map<std::string, TEntry> fOpen;
};
