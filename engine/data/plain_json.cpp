#include "engine/data/plain_json.hpp"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace eng {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Every power of ten up to 10^22 is a double exactly.
constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int MAX_POW10 = 22;
constexpr int MAX_INTEGER_DIGITS = 18;  // below 2^63 and 2^64: the full reader keeps them
constexpr int MAX_DECIMAL_DIGITS = 15;  // below 2^53: a double holds them exactly

// The full reader's way with a decimal beyond the exact products: strtod on the token,
// its point made the C library's; a value out of range is its error.
bool Strtod(std::string_view token, double& out) {
    char buf[64];
    if (token.size() >= sizeof buf) return false;
    const char point = *std::localeconv()->decimal_point;
    for (size_t i = 0; i < token.size(); ++i) buf[i] = token[i] == '.' ? point : token[i];
    buf[token.size()] = '\0';
    char* end = nullptr;
    out = std::strtod(buf, &end);
    return end == buf + token.size() && std::isfinite(out);
}

}  // namespace

bool PlainJsonReader::String(std::string_view& out) {
    if (!Take('"')) return false;
    const size_t begin = at_;
    for (; at_ < t_.size(); ++at_) {
        const char c = t_[at_];
        if (c == '"') {
            out = t_.substr(begin, at_ - begin);
            ++at_;
            return true;
        }
        if (c < 0x20 || c > 0x7e || c == '\\') return false;
    }
    return false;
}

bool PlainJsonReader::Number(PlainNumber& out) {
    Space();
    const size_t n = t_.size();
    size_t i = at_;
    const bool negative = i < n && t_[i] == '-';
    if (negative) ++i;
    if (i >= n || !Digit(t_[i])) return false;
    uint64_t digits = 0;
    int significant = 0, exponent = 0;
    auto add = [&](char c) {
        if (significant == 0 && c == '0') return;  // a leading zero
        if (++significant <= MAX_INTEGER_DIGITS)
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
    };
    if (t_[i] == '0') {
        ++i;
        if (i < n && Digit(t_[i])) return false;  // not JSON
    } else {
        for (; i < n && Digit(t_[i]); ++i) add(t_[i]);
    }
    bool decimal = false;
    if (i < n && t_[i] == '.') {
        decimal = true;
        ++i;
        if (i >= n || !Digit(t_[i])) return false;
        for (; i < n && Digit(t_[i]); ++i) {
            add(t_[i]);
            --exponent;
        }
    }
    if (i < n && (t_[i] == 'e' || t_[i] == 'E')) {
        decimal = true;
        ++i;
        const bool down = i < n && t_[i] == '-';
        if (i < n && (t_[i] == '-' || t_[i] == '+')) ++i;
        if (i >= n || !Digit(t_[i])) return false;
        int e = 0;
        for (int count = 0; i < n && Digit(t_[i]); ++i) {
            if (++count > 4) return false;
            e = e * 10 + (t_[i] - '0');
        }
        exponent += down ? -e : e;
    }
    if (!decimal && significant > MAX_INTEGER_DIGITS) return false;  // a double, or an error
    out.integer = !decimal;
    out.negative = negative;
    out.magnitude = digits;
    if (!decimal) {
        // The full reader keeps an integer as one and widens it when asked for a double.
        out.value = negative ? static_cast<double>(-static_cast<int64_t>(digits))
                             : static_cast<double>(digits);
    } else if (significant <= MAX_DECIMAL_DIGITS && exponent >= -MAX_POW10 &&
               exponent <= MAX_POW10) {
        // Both factors exact, so the one rounding gives the nearest double, as strtod does.
        double v = static_cast<double>(digits);
        if (digits != 0) v = exponent >= 0 ? v * POW10[exponent] : v / POW10[-exponent];
        out.value = negative ? -v : v;
    } else if (digits == 0) {
        out.value = negative ? -0.0 : 0.0;
    } else if (!Strtod(t_.substr(at_, i - at_), out.value)) {
        return false;
    }
    at_ = i;
    return true;
}

bool PlainJsonReader::Bool(bool& out) {
    Space();
    const std::string_view rest = t_.substr(at_);
    for (bool value : {true, false}) {
        const std::string_view word = value ? "true" : "false";
        if (rest.substr(0, word.size()) == word) {
            at_ += word.size();
            out = value;
            return true;
        }
    }
    return false;
}

bool PlainJsonReader::Null() {
    Space();
    if (t_.substr(at_, 4) != "null") return false;
    at_ += 4;
    return true;
}

bool PlainJsonReader::SkipList() {
    if (!Take('[')) return false;
    for (int depth = 1; depth > 0;) {
        if (at_ >= t_.size()) return false;
        const char c = t_[at_];
        if (c == '"') {
            std::string_view s;
            if (!String(s)) return false;
            continue;
        }
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') --depth;
        ++at_;
    }
    return true;
}

}  // namespace eng
