// A report being read from the front. The scanning operations consume it as they read; the
// cursor makes each consumption O(1). The text only ever shrinks from the front, so the answer
// of a search stays valid for every later position up to the occurrence it found (and for every
// later position at all when it found none): each needle's last answer is kept, and a report
// that asks again and again for a marker it lacks is still read in linear time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TLSIWorkingText {
  public:
    static constexpr size_t npos = std::string::npos;

    TLSIWorkingText() = default;
    explicit TLSIWorkingText(std::string text) : fText(std::move(text)) {}

    // The text not yet consumed.
    std::string_view view() const { return std::string_view(fText).substr(fPos); }
    std::string str() const { return std::string(view()); }
    size_t size() const { return fText.size() - fPos; }
    bool empty() const { return fPos >= fText.size(); }

    // Position of needle in the remaining text, counted from its front; npos when absent.
    size_t find(std::string_view needle, size_t from = 0) const {
        const size_t start = fPos + from;
        if (start > fText.size()) return npos;
        TSearch* last = nullptr;
        for (TSearch& search : fSearches)
            if (search.needle == needle) last = &search;
        if (last != nullptr && last->from <= start && (last->at == npos || start <= last->at))
            return last->at == npos ? npos : last->at - fPos;
        const size_t at = std::string_view(fText).find(needle, start);
        if (last == nullptr) {
            fSearches.push_back(TSearch{std::string(needle), start, at});
        } else {
            last->from = start;
            last->at = at;
        }
        return at == npos ? npos : at - fPos;
    }
    // Drops the first count characters (all of them when count exceeds the size).
    void consume(size_t count) { fPos = count >= size() ? fText.size() : fPos + count; }
    void clear() { fPos = fText.size(); }

  private:
    // needle was searched from absolute position from and found at at (npos: not found).
    struct TSearch {
        std::string needle;
        size_t from;
        size_t at;
    };

    std::string fText;
    size_t fPos = 0;
    // One entry per needle; the readers ask for a few dozen fixed markers.
    mutable std::vector<TSearch> fSearches;
};
