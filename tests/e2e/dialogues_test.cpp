// The pick list, its number entry, the date dialogue and the form editor on a real terminal: the
// keys arrive as the terminal's own sequences and pass the hot-key trap of the running program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "builders.h"
#include "pty_terminal.h"

namespace nu::e2e {
namespace {

namespace chr = std::chrono;

// Twenty people: the list has 21 entries with the directory's header as entry 1.
void WriteData(PtyTerminal& t) {
    t.WriteFile("NU2-FIG.CNF", build::ConfigFile({}));
    std::vector<build::Person> people;
    for (int i = 1; i <= 20; ++i) {
        std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        people.push_back({"FIRST" + n, "LAST" + n, "PW" + n, "P" + n});
        t.WriteFile("P" + n + ".PRS", build::PersonDataFile());
    }
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile(people));
}

void StartAtTheMenu(PtyTerminal& t) {
    WriteData(t);
    t.Start();
    ASSERT_TRUE(t.WaitFor([&] {
        for (int r = 1; r <= 25; ++r)
            if (t.Row(r).find("GREEN indicates a HOT KEY") != std::string::npos) return true;
        return false;
    })) << t.Dump();
}

// The entry number the pick list shows on window row i.
std::string ShownNumber(const PtyTerminal& t, int i) {
    return t.Text(8 + i, 2, 4);
}

bool Highlighted(const PtyTerminal& t, int row) {
    return t.Fg(row, 2) == 3 && t.Bg(row, 2) == 4;
}

TEST(Dialogues, PickListPagesAndTakesATypedNumber) {
    PtyTerminal t;
    StartAtTheMenu(t);
    t.Type("8");
    ASSERT_TRUE(t.WaitForText(4, 1, "Select new person to work")) << t.Dump();
    ASSERT_TRUE(t.WaitFor([&] { return ShownNumber(t, 14) == " 15 "; })) << t.Dump();
    EXPECT_TRUE(Highlighted(t, 8));
    EXPECT_EQ(t.Fg(9, 2), 4);
    EXPECT_EQ(t.Bg(9, 2), 3);
    EXPECT_EQ(t.Text(9, 7, 12), "FIRST01 LAST");

    t.Send(Key::PgDn);  // the last page is full: entries 7 to 21
    ASSERT_TRUE(t.WaitFor([&] { return ShownNumber(t, 0) == " 7  " && ShownNumber(t, 14) == " 21 "; }))
        << t.Dump();
    t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return Highlighted(t, 9) && t.Text(6, 30, 3) == " 8 "; })) << t.Dump();
    EXPECT_FALSE(Highlighted(t, 8));
    t.Send(Key::Up);
    t.Send(Key::Up);  // off the top of the page: the previous page, highlight on its first row
    ASSERT_TRUE(t.WaitFor([&] { return ShownNumber(t, 0) == " 1  " && Highlighted(t, 8); })) << t.Dump();

    t.Send(Key::PgDn);
    ASSERT_TRUE(t.WaitFor([&] { return ShownNumber(t, 0) == " 7  "; })) << t.Dump();
    t.Send(Key::PgUp);
    ASSERT_TRUE(t.WaitFor([&] { return ShownNumber(t, 0) == " 1  " && Highlighted(t, 8); })) << t.Dump();
    // F7 leaves the list with the highlighted entry; person selection takes no choice from it and
    // shows the list afresh.
    t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return Highlighted(t, 9); })) << t.Dump();
    t.Send(Key::F7);
    ASSERT_TRUE(t.WaitFor([&] { return Highlighted(t, 8) && !Highlighted(t, 9); })) << t.Dump();

    // The number is echoed where the list's answer goes; Backspace takes a digit back.
    t.Type("29");
    t.Send(Key::Backspace);
    t.Type("3");
    ASSERT_TRUE(t.WaitForText(5, 31, "23")) << t.Dump();
    t.Send(Key::Backspace);
    t.Send(Key::Backspace);
    t.Type("4");
    t.Send(Key::Enter);  // entry 4 is the third person
    ASSERT_TRUE(t.WaitFor([&] { return t.ReadFile("NU2-FIG.CNF").substr(0, 6) == "LAST03"; })) << t.Dump();
}

