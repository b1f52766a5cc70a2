// Option 4 in a real terminal: the settings form typed with the keys a terminal sends, completed
// with F10, and the configuration file and main menu afterwards.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "program.h"
#include "ui/form.h"

namespace nu::e2e {
namespace {

std::string SaveDateToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%m-%d-%Y", &local);
    return buf;
}

TEST(SettingsFlow, ConfiguresAFileMarkedNotConfigured) {
    PtyTerminal t;
    build::Config before;
    before.notConfigured = true;
    WriteConfig(t, before);
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_EQ(HighlightedOption(t), 4);
    t.Send(Key::Enter);  // takes the highlighted option 4

    ASSERT_TRUE(t.WaitForText(24, 42, "F10 = complete")) << t.Dump();
    t.WaitQuiet();
    EXPECT_TRUE(ShowsIn(t, 24, 42, "F10 = complete", 4, 6));
    const char* labels[] = {"MASTER PASSWORD ", "Use Password? YN", "Path to Food", "Path to People",
                            "Default Person",   "  Last Name",      "  Password",   "  File"};
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(t.Text(i, 1, static_cast<int>(std::string(labels[i - 1]).size())), labels[i - 1]);
    // The editor starts on the last field; its label and first character are highlighted.
    EXPECT_TRUE(ShowsIn(t, 8, 1, "  File", 4, 3));
    EXPECT_TRUE(ShowsIn(t, 8, 17, "|", 7, 0));
    EXPECT_TRUE(ShowsIn(t, 8, 18, "D", 4, 3));
    EXPECT_TRUE(ShowsIn(t, 8, 19, "EMO    |", 7, 0));
    EXPECT_EQ(t.CursorRow(), 8);
    EXPECT_EQ(t.CursorCol(), 18);
    // Passwords never show: one mask character per character.
    const std::string masks(8, MaskCharacter);
    EXPECT_EQ(t.Text(1, 17, 10), "|" + masks + "|");
    EXPECT_EQ(t.Text(7, 17, 10), "|" + masks + "|");
    EXPECT_EQ(t.Text(2, 17, 3), "|N|");
    EXPECT_EQ(t.Text(4, 17, 4), "|A:\\");

    t.Type("diet");  // upper-cased as it is typed
    ASSERT_TRUE(t.WaitForText(8, 18, "DIET    ")) << t.Dump();
    t.Send(Key::Up);
    t.Send(Key::Up);
    for (int i = 0; i < 4; ++i) t.Send(Key::Left);
    ASSERT_TRUE(t.WaitFor([&] { return t.Fg(6, 1) == 4 && t.Bg(6, 1) == 3 && t.CursorCol() == 18; }))
        << t.Dump();
    t.Type("smith    ");  // over NSTRATION; the blanks go when the form is saved
    ASSERT_TRUE(t.WaitForText(6, 18, "SMITH    ")) << t.Dump();
    t.Send(Key::Down);  // keeps position 10, beyond the end of the 8-wide field 7
    ASSERT_TRUE(t.WaitFor([&] { return t.Fg(7, 1) == 4 && t.Bg(7, 1) == 3; })) << t.Dump();
    t.Send(Key::F10);

    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    EXPECT_EQ(t.Row(5), "Configuration file available");
    EXPECT_TRUE(ShowsIn(t, 5, 1, "Configuration file available", 7, 0));
    EXPECT_EQ(HighlightedOption(t), 1);

    build::Config after = before;
    after.notConfigured = false;
    after.savedDate = SaveDateToday();
    after.lastName = "SMITH";
    after.dataFile = "DIET";
    EXPECT_EQ(t.ReadFile("NU2-FIG.CNF"), build::ConfigFile(after));

    // Every option is offered now: 7 shows its submenu instead of the refusal.
    t.Type("7");
    ASSERT_TRUE(t.WaitForText(2, 1, "What is your desire?")) << t.Dump();
    t.Type("4");
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
}

}  // namespace
}  // namespace nu::e2e
