// The README's key table, row by row, in a real terminal: each row names a kind of screen and a
// key, and a case below reaches that screen, presses the key and looks at what it did. The last
// test holds the table and the cases to each other, so a row cannot be added or changed unchecked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

// A row of the table: its first two cells, as the README writes them.
struct Row {
    // Compared with the README as exact strings, backticks and commas included; only the blanks
    // around a cell are trimmed.
    std::string screen, key;
};

// A check begins at the main menu with the files of WriteFiles in place, and may end anywhere,
// even with the program gone, because each case gets a terminal of its own. An ASSERT inside a
// check or one of its helpers returns from that function only, so the caller carries on after the
// failure is recorded.
struct Case {
    Row row;
    std::function<void(PtyTerminal&)> check;
};

// A configuration whose files are all in the current directory (A:\ is not mapped), 20 people
// (entries 2 to 21 of the list, FIRST01 LAST01 first) and three food categories.
void WriteFiles(PtyTerminal& t) {
    WriteConfig(t);
    std::vector<build::Person> people;
    // Numbers are padded to two digits: i = 4 gives FIRST04, LAST04 and P04.PRS. The list has its
    // header as entry 1, so that person is entry 5, which the pick list case relies on.
    for (int i = 1; i <= 20; ++i) {
        std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        people.push_back({"FIRST" + n, "LAST" + n, "PW" + n, "P" + n});
        t.WriteFile("P" + n + ".PRS", build::PersonDataFile());
    }
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile(people));
    t.WriteFile("CATTY.DAT", build::FoodFile({{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES"}, {"NUT", "NUTS"}}));
    for (const char* f : {"FRUIT.DAT", "VEG.DAT", "NUT.DAT"}) t.WriteFile(f, "foods");
}

// Samples one cell, column 7, for cyan on red in DOS numbering. In an unscrolled list entry 1
// stands on row 8, so entry n is highlighted on row n + 7.
bool PickHighlight(const PtyTerminal& t, int row) {
    return t.Fg(row, 7) == 3 && t.Bg(row, 7) == 4;
}

// Option 2's person list (the people list of options 1 and 8 is the same screen).
void ToPersonList(PtyTerminal& t) {
    t.Type("2");
    ASSERT_TRUE(t.WaitForText(4, 1, "Select new person to work")) << t.Dump();
    // Waits for both ends of the page, the highlight on row 8 and entry 15 on row 22, so that keys
    // are sent to a fully drawn list.
    ASSERT_TRUE(t.WaitFor([&] { return PickHighlight(t, 8) && t.Text(22, 3, 2) == "15"; })) << t.Dump();
}

void ToCategoryList(PtyTerminal& t) {
    t.Type("3");
    ASSERT_TRUE(t.WaitForText(2, 1, "which food do you want to remove")) << t.Dump();
    // Only four entries here, the header and three categories, so there is no full page to wait
    // for as in the person list.
    ASSERT_TRUE(t.WaitFor([&] { return PickHighlight(t, 8); })) << t.Dump();
}

void ToSettingsForm(PtyTerminal& t) {
    t.Type("4");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "F10 = complete"); })) << t.Dump();
    // The form starts on its last field, row 8, position 1.
    ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 8 && t.CursorCol() == 18; })) << t.Dump();
}

// Option 1 on the first person, sub-operation 2: the date dialogue on today, the day highlighted.
void ToDateDialogue(PtyTerminal& t) {
    t.Type("1");
    ASSERT_TRUE(t.WaitForText(4, 1, "Select new person to work")) << t.Dump();
    // Entry 2 is FIRST01, because the header takes number 1. Enter is needed to confirm the
    // number, while the menu digits before and after it act at once.
    t.Type("2");
    t.Send(Key::Enter);
    ASSERT_TRUE(t.WaitForText(1, 1, "Change data on an individual")) << t.Dump();
    t.Type("2");
    // Background 6 marks the highlighted part of the date; on row 7 the day starts in column 1,
    // the month in column 5 and the year in column 11.
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Which is Julian") && t.Bg(7, 1) == 6; }))
        << t.Dump();
}

