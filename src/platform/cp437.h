#pragma once
// The glyphs of the PC's character set, for drawing screen cells on a UTF-8 terminal and for
// turning typed non-ASCII letters back into the bytes the data files hold.
#include <cstdint>
#include <string>

namespace nu {

// The Unicode character shown for a CP437 byte. Every byte has a glyph, control bytes included,
// so nothing from a data file can reach the terminal as a control code; 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t byte);
// The same glyph as UTF-8.
const std::string& Cp437Glyph(uint8_t byte);
// The CP437 byte (128-255) showing a character, or -1 when the character set has none.
int UnicodeToCp437(char32_t ch);

std::string Utf8Encode(char32_t ch);

// The upper case of a CP437 byte where the character set holds both cases: a to z, and the pairs
// it has beyond ASCII (é É, ü Ü, ñ Ñ, ç Ç, ä Ä, å Å, æ Æ, ö Ö, σ Σ, φ Φ). A letter whose upper case
// the set lacks (á, è, ô, ß, ...) stays as it is rather than lose its accent.
uint8_t Cp437Upper(uint8_t byte);

}  // namespace nu
