// The terminal status line and its ticker.
#include "status_line.h"

#include <utility>

namespace {

// Carriage return, then erase to the end of the line.
const char kEraseLine[] = "\r\033[K";

}  // namespace

TStatusLine::TStatusLine(std::function<void(const std::string&)> write,
                         std::function<TClock::time_point()> now, size_t width)
    : fWrite(std::move(write)), fNow(std::move(now)), fWidth(width) {}

TStatusLine::~TStatusLine() { Clear(); }

void TStatusLine::Begin(size_t number, size_t total, const std::vector<std::string>& classes) {
    std::lock_guard<std::mutex> lock(fMutex);
    fLabel =
        "inventory-host: request " + std::to_string(number) + "/" + std::to_string(total) + " ";
    for (size_t i = 0; i < classes.size(); ++i) fLabel += (i ? "," : "") + classes[i];
    fStart = fNow();
    Draw();
}

void TStatusLine::Tick() {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fLabel.empty()) return;
    const long seconds = std::chrono::duration_cast<std::chrono::seconds>(fNow() - fStart).count();
    if (!fShown || seconds != fSecondsShown) Draw();
}

void TStatusLine::Print(const std::string& text) {
    WriteAround([&] { fWrite(text); }, !text.empty() && text.back() == '\n');
}

void TStatusLine::WriteAround(const std::function<void()>& write, bool endsAtLineStart) {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fShown) fWrite(kEraseLine);
    fShown = false;
    write();
    fAtLineStart = endsAtLineStart;
    if (!fLabel.empty()) Draw();
}

void TStatusLine::Clear() {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fShown) fWrite(kEraseLine);
    fShown = false;
    fLabel.clear();
    fSecondsShown = -1;
}

void TStatusLine::Draw() {
    // Drawn at the start of a line only: after a partial line the line waits for its end.
    if (!fAtLineStart) return;
    fSecondsShown = std::chrono::duration_cast<std::chrono::seconds>(fNow() - fStart).count();
    std::string line = fLabel + " " + std::to_string(fSecondsShown) + " s";
    const size_t width = fWidth ? fWidth : 80;
    // The last column stays free: writing it makes some terminals wrap at once.
    if (line.size() > width - 1) line = line.substr(0, width > 4 ? width - 4 : 0) + "...";
    fWrite(kEraseLine + line);
    fShown = true;
}

TStatusTicker::TStatusTicker(TStatusLine& line) : fLine(line) {
    fThread = std::thread([this] {
        std::unique_lock<std::mutex> lock(fMutex);
        while (!fStop.wait_for(lock, std::chrono::milliseconds(250), [this] { return fStopping; }))
            fLine.Tick();
    });
}

TStatusTicker::~TStatusTicker() {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fStopping = true;
    }
    fStop.notify_one();
    fThread.join();
}
