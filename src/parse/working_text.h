// A report being read from the front. The scanning operations consume it as they read; the
// cursor makes each consumption O(1), so reading a whole report stays linear in its length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
        size_t at = view().find(needle, from);
        return at;
    }
    // Drops the first count characters (all of them when count exceeds the size).
    void consume(size_t count) { fPos = count >= size() ? fText.size() : fPos + count; }
    void clear() { fPos = fText.size(); }

  private:
    std::string fText;
    size_t fPos = 0;
};
