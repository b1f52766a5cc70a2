// Letters beyond ASCII typed as a terminal sends them (UTF-8): they reach the files as the
// character set's bytes, upper-cased where the form upper-cases, and a character the set lacks
// changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "program.h"

namespace nu::e2e {
namespace {

// Option 1.1 on the first person: the name form, which opens on its last field (the password).
::testing::AssertionResult OpenNameForm(PtyTerminal& t) {
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile({{"JOHN", "SMITH", "ROSE", "JOHN"}}));
    t.WriteFile("JOHN.PRS", build::PersonDataFile());
    if (!StartAtMenu(t)) return ::testing::AssertionFailure() << "no menu\n" << t.Dump();
    t.Type("1");
    if (!t.WaitForText(4, 1, "Select new person to work")) return ::testing::AssertionFailure() << t.Dump();
    t.Type("2");
    t.Send(Key::Enter);
    if (!t.WaitForText(1, 1, "Change data on an individual"))
        return ::testing::AssertionFailure() << t.Dump();
    t.Type("1");
    if (!t.WaitForText(24, 42, "F10 = complete")) return ::testing::AssertionFailure() << t.Dump();
    for (int i = 0; i < 3; ++i) t.Send(Key::Up);  // to the first name
    if (!t.WaitFor([&] { return t.Bg(1, 1) == 3; })) return ::testing::AssertionFailure() << t.Dump();
    return ::testing::AssertionSuccess();
}

TEST(TypedLetters, ReachTheFormAsTheCharacterSetsBytesUpperCasedByItsPairs) {
    PtyTerminal t;
    ASSERT_TRUE(OpenNameForm(t));
    // j o s é: É is the upper case of é in the character set; the euro sign has no place in it
    // and leaves the field and the cursor where they were, so "ñ" lands on the next position.
    t.SendRaw("jos\xc3\xa9");
    t.SendRaw("\xe2\x82\xac");
    t.SendRaw("\xc3\xb1\xc3\x9f\xc3\xa0");  // ñ ß à: Ñ, and ß and à, which have no upper case there
    ASSERT_TRUE(t.WaitForText(1, 18, "JOSÉÑßà")) << t.Dump();
    t.Send(Key::F10);
    ASSERT_TRUE(t.WaitFor([&] { return t.ReadFile("DIETPRS.PRS").find("JOS\x90") != std::string::npos; }))
        << t.Dump();
    const std::string record = t.ReadFile("DIETPRS.PRS").substr(68, 68);
    EXPECT_EQ(record.substr(25, 25), "JOS\x90\xa5\xe1\x85" + std::string(18, ' '));
}

// The old program dropped é and left the letter under the cursor: "JOSN" for "josé" over JOHN.
TEST(TypedLetters, NoLetterIsLostOverAnOldName) {
    PtyTerminal t;
    ASSERT_TRUE(OpenNameForm(t));
    t.SendRaw("jos\xc3\xa9");
    ASSERT_TRUE(t.WaitForText(1, 18, "JOSÉ")) << t.Dump();
    t.Send(Key::F10);
    ASSERT_TRUE(t.WaitFor([&] { return t.ReadFile("DIETPRS.PRS").find("JOS\x90 ") != std::string::npos; }))
        << t.Dump();
    EXPECT_EQ(t.ReadFile("DIETPRS.PRS").find("JOSN"), std::string::npos);
}

// The pick list's answer takes the letters too: é is echoed as É, and, being no number, chooses
// nobody; the list stays.
TEST(TypedLetters, ThePickListsAnswerEchoesThemUpperCased) {
    PtyTerminal t;
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile({{"JOHN", "SMITH", "ROSE", "JOHN"}}));
    ASSERT_TRUE(StartAtMenu(t));
    t.Type("8");
    ASSERT_TRUE(t.WaitForText(4, 1, "Select new person to work")) << t.Dump();
    t.WaitQuiet();
    t.SendRaw("\xc3\xa9");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "É"); })) << t.Dump();
}

}  // namespace
}  // namespace nu::e2e
