// PlainJsonReader: reads JSON text written in its plainest form straight into values, with
// no document and no allocation, for the fast path of the big content files (the animation
// keys are most of what the game reads at start-up).
//
// It reads only what it reads exactly as the full reader does: strings of printable ASCII
// without escapes; true, false and null; numbers, integers of up to 18 digits kept as
// integers (the full reader's unsigned for the positive ones, signed for the negative) and
// decimals as the nearest double (for up to 15 significant digits and a power of ten within
// 10^±22 one exact product or quotient, otherwise strtod on the token, as the full reader
// does). Anything else fails the read, and the caller then reads the text the full way,
// which reports what is wrong with it. So a failed read says nothing about the text: only
// that this reader will not vouch for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace eng {

struct PlainNumber {
    bool integer = false;  // written without a point or an exponent
    bool negative = false;
    uint64_t magnitude = 0;  // an integer's
    double value = 0;
};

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
    // The next character after any whitespace, or 0 at the end.
    char Peek() {
        Space();
        return at_ < t_.size() ? t_[at_] : '\0';
    }
    // A string, as the text between its quotes.
    bool String(std::string_view& out);
    bool Number(PlainNumber& out);
    bool Number(double& out) {
        PlainNumber n;
        if (!Number(n)) return false;
        out = n.value;
        return true;
    }
    bool Bool(bool& out);
    bool Null();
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