void ToYesNoQuestion(PtyTerminal& t) {
    t.Type("7");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "What is your desire?"); })) << t.Dump();
    // Sub-option 2 leads to the erase question because DIETPRS.PRS was written beforehand.
    // Answering Y changes that file, so callers that need it intact must answer otherwise.
    t.Type("2");
    ASSERT_TRUE(t.WaitFor([&] {
        return ScreenContains(t, "A current personnel file exists.  Erase it? <Y/N>");
    })) << t.Dump();
}

void ToPressAnyKey(PtyTerminal& t) {
    t.Type("6");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "2 - Food Files"); })) << t.Dump();
    t.Type("2");
    // Both texts are awaited, so the key that follows is sent once the listing has reached its end
    // and the wait is announced.
    ASSERT_TRUE(t.WaitFor([&] {
        return ScreenContains(t, "Bytes free") && ScreenContains(t, "PRESS ANY KEY");
    })) << t.Dump();
}

void ToDiskPrompt(PtyTerminal& t) {
    t.Type("9");  // no NUTR.EXE here
    ASSERT_TRUE(t.WaitForText(2, 1, "NUTR.EXE is not on this disk")) << t.Dump();
}

void BackAtMenu(PtyTerminal& t) {
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
}

// Asks for a normal exit with code 0, so a program killed by SIGINT would fail, and for the
// terminal settings to be as they were before the run.
void EndsCleanly(PtyTerminal& t) {
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
    EXPECT_TRUE(t.TermiosBack());
}

// These are the README's first-column texts. Changing one here without the README makes the last
// test fail in both directions.
const std::string Menu = "main menu", Pick = "pick list", Form = "form", Date = "date dialogue",
                  Question = "questions", Any = "every screen";

