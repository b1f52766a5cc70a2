#pragma once
// Leaf header: the text and number forms every layer shares, from the screen to the record files.
#include <cfloat>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rounding.h"

namespace nu {

// Upper-cased as DOS names are: a to z only, whatever the locale; other bytes stay as they are.
constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiUpper(c);
    return out;
}

// A number's text without the trailing blank (the sign blank kept), as written into files.
inline std::string NumStr(long n) {
    return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n);
}

// A number as the screen shows it: a blank or a minus sign, the digits, a blank.
inline std::string NumText(long n) {
    return NumStr(n) + " ";
}

// The one reading of a number from a text, for counts in directory headers, typed pick-list
// answers, day values and menu keys alike: the decimal number the text begins with, blanks
// anywhere in it skipped: an optional sign, digits, and a point with more digits. A text that
// does not begin so reads as 0. No exponent: none of the suite's files or answers carries one.
inline double NumberValue(const std::string& text) {
    size_t i = 0;
    auto at = [&]() -> char {
        while (i < text.size() && text[i] == ' ') ++i;
        return i < text.size() ? text[i] : '\0';
    };
    std::string number;
    number.reserve(text.size());  // once: an imported cell may be megabytes of digits
    if (at() == '-' || at() == '+') number += text[i++];
    bool digits = false;
    for (; at() >= '0' && at() <= '9'; ++i, digits = true) number += text[i];
    if (at() == '.')
        for (number += text[i++]; at() >= '0' && at() <= '9'; ++i, digits = true) number += text[i];
    if (!digits) return 0;
    const bool negative = number[0] == '-';
    const size_t start = (number[0] == '-' || number[0] == '+') ? 1 : 0;
    // strtod in the C locale, which the program never leaves, so the point is always "." (the
    // library's from_chars for double would bring in libm for its rounding mode).
    double value = std::strtod(number.c_str() + start, nullptr);
    // Hundreds of digits: still larger than any count or value the program can hold.
    if (!(value <= DBL_MAX)) value = DBL_MAX;
    return negative ? -value : value;
}

// The same reading cut to its whole part, for counts and menu choices.
inline long LeadingNumber(const std::string& text) {
    const double value = NumberValue(text);  // the cast below drops the fraction
    if (value >= 9e18) return 9000000000000000000L;
    if (value <= -9e18) return -9000000000000000000L;
    return static_cast<long>(value);
}

// Round half to even, as the program's arithmetic does.
inline long RoundHalfEven(double x) {
    return static_cast<long>(NearestEven(x));
}

inline std::string TrimRight(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

inline std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

inline std::string PadTo(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

}  // namespace nu
