// Holding signals on the calling thread for a scope.
#pragma once

#include <pthread.h>
#include <signal.h>

// Holds the given signals on the calling thread for its lifetime; one that comes meanwhile is
// handled once it ends. Threads started meanwhile inherit the held set for good.
class TSignalsHeld {
  public:
    explicit TSignalsHeld(const sigset_t& signals) {
        pthread_sigmask(SIG_BLOCK, &signals, &fSaved);
    }
    ~TSignalsHeld() { pthread_sigmask(SIG_SETMASK, &fSaved, nullptr); }
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

    // Every signal that can be held.
    static sigset_t All() {
        sigset_t all;
        sigfillset(&all);
        return all;
    }

  private:
    sigset_t fSaved;
};