const std::vector<Case>& Cases() {
    // Built on the first call, not during static initialisation, and shared by the test that runs
    // the checks and the one that compares them with the README.
    static const std::vector<Case> all = {
        // The main menu.
        {{Menu, "`1` to `9`"},
         [](PtyTerminal& t) {
             // One digit stands for the row here. The helpers above type 1, 2, 3, 4, 7 and 9 at
             // the same menu.
             t.Type("6");
             ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Which data file subdirectory"); }))
                 << t.Dump();
         }},
        {{Menu, "Enter"},
         [](PtyTerminal& t) {
             // The menu starts on option 1, so five Downs reach 6. The highlight is awaited before
             // Enter, which would otherwise be judged without knowing what it chose.
             for (int i = 0; i < 5; ++i) t.Send(Key::Down);
             ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 6; })) << t.Dump();
             t.Send(Key::Enter);
             ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Which data file subdirectory"); }))
                 << t.Dump();
         }},
        {{Menu, "Up, Down"},
         [](PtyTerminal& t) {
             // Up from option 1 wraps to 9; the two Downs then go 9 to 1 to 2, which covers the
             // wrap in the other direction as well.
             t.Send(Key::Up);
             ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 9; })) << t.Dump();
             t.Send(Key::Down);
             t.Send(Key::Down);
             ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 2; })) << t.Dump();
         }},
        {{Menu, "any other key"},
         [](PtyTerminal& t) {
             // Moves off option 1 first, since the return to it caused by an unknown key could not
             // be seen from there.
             t.Send(Key::Down);
             ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 2; })) << t.Dump();
             t.Type("x");
             ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 1; })) << t.Dump();
         }},
        // The pick lists.
        {{Pick, "a number, Enter"},
         [](PtyTerminal& t) {
             ToPersonList(t);
             t.Send(Key::Down);
             t.Type("1");  // the header: the list starts again
             t.Send(Key::Enter);
             ASSERT_TRUE(t.WaitFor([&] { return PickHighlight(t, 8) && !PickHighlight(t, 9); })) << t.Dump();
             EXPECT_TRUE(ScreenContains(t, "Select new person to work"));
             // Entry 5 is the fourth person, as people start at entry 2. The name in the question
             // shows which entry the number chose.
             t.Type("5");
             t.Send(Key::Enter);
             ASSERT_TRUE(t.WaitFor([&] {
                 return ScreenContains(t, "Are you sure you want me to remove FIRST04 LAST04?");
             })) << t.Dump();
             // Declining the removal leads straight back to the menu without touching the person's
             // files.
             t.Type("n");
             BackAtMenu(t);
         }},
        {{Pick, "Enter alone"},
         [](PtyTerminal& t) {
             ToPersonList(t);
             // Enter takes the highlighted entry when no number was typed. One Down goes from the
             // header on row 8 to row 9, entry 2, which is FIRST01.
             t.Send(Key::Down);
             ASSERT_TRUE(t.WaitFor([&] { return PickHighlight(t, 9); })) << t.Dump();
             t.Send(Key::Enter);
             ASSERT_TRUE(t.WaitFor([&] {
                 return ScreenContains(t, "Are you sure you want me to remove FIRST01 LAST01?");
             })) << t.Dump();
             t.Type("n");
             BackAtMenu(t);
         }},
        {{Pick, "Up, Down"},
         [](PtyTerminal& t) {
             ToPersonList(t);
             t.Send(Key::Down);
             t.Send(Key::Down);
             ASSERT_TRUE(t.WaitFor([&] { return PickHighlight(t, 10); })) << t.Dump();
             t.Send(Key::Up);
             // Checks the old row too: the highlight has to leave row 10, not merely appear on row
             // 9.
             ASSERT_TRUE(t.WaitFor([&] { return PickHighlight(t, 9) && !PickHighlight(t, 10); })) << t.Dump();
         }},
        {{Pick, "PgUp, PgDn"},
         [](PtyTerminal& t) {
             ToPersonList(t);
             t.Send(Key::PgDn);  // the last page is full: entries 7 to 21
             // With 21 entries and 15 rows the last full page starts at 21 - 15 + 1 = 7; adding a
             // whole page would have started at 16. The four columns compared include the blanks
             // after the number, so " 1  " cannot match entry 15.
             ASSERT_TRUE(t.WaitFor([&] { return t.Text(8, 2, 4) == " 7  " && t.Text(22, 2, 4) == " 21 "; }))
                 << t.Dump();
             t.Send(Key::PgUp);
             ASSERT_TRUE(t.WaitFor([&] { return t.Text(8, 2, 4) == " 1  "; })) << t.Dump();
         }},
        {{Pick, "F7, F10 (people)"},
         [](PtyTerminal& t) {
             // Both keys are tried in one run, so each pass has to finish at the menu for
             // ToPersonList to work again. Paging and moving down first makes the restart visible
             // in the page as well as in the highlight.
             for (Key k : {Key::F7, Key::F10}) {
                 ToPersonList(t);
                 t.Send(Key::PgDn);
                 t.Send(Key::Down);
                 ASSERT_TRUE(t.WaitFor([&] { return t.Text(8, 2, 4) == " 7  " && PickHighlight(t, 9); }))
                     << t.Dump();
                 t.Send(k);
                 // The list starts again on entry 1 and nobody is chosen.
                 ASSERT_TRUE(t.WaitFor([&] { return t.Text(8, 2, 4) == " 1  " && PickHighlight(t, 8); }))
                     << t.Dump();
                 EXPECT_FALSE(ScreenContains(t, "Are you sure"));
                 t.Send(Key::Esc);
                 BackAtMenu(t);
             }
         }},
        {{Pick, "F7, F10 (food categories)"},
         [](PtyTerminal& t) {
             // Unlike in the person list, these keys choose the highlighted entry. Two Downs reach
             // row 10, entry 3, which is VEGETABLES after the header and FRUITS.
             for (Key k : {Key::F7, Key::F10}) {
                 ToCategoryList(t);
                 t.Send(Key::Down);
                 t.Send(Key::Down);
                 ASSERT_TRUE(t.WaitFor([&] { return PickHighlight(t, 10); })) << t.Dump();
                 t.Send(k);
                 ASSERT_TRUE(t.WaitFor([&] {
                     return ScreenContains(t, "Are you sure you want me to remove VEGETABLES");
                 })) << t.Dump();
                 t.Type("n");
                 BackAtMenu(t);
             }
         }},
        {{Pick, "Esc"},
         [](PtyTerminal& t) {
             // The lists of the two options that remove: giving up must leave every file as it was.
             const std::vector<std::string> names = {"NU2-FIG.CNF", "DIETPRS.PRS", "P01.PRS", "CATTY.DAT",
                                                     "FRUIT.DAT"};
             // Read before either list is opened, so one comparison at the end covers giving up in
             // both.
             std::vector<std::string> before;
             for (const std::string& n : names) before.push_back(t.ReadFile(n));
             ToPersonList(t);
             t.Send(Key::Esc);
             BackAtMenu(t);
             ToCategoryList(t);
             t.Send(Key::Esc);
             BackAtMenu(t);
             for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(t.ReadFile(names[i]), before[i]) << names[i];
             // Unchanged files alone would not show a removal that had been started and then
             // dropped; the absent backup directory does.
             EXPECT_FALSE(std::filesystem::exists(t.Dir() / "NUTRONA-BACKUP")) << "a backup was made";
         }},
        {{Pick, "`A`, Enter"},
         [](PtyTerminal& t) {
             for (auto to : {ToPersonList, ToCategoryList}) {
                 to(t);
                 t.Type("a");
                 // The expected result is that nothing happens, so there is no text to wait for.
                 // Letting the output settle gives a wrong return to the menu time to show.
                 t.WaitQuiet();
                 EXPECT_FALSE(MenuComplete(t)) << "A alone left the list\n" << t.Dump();
                 t.Send(Key::Enter);
                 BackAtMenu(t);
             }
         }},
        // The forms.
        {{Form, "a character"},
         [](PtyTerminal& t) {
             ToSettingsForm(t);
             // Kept to tell overwriting from inserting: a field reading ABCDEFGH must become
             // QBCDEFGH, so columns 19 to 25 still hold characters 2 to 8 of the old text.
             const std::string was = t.Text(8, 18, 8);
             t.Type("q");
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorCol() == 19; })) << t.Dump();
             EXPECT_EQ(t.Text(8, 18, 1), "Q") << "stored in upper case over the old character";
             EXPECT_EQ(t.Text(8, 19, 7), was.substr(1, 7));
         }},
        {{Form, "Enter"},
         [](PtyTerminal& t) {
             ToSettingsForm(t);
             // Leaves the first column so that Enter can be seen to return to column 18; from
             // there a key that only changed the row would look the same. Row 8 is the last field,
             // so the move also wraps to row 1.
             t.Send(Key::Right);
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorCol() == 19; })) << t.Dump();
             t.Send(Key::Enter);  // from the last field to the first character of the first
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 1 && t.CursorCol() == 18; })) << t.Dump();
         }},
        {{Form, "Up, Down"},
         [](PtyTerminal& t) {
             ToSettingsForm(t);
             // Up goes from row 8 to 7. Of the two Downs the first returns to 8 and the second
             // wraps from the last field to row 1.
             t.Send(Key::Up);
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 7; })) << t.Dump();
             t.Send(Key::Down);
             t.Send(Key::Down);
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 1; })) << t.Dump();
         }},
        {{Form, "Left, Right"},
         [](PtyTerminal& t) {
             ToSettingsForm(t);
             // The cursor goes 18, 19, 20, and back to 19. The next Left reaches 18, the field's
             // start, and only the one after it leaves the field.
             t.Send(Key::Right);
             t.Send(Key::Right);
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 8 && t.CursorCol() == 20; })) << t.Dump();
             t.Send(Key::Left);
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorCol() == 19; })) << t.Dump();
             t.Send(Key::Left);
             t.Send(Key::Left);  // off the start: the first character of the field above
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorRow() == 7 && t.CursorCol() == 18; })) << t.Dump();
         }},
        {{Form, "F10"},
         [](PtyTerminal& t) {
             ToSettingsForm(t);
             // No field is edited before F10, yet the file has to differ afterwards: a save that
             // wrote the same bytes back would fail here.
             const std::string before = t.ReadFile("NU2-FIG.CNF");
             t.Send(Key::F10);
             ASSERT_TRUE(t.WaitFor([&] { return !ScreenContains(t, "F10 = complete"); })) << t.Dump();
             ASSERT_TRUE(t.WaitFor([&] { return t.ReadFile("NU2-FIG.CNF") != before; })) << "not saved";
         }},
        {{Form, "Backspace, Tab, Esc"},
         [](PtyTerminal& t) {
             ToSettingsForm(t);
             // Stands on the second character, so a Backspace or Tab that did act would have
             // somewhere to move or something to erase.
             t.Send(Key::Right);
             ASSERT_TRUE(t.WaitFor([&] { return t.CursorCol() == 19; })) << t.Dump();
             std::vector<std::string> before;
             // Takes the whole screen, since an ignored key must leave no trace in other fields or
             // messages either. Rows count from 1 and the vector from 0, hence r - 1 below.
             for (int r = 1; r <= 25; ++r) before.push_back(t.Row(r));
             t.Send(Key::Backspace);
             t.Send(Key::Tab);
             t.Send(Key::Esc);
             t.WaitQuiet(150ms);
             for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.Row(r), before[static_cast<size_t>(r - 1)]) << r;
             EXPECT_EQ(t.CursorRow(), 8);
             EXPECT_EQ(t.CursorCol(), 19);
         }},
        // The date dialogue.
        {{Date, "Up, Down"},
         [](PtyTerminal& t) {
             ToDateDialogue(t);
             // The dialogue opens on today's date, so nothing here may depend on a particular day.
             // Down only has to change the day, whichever number follows at the end of a month,
             // and Up must bring back both day and month.
             const int day = std::atoi(t.Text(7, 1, 2).c_str());
             const std::string month = t.Text(7, 5, 3);
             t.Send(Key::Down);
             ASSERT_TRUE(t.WaitFor([&] { return std::atoi(t.Text(7, 1, 2).c_str()) != day; })) << t.Dump();
             t.Send(Key::Up);
             ASSERT_TRUE(t.WaitFor([&] { return std::atoi(t.Text(7, 1, 2).c_str()) == day; })) << t.Dump();
             EXPECT_EQ(t.Text(7, 5, 3), month);
         }},
        {{Date, "Left, Right, Tab"},
         [](PtyTerminal& t) {
             ToDateDialogue(t);
             t.Send(Key::Right);  // the month
             // The old part must lose its background as the new one gains it, which rules out two
             // highlighted parts at once.
             ASSERT_TRUE(t.WaitFor([&] { return t.Bg(7, 5) == 6 && t.Bg(7, 1) == 0; })) << t.Dump();
             t.Send(Key::Tab);  // the year
             ASSERT_TRUE(t.WaitFor([&] { return t.Bg(7, 11) == 6 && t.Bg(7, 5) == 0; })) << t.Dump();
             t.Send(Key::Left);
             ASSERT_TRUE(t.WaitFor([&] { return t.Bg(7, 5) == 6 && t.Bg(7, 11) == 0; })) << t.Dump();
         }},
        {{Date, "Enter, Esc"},
         [](PtyTerminal& t) {
             for (Key k : {Key::Enter, Key::Esc}) {
                 ToDateDialogue(t);
                 t.Send(k);  // no way back: the date shown is taken and the day's form opens
                 ASSERT_TRUE(t.WaitForText(1, 1, "Reserved for program")) << t.Dump();
                 // The day's form has to be completed and the question after it declined before
                 // the menu returns, which the second key's pass needs as its starting point.
                 t.Send(Key::F10);
                 ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Change another date?"); }))
                     << t.Dump();
                 t.Type("n");
                 BackAtMenu(t);
             }
         }},
        // Questions and waits.
        {{Question, "`Y`"},
         [](PtyTerminal& t) {
             // Read before the question is reached, so the comparison covers the whole path from
             // the menu to the erased file.
             const std::string before = t.ReadFile("DIETPRS.PRS");
             ToYesNoQuestion(t);
             t.Type("y");
             BackAtMenu(t);
             EXPECT_NE(t.ReadFile("DIETPRS.PRS"), before);
         }},
        {{Question, "`N`, Enter"},
         [](PtyTerminal& t) {
             // One copy serves both answers: neither N nor Enter may alter the file, and the
             // second visit to the question shows that it still exists after the first.
             const std::string before = t.ReadFile("DIETPRS.PRS");
             ToYesNoQuestion(t);
             t.Type("n");
             BackAtMenu(t);
             ToYesNoQuestion(t);
             t.Send(Key::Enter);
             BackAtMenu(t);
             EXPECT_EQ(t.ReadFile("DIETPRS.PRS"), before);
         }},
        {{Question, "other keys at a yes/no question"},
         [](PtyTerminal& t) {
             ToYesNoQuestion(t);
             t.Type("x");
             t.Send(Key::Esc);
             t.Send(Key::F1);
             // Three keys are sent in a row and none may be taken as an answer, so the screen is
             // inspected only after the output has gone quiet.
             t.WaitQuiet(150ms);
             EXPECT_TRUE(ScreenContains(t, "Erase it? <Y/N>")) << t.Dump();
             EXPECT_FALSE(MenuComplete(t));
         }},
        {{Question, "any key at PRESS ANY KEY"},
         [](PtyTerminal& t) {
             ToPressAnyKey(t);
             t.Type("x");
             BackAtMenu(t);
         }},
        {{Question, "`F` at a disk prompt"},
         [](PtyTerminal& t) {
             ToDiskPrompt(t);
             t.Type("f");
             ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "You are looking for NUTR.EXE."); }))
                 << t.Dump();
             // The listing pads a name to eight characters before the extension, which puts one
             // blank after the seven letters of DIETPRS.
             EXPECT_TRUE(ScreenContains(t, "DIETPRS .PRS"));
         }},
        {{Question, "Enter at a disk prompt"},
         [](PtyTerminal& t) {
             ToDiskPrompt(t);
             // The file is created and made executable while the prompt is waiting, so Enter has
             // something new to find. The script's `exit 0` yields the code that EndsCleanly
             // expects once control has passed to it.
             t.WriteFile("NUTR.EXE", "#!/bin/sh\nexit 0\n");
             std::filesystem::permissions(t.Dir() / "NUTR.EXE", std::filesystem::perms::owner_all);
             t.Send(Key::Enter);  // looks again, finds it and hands over
             EndsCleanly(t);
         }},
        {{Question, "other keys at a disk prompt"},
         [](PtyTerminal& t) {
             ToDiskPrompt(t);
             t.Type("x");
             BackAtMenu(t);
         }},
        // Every screen.
        {{Any, "F2"},
         [](PtyTerminal& t) {
             // Fixes the starting choice, because F2 toggles: one press must lead to the numeric
             // pad and a second one back.
             ASSERT_TRUE(t.WaitForText(20, 1, "Use dedicated arrow pad")) << t.Dump();
             ToSettingsForm(t);
             t.Send(Key::F2);  // switched inside the form; the menu shows it afterwards
             t.Send(Key::F10);
             BackAtMenu(t);
             ASSERT_TRUE(t.WaitForText(20, 1, "Use arrows on Numeric Pad")) << t.Dump();
             t.Send(Key::F2);
             ASSERT_TRUE(t.WaitForText(20, 1, "Use dedicated arrow pad")) << t.Dump();
         }},
        {{Any, "Ctrl-C"},
         [](PtyTerminal& t) {
             t.Ctrl('c');  // the main menu; the other screens below, each in a run of its own
             EndsCleanly(t);
         }},
    };
    return all;
}

