/*
 * Copies text while replacing what a terminal could act on with \xHH: printable ASCII and valid
 * UTF-8 pass through, and every other byte is written out in hex.
 */
#include "platform/plain_text.h"

namespace nu {

namespace {

void Hex(std::string& out, unsigned char b) {
    const char* digits = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 15];
}

// Length of the valid UTF-8 sequence at text[i] that is not a control; 0 when there is none.
size_t PrintableSequence(std::string_view text, size_t i) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = at(i);
    size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
    // From 0xF5 up the choice above gives three, so those bytes need their own test.
    if (b >= 0xF5 || len == 0 || i + len > text.size()) return 0;
    unsigned cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, below the 0x800 a three-byte
    // form must reach.
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (cp >= 0x80 && cp <= 0x9F) return 0;  // C1 controls, UTF-8 encoded
    return len;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            out += text[i++];
        } else if (size_t len = b >= 0x80 ? PrintableSequence(text, i) : 0; len > 0) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            Hex(out, b);
            // Only one byte is passed over, so what follows a broken sequence is judged afresh: E2
            // 41 becomes \xe2A.
            ++i;
        }
    }
    return out;
}

}  // namespace nu
