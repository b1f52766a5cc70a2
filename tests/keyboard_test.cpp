/*
 * Feeds the decoder raw bytes as terminals send them and compares the keys that come out with what
 * a PC keyboard would give: character, scan code, modifiers and lock state. Bytes go in through
 * Feed, and Next hands out one item at a time, None meaning that nothing is complete yet. Pending
 * then tells whether an unfinished start is held, and Expire settles it as the timeout would. Most
 * tests are tables run through ExpectCases, with expected and actual keys turned into text by the
 * same function. The source given to the decoder matters, since the same bytes can mean different
 * keys on the console, under the kitty protocol and elsewhere.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace nu {
namespace {

// A key event in words, so a failed comparison says which part differs.
std::string Describe(const KeyEvent& k) {
    // The longest text, with every flag set and three-digit characters, is 56 characters, so it
    // fits the buffer. A field added to the event must be added here too, or the tests will not
    // notice when it differs.
    char buf[96];
    std::snprintf(buf, sizeof buf, "ascii=%d scan=0x%02X%s%s%s%s num=%d caps=%d", k.ascii, k.scan,
                  k.extended ? " extended" : "", k.shift ? " shift" : "", k.ctrl ? " ctrl" : "",
                  k.alt ? " alt" : "", k.numLock, k.capsLock);
    return buf;
}

// The tables fill this by position, so the order of the fields must not change: character, scan
// code, extended, Shift, Ctrl, Alt, Num Lock, Caps Lock. {0, Up, true, true} is Shift with the
// dedicated Up key. Num Lock is on unless a row says otherwise.
struct Want {
    int ascii;
    int scan;
    bool extended = false;
    bool shift = false, ctrl = false, alt = false;
    bool numLock = true, capsLock = false;
};

// Goes through a real KeyEvent, so expected and decoded keys get the same wording and can be
// compared as strings.
std::string Describe(const Want& w) {
    KeyEvent k;
    k.ascii = static_cast<uint8_t>(w.ascii);
    k.scan = static_cast<uint8_t>(w.scan);
    k.extended = w.extended;
    k.shift = w.shift;
    k.ctrl = w.ctrl;
    k.alt = w.alt;
    k.numLock = w.numLock;
    k.capsLock = w.capsLock;
    return Describe(k);
}

// Every key the bytes decode to, the way the keyboard sees them when no more bytes follow.
std::vector<std::string> Keys(KeyDecoder& d, std::string_view bytes) {
    // All bytes go in at once, then items are drawn until the decoder is empty. Items that are
    // neither a key nor None, such as a terminal's replies, are dropped without a trace, so tests
    // that care about them call Next themselves.
    d.Feed(bytes);
    std::vector<std::string> out;
    // The bound turns a decoder that never settles into a failed comparison instead of a test that
    // hangs.
    for (int guard = 0; guard < 100; ++guard) {
        Decoded item = d.Next();
        if (item.kind == Decoded::Key) {
            out.push_back(Describe(item.key));
        } else if (item.kind == Decoded::None) {
            // None with nothing pending is the end. None with something pending is a possible
            // start of a sequence, and Expire releases it for the next round: ESC [ alone comes
            // out as Esc and then a bracket.
            if (!d.Pending()) break;
            d.Expire();
        }
    }
    return out;
}

// The bytes are a std::string because one case holds a zero byte, which needs an explicit length
// to get past the end of a C string.
struct Case {
    std::string bytes;
    std::vector<Want> keys;
};

// Every case gets a new decoder, so a lock state learned from one case cannot colour the next.
// Cases that need such memory put several keys into one string.
void ExpectCases(KeySource source, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        KeyDecoder d(source);
        std::vector<std::string> want;
        for (const auto& w : c.keys) want.push_back(Describe(w));
        std::string shown;
        // Printed as decimal numbers by way of unsigned char, so 0xC3 shows as 195 and not as a
        // negative number, and no escape byte reaches the terminal.
        for (char b : c.bytes) shown += std::to_string(static_cast<unsigned char>(b)) + " ";
        EXPECT_EQ(Keys(d, c.bytes), want) << "bytes: " << shown;
    }
}

// The keypad and the dedicated pad share these scan codes. What separates them is the extended
// flag: {0, Up, true} is the arrow key and {'8', Up} the keypad key.
constexpr int Up = 0x48, Down = 0x50, Left = 0x4B, Right = 0x4D, PgUp = 0x49, PgDn = 0x51, Home = 0x47,
              End = 0x4F, Ins = 0x52, Del = 0x53;

// Such a terminal sends characters and not keys, so the modifiers are worked out from the
// character: Z and ? imply Shift, and byte 3 is Ctrl with C. Return, Tab and Backspace are also
// control bytes but must come out as their own keys, without Ctrl. A character outside the set is
// dropped whole, so the x after the euro sign still decodes.
TEST(LegacyDecoder, PlainKeysGiveTheirDosCodes) {
    ExpectCases(KeySource::Legacy,
                {
                    {"a", {{'a', 0x1E}}},
                    {"Z", {{'Z', 0x2C, false, true}}},
                    {"7", {{'7', 0x08}}},
                    {"?", {{'?', 0x35, false, true}}},
                    {" ", {{' ', 0x39}}},
                    {"\r", {{13, 0x1C}}},
                    {"\t", {{9, 0x0F}}},
                    {"\x7f", {{8, 0x0E}}},
                    {"\b", {{8, 0x0E}}},
                    {"\x03", {{3, 0x2E, false, false, true}}},
                    {"\x01", {{1, 0x1E, false, false, true}}},
                    {std::string("\0b", 2), {{'b', 0x30}}},  // Ctrl-Space is no key of the PC
                    {"\xc3\xa9", {{0x82, 0}}},               // é is in the character set
                    {"\xe2\x82\xac"
                     "x",
                     {{'x', 0x2D}}},  // the euro sign is not: dropped
                });
}

// Home and End come in two forms, by letter and by number, and both must give the same key. ESC [E
// is the middle key of the keypad, which has no twin on the dedicated pad, so it is not extended.
TEST(LegacyDecoder, CursorAndPageKeysAreTheDedicatedPad) {
    ExpectCases(KeySource::Legacy, {
                                       {"\x1b[A", {{0, Up, true}}},
                                       {"\x1b[B", {{0, Down, true}}},
                                       {"\x1bOC", {{0, Right, true}}},
                                       {"\x1bOD", {{0, Left, true}}},
                                       {"\x1b[H", {{0, Home, true}}},
                                       {"\x1b[F", {{0, End, true}}},
                                       {"\x1b[1~", {{0, Home, true}}},
                                       {"\x1b[4~", {{0, End, true}}},
                                       {"\x1b[2~", {{0, Ins, true}}},
                                       {"\x1b[3~", {{0, Del, true}}},
                                       {"\x1b[5~", {{0, PgUp, true}}},
                                       {"\x1b[6~", {{0, PgDn, true}}},
                                       {"\x1b[E", {{0, 0x4C}}},
                                   });
}

// urxvt under GNU screen is put in the keypad's application mode and sends SS3 p-y for the keypad
// with Num Lock off; with Num Lock on it sends the digits themselves. None of these is a digit.
TEST(LegacyDecoder, ApplicationKeypadOutsideTheConsoleIsTheKeypadWithNumLockOff) {
    // The base for every row: no character, not extended, Num Lock off. Only the scan code is
    // filled in by the lambda below.
    const Want pad = {0, 0, false, false, false, false, false};
    auto key = [&](int scan) {
        Want w = pad;
        w.scan = scan;
        return w;
    };
    // Both sources must read these alike. ESC OP shares the prefix and still has to be F1 with the
    // usual lock state, and the last row checks that three sequences in one read are taken apart.
    for (KeySource source : {KeySource::Legacy, KeySource::Kitty})
        ExpectCases(source, {
                                {"\x1bOr", {key(Down)}},
                                {"\x1bOx", {key(Up)}},
                                {"\x1bOu", {key(0x4C)}},
                                {"\x1bOy", {key(PgUp)}},
                                {"\x1bOs", {key(PgDn)}},
                                {"\x1bOt", {key(Left)}},
                                {"\x1bOv", {key(Right)}},
                                {"\x1bOw", {key(Home)}},
                                {"\x1bOq", {key(0x4F)}},
                                {"\x1bOp", {key(Ins)}},
                                {"\x1bOn", {key(Del)}},
                                {"\x1bOP", {{0, 0x3B}}},  // still F1
                                {"\x1bOr\x1bOr\x1bOx", {key(Down), key(Down), key(Up)}},
                            });
    // Told Num Lock is on (as the legacy source takes it), the keys still say it was off.
    KeyDecoder told;
    // The sequence itself tells that Num Lock was off, so it outweighs a state set from outside.
    told.SetLocks(true, false);
    EXPECT_EQ(Keys(told, "\x1bOr"), (std::vector<std::string>{Describe(key(Down))}));
}

// The modifier parameter is 1 plus bits: Shift 1, Alt 2, Ctrl 4. So 2 is Shift, 3 is Alt, 5 is
// Ctrl, and 6 is 1 + 1 + 4, Shift with Ctrl. It follows a semicolon in the usual form but stands
// alone in ESC O2Q. An ESC before a plain character means Alt.
TEST(LegacyDecoder, ModifiersInEitherForm) {
    ExpectCases(KeySource::Legacy,
                {
                    {"\x1b[1;2A", {{0, Up, true, true}}},
                    {"\x1b[1;5D", {{0, Left, true, false, true}}},
                    {"\x1b[1;3B", {{0, Down, true, false, false, true}}},
                    {"\x1b[5;6~", {{0, PgUp, true, true, true}}},
                    {"\x1b[1;2Q", {{0, 0x3C, false, true}}},
                    {"\x1bO2Q", {{0, 0x3C, false, true}}},  // Shift-F2 as Konsole 22.12 sends it
                    {"\x1b[21;5~", {{0, 0x44, false, false, true}}},
                    {"\x1b[Z", {{0, 0x0F, false, true}}},
                    {"\x1bx", {{0, 0x2D, false, false, false, true}}},  // Alt-x: no character, as on the PC
                    {"\x1b\x7f", {{0, 0x0E, false, false, false, true}}},
                });
}

// F1 arrives here as ESC OP, ESC [11~ or ESC [[A, and all three must give 0x3B. The numbered form
// has gaps, 15 being F5 and 17 F6, so the scan code cannot be had by plain subtraction. F11 and
// F12 do not follow on from F10's 0x44 either but are 0x85 and 0x86. ESC [31~ is F7 with Shift.
TEST(LegacyDecoder, FunctionKeysOfEveryTerminalFamily) {
    ExpectCases(KeySource::Legacy, {
                                       {"\x1bOP", {{0, 0x3B}}},
                                       {"\x1bOQ", {{0, 0x3C}}},
                                       {"\x1bOR", {{0, 0x3D}}},
                                       {"\x1bOS", {{0, 0x3E}}},
                                       {"\x1b[11~", {{0, 0x3B}}},
                                       {"\x1b[12~", {{0, 0x3C}}},
                                       {"\x1b[13~", {{0, 0x3D}}},
                                       {"\x1b[15~", {{0, 0x3F}}},
                                       {"\x1b[17~", {{0, 0x40}}},
                                       {"\x1b[18~", {{0, 0x41}}},
                                       {"\x1b[20~", {{0, 0x43}}},
                                       {"\x1b[21~", {{0, 0x44}}},
                                       {"\x1b[23~", {{0, 0x85}}},
                                       {"\x1b[24~", {{0, 0x86}}},
                                       {"\x1b[[A", {{0, 0x3B}}},
                                       {"\x1b[[B", {{0, 0x3C}}},
                                       {"\x1b[[E", {{0, 0x3F}}},
                                       {"\x1b[31~", {{0, 0x41, false, true}}},
                                   });
}

// One decoder is fed in pieces, as slow reads would deliver them. Each unfinished piece must give
// None and be kept, or the tail of the sequence would come out as typed characters.
TEST(LegacyDecoder, LoneEscIsToldFromASequenceOnlyByTheTimeout) {
    KeyDecoder d;
    d.Feed("\x1b");
    EXPECT_EQ(d.Next().kind, Decoded::None);
    EXPECT_TRUE(d.Pending());
    d.Feed("[");  // more came in time: still a sequence
    EXPECT_EQ(d.Next().kind, Decoded::None);
    d.Feed("1;5");
    EXPECT_EQ(d.Next().kind, Decoded::None);
    // This read ends one sequence and also brings the next key, so the q must wait for its own
    // call of Next.
    d.Feed("Bq");
    Decoded down = d.Next();
    ASSERT_EQ(down.kind, Decoded::Key);
    EXPECT_EQ(Describe(down.key), Describe(Want{0, Down, true, false, true}));
    EXPECT_EQ(Describe(d.Next().key), Describe(Want{'q', 0x10}));

    d.Feed("\x1b");
    EXPECT_EQ(d.Next().kind, Decoded::None);
    // Expire returns no key. It only settles that the ESC stands alone, and the next call of Next
    // hands it out.
    d.Expire();  // nothing followed
    Decoded esc = d.Next();
    ASSERT_EQ(esc.kind, Decoded::Key);
    EXPECT_EQ(Describe(esc.key), Describe(Want{27, 0x01}));
    EXPECT_FALSE(d.Pending());

    // Esc pressed twice, Esc before an arrow, a character split between two reads.
    ExpectCases(KeySource::Legacy, {
                                       {"\x1b\x1b", {{27, 0x01}, {27, 0x01}}},
                                       {"\x1b\x1b[A", {{27, 0x01}, {0, Up, true}}},
                                       {"\x1b[", {{27, 0x01}, {'[', 0x1A}}},
                                   });
    // 0xC3 only announces a second byte, so it has to be held like an unfinished sequence. The two
    // bytes together make one key, which has a character but no scan code.
    KeyDecoder split;
    split.Feed("\xc3");
    EXPECT_EQ(split.Next().kind, Decoded::None);
    split.Feed("\xb1");
    EXPECT_EQ(Describe(split.Next().key), Describe(Want{0xA4, 0}));  // ñ
}

TEST(LegacyDecoder, TerminalRepliesAndUnknownSequencesAreNotKeys) {
    // The letters between the replies show that each reply takes exactly its own bytes. The paste
    // marker ESC [200~ yields no item at all: the very next call of Next gives the y.
    KeyDecoder d;
    d.Feed(
        "\x1b[?1u"
        "x"
        "\x1b[?62;22c"
        "\x1b[200~"
        "y");
    Decoded flags = d.Next();
    // The number in the reply, here 1, is passed on in flags.
    EXPECT_EQ(flags.kind, Decoded::KittyFlags);
    EXPECT_EQ(flags.flags, 1);
    EXPECT_EQ(Describe(d.Next().key), Describe(Want{'x', 0x2D}));
    EXPECT_EQ(d.Next().kind, Decoded::DeviceAttributes);
    EXPECT_EQ(Describe(d.Next().key), Describe(Want{'y', 0x15}));
    EXPECT_EQ(d.Next().kind, Decoded::None);
    EXPECT_FALSE(d.Pending());
}

// A name reply starts with ESC P, which is also what Alt with a capital P sends. Only the bytes
// after it decide, so the decoder has to hold ESC P back until they come or the wait expires.
TEST(LegacyDecoder, TheTerminalsNameAndTypeAreRepliesAndAltShiftPStaysAKey) {
    KeyDecoder d;
    d.Feed(
        "\x1bP>|kitty(0.26.5)\x1b\\"
        "\x1b[>1;4000;29c"
        "z");
    Decoded version = d.Next();
    EXPECT_EQ(version.kind, Decoded::TerminalVersion);
    // The text is what lies between the introducer and the closing ESC backslash, with neither of
    // them in it.
    EXPECT_EQ(version.text, "kitty(0.26.5)");
    Decoded secondary = d.Next();
    EXPECT_EQ(secondary.kind, Decoded::SecondaryAttributes);
    // Of the three numbers in the reply only the first, 1, the terminal's type, is looked at here.
    EXPECT_EQ(secondary.flags, 1);
    EXPECT_EQ(Describe(d.Next().key), Describe(Want{'z', 0x2C}));
    // A reply split between reads waits for its end.
    d.Feed("\x1bP>|foot(1.1");
    // The name is cut in the middle of a number. Nothing may come out yet, and the first half must
    // be kept so that the next read completes it.
    EXPECT_EQ(d.Next().kind, Decoded::None);
    d.Feed("6.2)\x1b\\");
    EXPECT_EQ(d.Next().text, "foot(1.16.2)");
    // Alt-Shift-P on its own, or before a key that is no reply's start, is still Alt-P.
    ExpectCases(KeySource::Legacy, {
                                       {"\x1bP", {{0, 0x19, false, false, false, true}}},
                                       {"\x1bPq", {{0, 0x19, false, false, false, true}, {'q', 0x10}}},
                                   });
}

// Here the terminal has a code of its own for each keypad key, so code and lock bit together fix
// the result. 57407 is the keypad's 8: with 129 it gives the character 8, but once a key has shown
// that lock bits are sent, without 129 it is keypad Up. Codes such as 57419 are already the cursor
// meaning and imply Num Lock off on their own. Keypad Enter shares 0x1C with Return and differs by
// the extended flag.
TEST(KittyDecoder, KeypadKeysComeApartFromTheDedicatedPad) {
    // Modifier values are 1 + bits: 129 = Num Lock, 65 = Caps Lock, 130 = Num Lock + Shift.
    ExpectCases(KeySource::Kitty,
                {
                    {"\x1b[57407;129u", {{'8', Up}}},
                    {"\x1b[57401;129u", {{'2', Down}}},
                    {"\x1b[57409;129u", {{'.', Del}}},
                    {"\x1b[57419u", {{0, Up, false, false, false, false, false}}},
                    {"\x1b[57422u", {{0, PgDn, false, false, false, false, false}}},
                    {"\x1b[57417;1u", {{0, Left, false, false, false, false, false}}},
                    {"\x1b[1;129A", {{0, Up, true}}},
                    {"\x1b[A", {{0, Up, true}}},
                    {"\x1b[6;129~", {{0, PgDn, true}}},
                    {"\x1b[57414;129u", {{13, 0x1C, true}}},
                    {"\x1b[57413;129u", {{'+', 0x4E}}},
                    // A digit key while the terminal says Num Lock is off: the pad key, as the PC gives it.
                    {"\x1b[97;129u\x1b[57407u", {{'a', 0x1E}, {0, Up, false, false, false, false, false}}},
                });
}

// The lock bits ride in the modifier value: 65 is 1 + 64, Caps Lock, and 193 is 1 + 128 + 64, both
// locks. With Caps Lock the a becomes A while Shift stays unset, so capitals do not imply Shift
// here as they do for the legacy source.
TEST(KittyDecoder, LockStateComesWithEveryKey) {
    ExpectCases(KeySource::Kitty,
                {
                    {"\x1b[97u", {{'a', 0x1E}}},
                    {"\x1b[97;129u", {{'a', 0x1E}}},
                    {"\x1b[97;65u", {{'A', 0x1E, false, false, false, false, false, true}}},
                    {"\x1b[97;193u", {{'A', 0x1E, false, false, false, false, true, true}}},
                    {"\x1b[97;2;65u", {{'A', 0x1E, false, true}}},
                    {"\x1b[49;2:33u", {{'!', 0x02, false, true}}},
                    {"\x1b[1;65Q", {{0, 0x3C, false, false, false, false, false, true}}},
                    // Once a key has carried a lock bit, a key without one means both locks are off.
                    {"\x1b[97;129u\x1b[98u", {{'a', 0x1E}, {'b', 0x30, false, false, false, false, false}}},
                });
    // The reported state is that of the latest key and is replaced as a whole: 65 means Caps Lock
    // on and Num Lock off, and 129 afterwards turns both around. The keys themselves are not
    // looked at.
    KeyDecoder d(KeySource::Kitty);
    Keys(d, "\x1b[1;65B");
    EXPECT_FALSE(d.ReportedLocks().numLock);
    EXPECT_TRUE(d.ReportedLocks().capsLock);
    Keys(d, "\x1b[1;129B");
    EXPECT_TRUE(d.ReportedLocks().numLock);
    EXPECT_FALSE(d.ReportedLocks().capsLock);
}

// A key without lock bits can mean that the locks are off or that the terminal never sends them.
// By default Num Lock counts as on until a bit is seen; trust settles the doubt from the first
// key. ESC [57407u is therefore keypad Up when trusted and the character 8 when not.
TEST(KittyDecoder, ATerminalTrustedToSendLockBitsIsBelievedFromTheFirstKey) {
    struct TrustCase {
        std::string bytes;
        bool trusted;
        std::vector<Want> keys;
    };
    const Want downNoLock{0, Down, true, false, false, false, false};
    const std::vector<TrustCase> cases = {
        // Num Lock off from the start: the dedicated Down is no hot key, the keypad gives pad keys.
        {"\x1b[B", true, {downNoLock}},
        {"\x1b[57407u", true, {{0, Up, false, false, false, false, false}}},
        {"\x1b[97u", true, {{'a', 0x1E, false, false, false, false, false}}},
        // With the lock on the trusted terminal says so.
        {"\x1b[1;129B", true, {{0, Down, true}}},
        // A terminal not known to send them: Num Lock counts as on until a key carries a lock bit.
        {"\x1b[B", false, {{0, Down, true}}},
        {"\x1b[57407u", false, {{'8', Up}}},
    };
    for (const auto& c : cases) {
        KeyDecoder d(KeySource::Kitty);
        // Has to come before the bytes are fed, since the very first key is the one in question.
        if (c.trusted) d.TrustLockBits();
        std::vector<std::string> want;
        for (const auto& w : c.keys) want.push_back(Describe(w));
        EXPECT_EQ(Keys(d, c.bytes), want) << c.bytes.substr(1) << (c.trusted ? " trusted" : "");
        // The decoder's own report must agree with the lock state in the last key it gave out. The
        // ESC byte is left off the message so the terminal does not act on it.
        EXPECT_EQ(d.ReportedLocks().numLock, c.keys.back().numLock) << c.bytes.substr(1);
    }
}

// The final byte decides the meaning of a number: 13 with u is Return, while 13 with a tilde is
// F3. Ctrl turns c, 99, into 3, and Alt leaves no character, as with the legacy source. Modifier
// keys pressed alone and releases, marked by :3, must give no key, or each keystroke would count
// twice.
TEST(KittyDecoder, ControlKeysAndKeysOfNoMeaning) {
    ExpectCases(KeySource::Kitty, {
                                      {"\x1b[27u", {{27, 0x01}}},
                                      {"\x1b[13u", {{13, 0x1C}}},
                                      {"\x1b[9u", {{9, 0x0F}}},
                                      {"\x1b[9;2u", {{0, 0x0F, false, true}}},
                                      {"\x1b[127u", {{8, 0x0E}}},
                                      {"\x1b[99;5u", {{3, 0x2E, false, false, true}}},
                                      {"\x1b[120;3u", {{0, 0x2D, false, false, false, true}}},
                                      {"\x1b[233u", {{0x82, 0}}},
                                      {"\x1b[32u", {{' ', 0x39}}},
                                      {"\x1b[57441;2u\x1b[57358;65u\x1b[57360u",
                                       {}},                  // Shift, Caps Lock, Num Lock on their own
                                      {"\x1b[97;1:3u", {}},  // a release
                                      {"\x1b[13~", {{0, 0x3D}}},
                                      {"\x1b[1;1E", {{0, 0x4C, false, false, false, false, false}}},
                                  });
    // Under the protocol Esc always comes as a sequence, so a lone ESC byte waits for what follows.
    KeyDecoder d(KeySource::Kitty);
    // The None here shows that the ESC is held, and the rest of the sequence then completes it as
    // a single Esc key, with no stray bracket or digits.
    d.Feed("\x1b");
    EXPECT_EQ(d.Next().kind, Decoded::None);
    d.Feed("[27u");
    EXPECT_EQ(Describe(d.Next().key), Describe(Want{27, 0x01}));
}

TEST(ConsoleDecoder, ApplicationKeypadAndTheConsolesLockAndShiftState) {
    KeyDecoder off(KeySource::Console);
    // The console's bytes do not say how the locks stand, so the state is handed in before the
    // keys. It is stamped on every key, the dedicated Up among them, and decides whether a keypad
    // key gives a character: ESC Ox is Up here and 8 in the next block.
    off.SetLocks(false, false);
    EXPECT_EQ(Keys(off, "\x1bOx\x1bOr\x1b[A"),
              (std::vector<std::string>{Describe(Want{0, Up, false, false, false, false, false}),
                                        Describe(Want{0, Down, false, false, false, false, false}),
                                        Describe(Want{0, Up, true, false, false, false, false})}));
    KeyDecoder on(KeySource::Console);
    on.SetLocks(true, true);
    // Minus and Enter give their characters on the keypad, and Enter is marked extended to keep it
    // apart from Return. ESC OS is keypad minus only for this source.
    EXPECT_EQ(Keys(on, "\x1bOx\x1bOn\x1bOS\x1bOM"),
              (std::vector<std::string>{Describe(Want{'8', Up, false, false, false, false, true, true}),
                                        Describe(Want{'.', Del, false, false, false, false, true, true}),
                                        Describe(Want{'-', 0x4A, false, false, false, false, true, true}),
                                        Describe(Want{13, 0x1C, true, false, false, false, true, true})}));
    KeyDecoder held(KeySource::Console);
    // The first argument is Shift, which the console's bytes leave out as well. With it held, ESC
    // [24~ becomes F2 with Shift, not F12, and ESC [B is Shift with Down.
    held.SetHeld(true, false, false);
    EXPECT_EQ(Keys(held, "\x1b[24~\x1b[B"), (std::vector<std::string>{Describe(Want{0, 0x3C, false, true}),
                                                                      Describe(Want{0, Down, true, true})}));
    // Elsewhere the same bytes are F4 and F12.
    KeyDecoder legacy;
    EXPECT_EQ(Keys(legacy, "\x1bOS\x1b[24~"),
              (std::vector<std::string>{Describe(Want{0, 0x3E}), Describe(Want{0, 0x86})}));
}

// Next is called directly, because Keys would drop the Num Lock item and could not tell it from no
// key at all.
TEST(ConsoleDecoder, OnlyTheConsoleSendsSs3PForTheNumLockKey) {
    struct SourceCase {
        KeySource source;
        std::string bytes;
        Decoded::Kind kind;
        // Only compared when the item is a key; the 0 in the Num Lock row is a filler.
        int scan;
    };
    const std::vector<SourceCase> cases = {
        {KeySource::Console, "\x1bOP", Decoded::NumLockKey, 0},
        {KeySource::Console, "\x1b[[A", Decoded::Key, 0x3B},  // the console's F1
        {KeySource::Legacy, "\x1bOP", Decoded::Key, 0x3B},
        {KeySource::Kitty, "\x1bOP", Decoded::Key, 0x3B},
        {KeySource::Legacy, "\x1b[P", Decoded::Key, 0x3B},
    };
    for (const auto& c : cases) {
        KeyDecoder d(c.source);
        d.Feed(c.bytes);
        Decoded item = d.Next();
        EXPECT_EQ(item.kind, c.kind) << c.bytes.substr(1);
        if (c.kind == Decoded::Key) {
            EXPECT_EQ(item.key.scan, c.scan) << c.bytes.substr(1);
        }
        // Each sequence must be used up whole, with nothing left to wait for the timeout.
        EXPECT_FALSE(d.Pending());
    }
}

}  // namespace
}  // namespace nu