TEST(KeyTable, EachRowDoesWhatTheReadmeSays) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.row.screen + " / " + c.row.key);
        // A new terminal for each case gives it a directory and a program of its own, so files
        // erased or settings saved by one check cannot affect the next. The files are written
        // before the start so that the program finds them from its first screen on.
        PtyTerminal t;
        WriteFiles(t);
        ASSERT_TRUE(StartAtMenu(t));
        c.check(t);
    }
}

// F2 is a hot key at every wait: pressed on each kind of screen, the pad changes there (the
// dedicated Down stops acting where it would) and the menu shows the choice once back.
TEST(KeyTable, F2SwitchesThePadOnEveryKindOfScreen) {
    struct Screen {
        const char* name;
        // A plain function pointer is enough as the To... helpers capture nothing; each must leave
        // the program on its screen with no answer given yet.
        void (*to)(PtyTerminal&);
        std::function<void(PtyTerminal&)> afterF2;  // shows the switch there, then goes back to the menu
    };
    const std::vector<Screen> screens = {
        {"pick list", ToPersonList,
         [](PtyTerminal& t) {
             // Sends the dedicated Down, which F2 has just switched off. The list must stay on its
             // first row, and Esc then leaves without a choice.
             t.Send(Key::Down);
             t.WaitQuiet(150ms);
             EXPECT_TRUE(PickHighlight(t, 8)) << "Down still moved the highlight\n" << t.Dump();
             t.Send(Key::Esc);
         }},
        {"form", ToSettingsForm,
         [](PtyTerminal& t) {
             // The form starts on row 8, so an Up that still acted would show as row 7. F10
             // completes the form to get back to the menu.
             t.Send(Key::Up);
             t.WaitQuiet(150ms);
             EXPECT_EQ(t.CursorRow(), 8) << "Up still moved to the field above";
             t.Send(Key::F10);
         }},
        {"date dialogue", ToDateDialogue,
         [](PtyTerminal& t) {
             // Read after F2 and compared with itself after Down, so the check holds on any date.
             // The way back is the same as in the date dialogue case: take the date, complete the
             // form, decline another.
             const std::string day = t.Text(7, 1, 2);
             t.Send(Key::Down);
             t.WaitQuiet(150ms);
             EXPECT_EQ(t.Text(7, 1, 2), day) << "Down still changed the day";
             t.Send(Key::Enter);
             ASSERT_TRUE(t.WaitForText(1, 1, "Reserved for program")) << t.Dump();
             t.Send(Key::F10);
             ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Change another date?"); })) << t.Dump();
             t.Type("n");
         }},
        {"yes/no question", ToYesNoQuestion,
         [](PtyTerminal& t) {
             // At a question or wait the arrows have no visible effect to test, so this screen and
             // the two below check that F2 itself was not used up as the answer.
             t.WaitQuiet(150ms);
             EXPECT_TRUE(ScreenContains(t, "Erase it? <Y/N>")) << "F2 answered the question";
             t.Type("n");
         }},
        {"PRESS ANY KEY", ToPressAnyKey,
         [](PtyTerminal& t) {
             t.WaitQuiet(150ms);
             EXPECT_TRUE(ScreenContains(t, "PRESS ANY KEY")) << "F2 was taken as the key";
             t.Type("x");
         }},
        {"disk prompt", ToDiskPrompt,
         [](PtyTerminal& t) {
             t.WaitQuiet(150ms);
             EXPECT_TRUE(ScreenContains(t, "NUTR.EXE is not on this disk")) << "F2 answered the prompt";
             t.Type("x");
         }},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        PtyTerminal t;
        WriteFiles(t);
        // A terminal that tells the keypad from the arrow pad (the kitty protocol).
        ASSERT_TRUE(StartAtMenu(t, StartOptions{.args = {}, .answerKitty = true}));
        ASSERT_TRUE(t.WaitForText(20, 1, "Use dedicated arrow pad")) << t.Dump();
        screen.to(t);
        t.Send(Key::F2);
        screen.afterF2(t);
        // Reaching the menu comes first, because only there is the chosen pad shown; the text then
        // proves that a switch made on another screen was kept.
        BackAtMenu(t);
        EXPECT_TRUE(t.WaitForText(20, 1, "Use arrows on Numeric Pad")) << t.Dump();
    }
}

