// A report being read from the front, its line ends all read as LF. The scanning operations consume
// it as they read; the cursor makes each consumption O(1). The text only ever shrinks from the
// front, so the answer of a search stays valid for every later position up to the occurrence it
// found (and for every later position at all when it found none): each needle's last answer is
// kept, and a report that asks again and again for a marker it lacks is still read in linear time.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// The text with its line ends as the readers take them: a CR, an LF and a CR LF pair each end
// one line, and each becomes one LF. A text without a CR comes back as it is.
inline std::string withLineFeeds(std::string text) {
    size_t out = text.find('\r');
    if (out == std::string::npos) return text;
    for (size_t in = out; in < text.size(); ++in) {
        char c = text[in];
        if (c == '\r') {
            c = '\n';
            if (in + 1 < text.size() && text[in + 1] == '\n') ++in;
        }
        text[out++] = c;
    }
    text.resize(out);
    return text;
}

class TLSIWorkingText {
  public:
    static constexpr size_t npos = std::string::npos;

    TLSIWorkingText() = default;
    // Every line end of text reads as an LF (withLineFeeds).
    explicit TLSIWorkingText(std::string text) : fText(withLineFeeds(std::move(text))) {}

    // The text not yet consumed.
    std::string_view view() const { return std::string_view(fText).substr(fPos); }
    std::string str() const { return std::string(view()); }
    size_t size() const { return fText.size() - fPos; }
    bool empty() const { return fPos >= fText.size(); }

    // Position of needle in the remaining text, counted from its front; npos when absent.
    size_t find(std::string_view needle, size_t from = 0) const {
        const size_t start = fPos + from;
        if (start > fText.size()) return npos;
        TSearch& search = searchOf(needle);
        if (search.valid && search.from <= start && (search.at == npos || start <= search.at))
            return search.at == npos ? npos : search.at - fPos;
        const size_t at = needle.size() == 1 ? findChar(needle[0], start)
                                             : std::string_view(fText).find(needle, start);
        search.valid = true;
        search.from = start;
        search.at = at;
        return at == npos ? npos : at - fPos;
    }
    // Holds text in place of the one held, as if made from it, keeping the memory and the
    // search entries made so far: a reader that reads many small texts in turn through one
    // working text allocates nothing for each of them.
    void assign(std::string_view text) {
        fText.assign(text.data(), text.size());
        fText = withLineFeeds(std::move(fText));
        fPos = 0;
        for (TSearch& search : fSearches) search.valid = false;
        for (TSearch& search : fCharSearches) search.valid = false;
        fColon.valid = false;
        fLineEnd.valid = false;
        fNext = 0;
    }
    // Drops the first count characters (all of them when count exceeds the size).
    void consume(size_t count) { fPos = count >= size() ? fText.size() : fPos + count; }
    void clear() { fPos = fText.size(); }

  private:
    // needle was searched from absolute position from and found at at (npos: not found).
    struct TSearch {
        std::string needle;
        bool valid;
        size_t from;
        size_t at;
    };

    // The entry of needle, made on its first search. The readers ask for their markers in the
    // same order for every item of a report, which is the order the entries were made in, so
    // the entry after the last marker asked for is tried first. The colon and the line end,
    // which nearly every read asks for, have entries of their own.
    TSearch& searchOf(std::string_view needle) const {
        if (needle.size() == 1) {
            if (needle[0] == ':') return fColon;
            if (needle[0] == '\n') return fLineEnd;
            for (TSearch& search : fCharSearches)
                if (search.needle[0] == needle[0]) return search;
            fCharSearches.push_back(TSearch{std::string(needle), false, 0, 0});
            return fCharSearches.back();
        }
        if (fNext < fSearches.size() && fSearches[fNext].needle == needle)
            return fSearches[fNext++];
        // A reader that tests for a marker and then reads it asks for the same one twice.
        if (fNext > 0 && fSearches[fNext - 1].needle == needle) return fSearches[fNext - 1];
        for (size_t i = 0; i < fSearches.size(); ++i) {
            if (fSearches[i].needle == needle) {
                fNext = i + 1;
                return fSearches[i];
            }
        }
        fSearches.push_back(TSearch{std::string(needle), false, 0, 0});
        fNext = fSearches.size();
        return fSearches.back();
    }

    size_t findChar(char c, size_t start) const {
        const void* at = std::memchr(fText.data() + start, c, fText.size() - start);
        return at == nullptr ? npos : static_cast<const char*>(at) - fText.data();
    }

    std::string fText;
    size_t fPos = 0;
    // One entry per needle; the readers ask for a few dozen fixed markers.
    mutable std::vector<TSearch> fSearches;
    mutable std::vector<TSearch> fCharSearches;
    mutable TSearch fColon{":", false, 0, 0};
    mutable TSearch fLineEnd{"\n", false, 0, 0};
    mutable size_t fNext = 0;  // the entry tried first for the next marker
};
