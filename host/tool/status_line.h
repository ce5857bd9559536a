// The one-line status that inventory-host keeps on a terminal while it works: which request is
// running, of how many, its classes and the seconds it has taken so far.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TStatusLine {
  public:
    typedef std::chrono::steady_clock TClock;
    // write puts text on the terminal; now tells the time; width is the terminal's (0: unknown),
    // and the line is cut to fit, since a wrapped line could not be redrawn in place.
    TStatusLine(std::function<void(const std::string&)> write,
                std::function<TClock::time_point()> now, size_t width);
    // Erases the line, when it is shown.
    ~TStatusLine();

    // Shows request number (from 1) of total, with its classes, at 0 s.
    void Begin(size_t number, size_t total, const std::vector<std::string>& classes);
    // Redraws the line when the seconds shown have changed.
    void Tick();
    // Erases the line, then writes text and draws the line again below it.
    void Print(const std::string& text);
    // The same for other output to the terminal: erases the line, runs write, and draws the line
    // again when what write wrote ended at the start of a line (else at the next such end).
    void WriteAround(const std::function<void()>& write, bool endsAtLineStart);
    // Erases the line for good.
    void Clear();

  private:
    void Draw();

    std::mutex fMutex;
    std::function<void(const std::string&)> fWrite;
    std::function<TClock::time_point()> fNow;
    size_t fWidth;
    bool fShown = false;
    bool fAtLineStart = true;  // the terminal's cursor stands at the start of a line
    std::string fLabel;
    TClock::time_point fStart;
    long fSecondsShown = -1;
};

// Calls Tick of a status line every quarter of a second on a thread of its own, until destroyed.
class TStatusTicker {
  public:
    explicit TStatusTicker(TStatusLine& line);
    ~TStatusTicker();

  private:
    TStatusLine& fLine;
    std::mutex fMutex;
    std::condition_variable fStop;
    bool fStopping = false;
    std::thread fThread;
};