// Where the terminal cannot tell the pads apart (no kitty protocol, not the console), F2 still
// switches the choice the menu shows, and the one set of arrow keys acts for either.
TEST(KeyTable, F2LeavesTheArrowsActingWhereThePadsLookAlike) {
    for (const char* term : {"xterm-256color", "screen"}) {
        SCOPED_TRACE(term);
        PtyTerminal t;
        WriteFiles(t);
        StartOptions options;
        options.term = term;
        ASSERT_TRUE(StartAtMenu(t, options));
        // In the order the toggle produces them: the first F2 goes from the dedicated pad to the
        // numeric one, the second goes back.
        for (const char* pad : {"Use arrows on Numeric Pad", "Use dedicated arrow pad"}) {
            SCOPED_TRACE(pad);
            t.Send(Key::F2);
            ASSERT_TRUE(t.WaitForText(20, 1, pad)) << t.Dump();
            EXPECT_TRUE(ScreenContains(t, "F2 change arrow pad"));
            const int from = HighlightedOption(t);
            t.Send(Key::Down);
            // Options run from 1 to 9 and wrap: from 1 the next is 1 % 9 + 1 = 2, from 9 it is 1.
            // The keypad's Down below has to add one more step, so starting from 1 it ends on 3.
            EXPECT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == from % 9 + 1; })) << t.Dump();
            // The keypad's Down as urxvt sends it under GNU screen: a move, never option 2.
            t.SendRaw("\x1bOr");
            EXPECT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == (from + 1) % 9 + 1; })) << t.Dump();
            // Had the keypad's Down been read as the digit 2, the person list would have opened in
            // place of the menu.
            EXPECT_TRUE(ScreenContains(t, "What would you like to do?")) << t.Dump();
        }
        // In a person list too, with either pad chosen there.
        ToPersonList(t);
        // Two F2 presses have left the dedicated pad chosen. The first Down goes from row 8 to 9
        // with it, and after another F2 the second Down must still go on to row 10.
        t.Send(Key::Down);
        EXPECT_TRUE(t.WaitFor([&] { return PickHighlight(t, 9); })) << t.Dump();
        t.Send(Key::F2);
        t.Send(Key::Down);
        EXPECT_TRUE(t.WaitFor([&] { return PickHighlight(t, 10); })) << t.Dump();
    }
}

