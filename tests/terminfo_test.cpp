/*
 * Builds compiled terminfo entries byte by byte and checks which erase capabilities are read back
 * from them. Entry lays out one binary entry from a few adjustable fields, and ParseTerminfo gets
 * those bytes directly, whole or damaged. The last test writes such entries below a temporary
 * directory and points TERMINFO at it, so that ReadTerminfo has to find them by name. That
 * variable belongs to the whole process and is cleared before the system's own entries are read.
 */
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"

namespace nu {
namespace {

// A compiled entry as tic writes one: header, names, booleans, numbers, string offsets, strings.
struct Entry {
    bool wide = false;  // the 32-bit number format
    // bce is boolean 28, so 30 is enough to hold it, while a count of 28 ends at index 27 and
    // leaves the flag absent rather than false.
    int bools = 30;
    bool bce = true;
    int strings = 40;
    std::string el = "\x1b[K", ech = "\x1b[%p1%dX";
    bool elCancelled = false;

    std::string Bytes() const {
        std::string names = "test|a terminal for the tests";
        names.push_back('\0');
        std::vector<int> offsets(static_cast<size_t>(strings), -1);
        std::string table;
        auto add = [&](int index, const std::string& value) {
            // An index past the string section, or an empty value, keeps offset -1, which marks it
            // absent. With the defaults el gets offset 0 and takes 4 bytes with its NUL, so ech
            // gets offset 4.
            if (index >= strings || value.empty()) return;
            offsets[static_cast<size_t>(index)] = static_cast<int>(table.size());
            table += value;
            table.push_back('\0');
        };
        add(6, el);
        add(37, ech);
        // Must come after add, which would overwrite the mark. -2 means cancelled; the text of el
        // stays in the table with no offset leading to it.
        if (elCancelled && strings > 6) offsets[6] = -2;
        std::string b;
        // Writes 16 bits, low byte first, so -1 becomes FF FF and -2 becomes FE FF.
        auto put = [&](int v) {
            b.push_back(static_cast<char>(v & 0xFF));
            b.push_back(static_cast<char>((v >> 8) & 0xFF));
        };
        put(wide ? 01036 : 0432);
        put(static_cast<int>(names.size()));
        put(bools);
        put(2);  // numbers
        put(strings);
        put(static_cast<int>(table.size()));
        b += names;
        for (int i = 0; i < bools; ++i) b.push_back(i == 28 ? static_cast<char>(bce) : (i == 1 ? 1 : 0));
        // The numbers have to start on an even byte. Header 12, names 30 and booleans 30 make 72,
        // so the default entry needs no padding.
        if (b.size() % 2) b.push_back('\0');
        for (int i = 0; i < 2; ++i) b.append(wide ? 4 : 2, '\x50');
        for (int off : offsets) put(off);
        return b + table;
    }
};

TEST(Terminfo, ReadsBackColourEraseAndTheEraseSequences) {
    struct Case {
        const char* what;
        Entry entry;
        EraseCaps want;
    };
    auto with = [](auto change) {
        Entry e;
        change(e);
        return e;
    };
    const Case cases[] = {
        {"all three", Entry{}, {true, true, true}},
        {"32-bit numbers", with([](Entry& e) { e.wide = true; }), {true, true, true}},
        {"no bce", with([](Entry& e) { e.bce = false; }), {false, true, true}},
        {"booleans end before bce", with([](Entry& e) { e.bools = 28; }), {false, true, true}},
        {"strings end before ech", with([](Entry& e) { e.strings = 20; }), {true, true, false}},
        {"el cancelled", with([](Entry& e) { e.elCancelled = true; }), {true, false, true}},
        {"no ech", with([](Entry& e) { e.ech.clear(); }), {true, true, false}},
        {"ech of another form", with([](Entry& e) { e.ech = "\x1b[%p1%dY"; }), {true, true, false}},
        {"el of another form", with([](Entry& e) { e.el = "\x1bK"; }), {true, false, true}},
    };
    for (const Case& c : cases) {
        EraseCaps got = ParseTerminfo(c.entry.Bytes());
        EXPECT_EQ(got.bce, c.want.bce) << c.what;
        EXPECT_EQ(got.el, c.want.el) << c.what;
        EXPECT_EQ(got.ech, c.want.ech) << c.what;
    }
}

TEST(Terminfo, DamagedEntriesGiveNoEraseAtAll) {
    std::string good = Entry{}.Bytes();
    // In order: an empty entry, the magic number alone, a header one byte short of its 12, a
    // string table 3 bytes shorter than the header says, and a wrong magic number.
    std::vector<std::string> damaged = {"", "\x1a\x01", good.substr(0, 11), good.substr(0, good.size() - 3),
                                        "\x1b\x01" + good.substr(2)};
    std::string negative = good;
    negative[4] = '\xff';
    negative[5] = '\xff';  // a negative count of booleans
    damaged.push_back(negative);
    for (const std::string& d : damaged) {
        EraseCaps got = ParseTerminfo(d);
        EXPECT_FALSE(got.bce || got.el || got.ech) << d.size();
    }
}

TEST(Terminfo, FindsTheEntryWhereNcursesLooksAndRefusesPathsAsNames) {
    test::TempDir dir;
    auto write = [&](const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before ReadTerminfo opens it.
        std::ofstream(p, std::ios::binary) << bytes;
    };
    write(dir.path() / "t" / "tterm", Entry{}.Bytes());
    write(dir.path() / "75" / "uterm", Entry{}.Bytes());  // 'u' is 0x75
    Entry noBce;
    noBce.bce = false;
    write(dir.path() / "n" / "noerase", noBce.Bytes());
    ::setenv("TERMINFO", dir.path().c_str(), 1);
    EXPECT_TRUE(ReadTerminfo("tterm").bce);
    EXPECT_TRUE(ReadTerminfo("uterm").ech);
    EXPECT_FALSE(ReadTerminfo("noerase").bce);
    EXPECT_FALSE(ReadTerminfo("not-there-at-all").el);
    EXPECT_FALSE(ReadTerminfo("../t/tterm").bce);
    EXPECT_FALSE(ReadTerminfo("").bce);
    ::unsetenv("TERMINFO");
    // Where the system has them, the entries of the common terminals say what their makers wrote.
    if (std::filesystem::exists("/lib/terminfo/x/xterm-256color") ||
        std::filesystem::exists("/usr/share/terminfo/x/xterm-256color")) {
        EraseCaps xterm = ReadTerminfo("xterm-256color");
        EXPECT_TRUE(xterm.bce && xterm.el && xterm.ech);
        EraseCaps screen = ReadTerminfo("screen");
        EXPECT_FALSE(screen.bce);
        EraseCaps console = ReadTerminfo("linux");
        EXPECT_TRUE(console.bce && console.el && console.ech);
    }
}

}  // namespace
}  // namespace nu
