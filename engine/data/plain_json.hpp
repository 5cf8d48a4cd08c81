// PlainJsonReader: reads JSON text written in its plainest form straight into values, with
// no document and no allocation, for the fast path of the big content files (the animation
// keys are most of what the game reads at start-up).
//
// It reads only what it can read exactly as the full reader does: strings of printable
// ASCII without escapes; numbers whose value as a double it knows to the bit (integers of up
// to 18 digits, which the full reader keeps as integers and widens; decimals of up to 15
// significant digits times a power of ten within 10^±22, one exact product or quotient,
// hence the correctly rounded value strtod gives); true and false. Anything else fails the
// read, and the caller then reads the text the full way, which reports what is wrong with
// it. So a failed read says nothing about the text: only that this reader will not vouch
// for it.
#pragma once
#include <cstddef>
#include <string_view>

namespace eng {

class PlainJsonReader {
public:
    explicit PlainJsonReader(std::string_view text) : t_(text) {}

    size_t At() const { return at_; }
    void Seek(size_t at) { at_ = at; }
    // Only whitespace is left.
    bool AtEnd() {
        Space();
        return at_ == t_.size();
    }
    // Steps over `c` (after any whitespace) when it comes next.
    bool Take(char c) {
        Space();
        if (at_ >= t_.size() || t_[at_] != c) return false;
        ++at_;
        return true;
    }
    // A string, as the text between its quotes.
    bool String(std::string_view& out);
    bool Number(double& out);
    bool Bool(bool& out);
    // Steps over a list from its opening bracket to the one that closes it, its items
    // unread: a later read from where it began tells whether they are plain.
    bool SkipList();

private:
    void Space() {
        while (at_ < t_.size() &&
               (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t'))
            ++at_;
    }
    std::string_view t_;
    size_t at_ = 0;
};

}  // namespace eng