TEST(KeyTable, CtrlCLeavesEveryKindOfScreen) {
    // The main menu is left out because the Ctrl-C row among the cases covers it. Adding a kind of
    // screen means adding its helper here and to the F2 list above.
    const std::vector<std::pair<const char*, void (*)(PtyTerminal&)>> screens = {
        {"pick list", ToPersonList},       {"form", ToSettingsForm},
        {"date dialogue", ToDateDialogue}, {"yes/no question", ToYesNoQuestion},
        {"PRESS ANY KEY", ToPressAnyKey},  {"disk prompt", ToDiskPrompt},
    };
    for (const auto& [name, to] : screens) {
        SCOPED_TRACE(name);
        // Ctrl-C ends the program, so each screen needs a fresh run.
        PtyTerminal t;
        WriteFiles(t);
        ASSERT_TRUE(StartAtMenu(t));
        to(t);
        t.Ctrl('c');
        EndsCleanly(t);
    }
}

// The rows of the README's key table: the first two cells of each row under "### Keys".
std::vector<Row> ReadmeRows() {
    // NU_SOURCE_DIR has to come from the build as a string. If the README cannot be opened the
    // loop reads nothing and an empty list is returned, which the test below reports.
    std::ifstream in(std::string(NU_SOURCE_DIR) + "/README.md");
    std::vector<Row> rows;
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        // rfind with position 0 tests only the start of the line, so it serves as a prefix check.
        // `continue` keeps this heading from meeting the test for the next heading, which ends the
        // table.
        if (line.rfind("### Keys", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.rfind("#", 0) == 0) break;
        // A table line counts only if it starts with a pipe and a blank; prose within the section
        // is passed over.
        if (line.rfind("| ", 0) != 0) continue;
        std::vector<std::string> cells;
        // Dropping the first pipe avoids an empty leading cell: "| form | F10 | saves |" yields
        // form, F10 and saves. Each pipe splits, even an escaped one, so the table's cells must
        // not contain any.
        std::stringstream ss(line.substr(1));
        std::string cell;
        while (std::getline(ss, cell, '|')) {
            // A cell of blanks alone has no first non-blank character; it becomes an empty string,
            // keeping the cells after it in their places.
            const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
            cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
        }
        // Skips the heading row and a separator written with blanks, as well as lines too short to
        // be a row with screen, key and effect.
        if (cells.size() < 3 || cells[0] == "screen" || cells[0].rfind("---", 0) == 0) continue;
        rows.push_back({cells[0], cells[1]});
    }
    return rows;
}

TEST(KeyTable, EveryRowOfTheReadmeTableHasItsCase) {
    // Sets of pairs make the comparison independent of order, and a row repeated on either side
    // counts once.
    std::set<std::pair<std::string, std::string>> readme, checked;
    for (const Row& r : ReadmeRows()) readme.insert({r.screen, r.key});
    for (const Case& c : Cases()) checked.insert({c.row.screen, c.row.key});
    // Stops here with one clear message; otherwise a missing file or a renamed heading would be
    // reported as a failure for each case.
    ASSERT_FALSE(readme.empty()) << "no key table in README.md";
    // Both directions are needed: this loop finds README rows nobody checks, the next one finds
    // cases whose row was removed or reworded. A reworded row fails in both.
    for (const auto& r : readme)
        EXPECT_TRUE(checked.count(r)) << "README row without a case: " << r.first << " / " << r.second;
    for (const auto& c : checked)
        EXPECT_TRUE(readme.count(c)) << "case without a README row: " << c.first << " / " << c.second;
}

}  // namespace
}  // namespace nu::e2e