TEST(Dialogues, DateDialogueAndFormEditor) {
    PtyTerminal t;
    StartAtTheMenu(t);
    t.Type("1");
    ASSERT_TRUE(t.WaitForText(4, 1, "Select new person to work")) << t.Dump();
    t.Type("2");  // entry 2 is the first person
    t.Send(Key::Enter);
    ASSERT_TRUE(t.WaitForText(1, 1, "Change data on an individual")) << t.Dump();
    t.Type("2");
    ASSERT_TRUE(t.WaitForText(1, 20, "What date do you want to change data items on? ")) << t.Dump();
    ASSERT_TRUE(t.WaitForText(9, 15, "Which is Julian")) << t.Dump();

    // Whatever today is, Right twice highlights the year and Down moves it back one year.
    const std::string shown = t.Text(7, 1, 13);
    const int year = std::stoi(shown.substr(9, 4));
    EXPECT_EQ(t.Fg(7, 1), 4);
    EXPECT_EQ(t.Bg(7, 1), 6);
    t.Send(Key::Right);
    ASSERT_TRUE(t.WaitFor([&] { return t.Bg(7, 5) == 6 && t.Bg(7, 1) == 0; })) << t.Dump();
    t.Send(Key::Right);
    ASSERT_TRUE(t.WaitFor([&] { return t.Bg(7, 12) == 6 && t.Bg(7, 5) == 0; })) << t.Dump();
    t.Send(Key::Down);
    ASSERT_TRUE(t.WaitForText(7, 10, std::to_string(year - 1))) << t.Dump();
    // Left twice goes year, month, day; Down walks the day back to the 1st, never leaving the year.
    t.Send(Key::Left);
    t.Send(Key::Left);
    ASSERT_TRUE(t.WaitFor([&] { return t.Bg(7, 1) == 6; })) << t.Dump();
    for (int guard = 0; guard < 31 && t.Text(7, 1, 2) != " 1"; ++guard) {
        t.Send(Key::Down);
        t.WaitQuiet();
    }
    ASSERT_EQ(t.Text(7, 1, 2), " 1") << t.Dump();
    t.Send(Key::Right);  // month
    for (int guard = 0; guard < 12 && t.Text(7, 5, 3) != "JAN"; ++guard) {
        t.Send(Key::Up);
        t.WaitQuiet();
    }
    ASSERT_EQ(t.Text(7, 1, 13), " 1  JAN  " + std::to_string(year - 1)) << t.Dump();
    ASSERT_TRUE(t.WaitForText(9, 15, "Which is Julian  1 ")) << t.Dump();
    const chr::weekday wd{chr::sys_days{chr::year{year - 1} / 1 / 1}};
    static const char* names[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                  "THURSDAY", "FRIDAY", "SATURDAY"};
    EXPECT_EQ(t.Text(7, 15, 11 + static_cast<int>(std::string(names[wd.c_encoding()]).size())),
              std::string("Which is a ") + names[wd.c_encoding()]);

    t.Send(Key::Enter);
    ASSERT_TRUE(t.WaitForText(24, 42, "F10 = complete")) << t.Dump();
    // The form starts on its last field; Up, Right and typing move as the editor's rules say.
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 24 && t.CursorCol() == 60; })) << t.Dump();
    t.Send(Key::Up);
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 23 && t.CursorCol() == 60; })) << t.Dump();
    EXPECT_EQ(t.Bg(23, 60), 3);
    EXPECT_EQ(t.Bg(23, 1), 3);
    EXPECT_EQ(t.Bg(24, 1), 0);
    t.Send(Key::Right);
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorCol() == 61; })) << t.Dump();
    t.Send(Key::Enter);
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 24 && t.CursorCol() == 60; })) << t.Dump();
    t.Type("7");
    ASSERT_TRUE(t.WaitForText(24, 60, "7")) << t.Dump();
    t.Send(Key::F10);
    ASSERT_TRUE(t.WaitFor([&] {
        for (int r = 1; r <= 25; ++r)
            if (t.Row(r).find("Change another date?") != std::string::npos) return true;
        return false;
    })) << t.Dump();
    t.Type("n");
    ASSERT_TRUE(t.WaitFor([&] {
        for (int r = 1; r <= 25; ++r)
            if (t.Row(r).find("GREEN indicates a HOT KEY") != std::string::npos) return true;
        return false;
    })) << t.Dump();
    // Day 1 of the file holds the 7 typed into the last item.
    const std::string data = t.ReadFile("P01.PRS");
    ASSERT_GE(data.size(), 60u);
    EXPECT_EQ(static_cast<unsigned char>(data[46]) | (static_cast<unsigned char>(data[47]) << 8), 7);
}

}  // namespace
}  // namespace nu::e2e
