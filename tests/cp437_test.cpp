// Every byte of the character set against a table made apart from the program's own
// (tools/cp437-fixture: Python's cp437 codec and the glyphs' Unicode names).
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace nu {
namespace {

struct Expected {
    char32_t codePoint = 0;
    std::string name;
};

std::vector<Expected> ReadTable() {
    std::ifstream in(std::string(NU_SOURCE_DIR) + "/tests/data/cp437.txt");
    std::vector<Expected> table(256);
    std::vector<bool> seen(256);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        unsigned byte = 0, cp = 0;
        fields >> std::hex >> byte >> cp;
        std::string name;
        std::getline(fields >> std::ws, name);
        if (byte < 256 && !seen[byte]) {
            seen[byte] = true;
            table[byte] = {static_cast<char32_t>(cp), name};
        }
    }
    for (unsigned b = 0; b < 256; ++b) EXPECT_TRUE(seen[b]) << "the table lacks byte " << b;
    return table;
}

TEST(Cp437, EveryByteIsTheCharacterAnIndependentTableGives) {
    const std::vector<Expected> table = ReadTable();
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << b << ", " << table[b].name);
        EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(byte)), static_cast<uint32_t>(table[b].codePoint));
        EXPECT_EQ(Cp437Glyph(byte), Utf8Encode(table[b].codePoint));
        // Back from the character only for the upper half: below it the byte is the character.
        if (b >= 128) {
            EXPECT_EQ(UnicodeToCp437(table[b].codePoint), b);
        }
    }
}

}  // namespace
}  // namespace nu
