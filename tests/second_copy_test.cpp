// Two copies of the program on one folder: what one saves, the other never undoes, and a file the
// other holds or that cannot be touched stops only the option that met it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builders.h"
#include "files/config.h"
#include "fixture.h"
#include "program_run.h"
#include "shell/shell.h"
#include "text.h"

namespace nu::test {
namespace {

const std::string Cnf = "NU2-FIG.CNF";
const std::string ChangedMeanwhile =
    "was changed by another copy of the program since it was read; nothing was changed";

const build::Person Ann{"ANN", "SMITH", "ROSE", "ANN"};
const build::Person Bob{"BOB", "JONES", "", "BOB"};

build::Config Configured(const build::Person& p) {
    build::Config c;
    c.firstName = p.firstName;
    c.lastName = p.lastName;
    c.password = p.password;
    c.dataFile = p.dataFile;
    return c;
}

// This copy's start: a configuration naming Ann, a directory of Ann and Bob in the current folder.
struct TwoCopies : Fixture {
    TwoCopies() {
        write(Cnf, build::ConfigFile(Configured(Ann)));
        write("DIETPRS.PRS", build::PersonnelFile({Ann, Bob}));
        write("ANN.PRS", build::PersonDataFile());
        write("BOB.PRS", build::PersonDataFile());
    }
    // Start-up and the menu until the keys run out, which they must do at the menu.
    void run() {
        try {
            StartUp(state);
            MainMenu(state);
            ADD_FAILURE() << "the menu returned";
        } catch (const KeysExhausted&) {
        }
        EXPECT_EQ(row(5), "Configuration file available") << "back at the menu\n" << dump();
    }
    // The screen as it was when the program waited for key n, its rows joined so that a message
    // that wrapped at column 80 reads as one text.
    void screenAtKey(size_t n) {
        auto seen = std::make_shared<std::string>();
        keyboard.beforeKey[n] = [this, seen] {
            for (int r = 1; r <= TextScreen::Rows; ++r) *seen += text(r, 1, TextScreen::Cols);
        };
        shown.push_back(seen);
    }
    std::string shownAt(size_t i) const { return *shown.at(i); }
    std::vector<std::shared_ptr<std::string>> shown;
};

// Another copy picks Cy as the default person while this one has its form or its list open.
const std::string OtherCopysConfig = build::ConfigFile(Configured({"CY", "COLE", "OWL", "CY"}));

// What the screen says of the other copy's save, after the file's host path.
const std::string ChangedWhileTheFormWasOpen =
    "was saved by another copy of the program (or another program) while the settings form was open; "
    "nothing was changed";
const std::string ChangedBeforeOption4 =
    "is not the file this run read: it was changed, or another disk was put in, before option 4 "
    "started; nothing was changed";

struct Save {
    const char* what;
    std::vector<KeyItem> keys;  // from the menu; the last one answers the refusal's PRESS ANY KEY
    size_t otherSavesAt;        // the key before which the other copy saves
    std::string said;
};

const Save Saves[] = {
    {"option 4, the settings form", {"4", key::F10, "x"}, 1, ChangedWhileTheFormWasOpen},
    {"option 4, after a save at the menu", {"4", key::F10, "x"}, 0, ChangedBeforeOption4},
    {"option 8, the list of people", {"8", "3", key::Enter, "x"}, 1, ChangedMeanwhile},
    {"option 7.1, a new configuration", {"7", "1", "y", key::F10, "x"}, 3, ChangedMeanwhile},
};

TEST(SecondCopy, AConfigurationSaveNeverUndoesWhatAnotherCopySavedSinceTheFormOrListWasFilled) {
    for (const Save& c : Saves) {
        SCOPED_TRACE(c.what);
        TwoCopies f;
        f.keys(c.keys);
        f.keyboard.beforeKey[c.otherSavesAt] = [&] { f.write(Cnf, OtherCopysConfig); };
        f.screenAtKey(c.keys.size() - 1);
        f.run();
        EXPECT_EQ(f.read(Cnf), OtherCopysConfig) << "the other copy's save is kept, byte for byte";
        EXPECT_NE(f.shownAt(0).find(f.host(Cnf).string() + " " + c.said), std::string::npos) << f.shownAt(0);
        EXPECT_NE(f.shownAt(0).find("PRESS ANY KEY"), std::string::npos);
        // The next form or list starts from the other copy's configuration.
        EXPECT_EQ(TrimRight(f.state.config.Config.defaultFirstName), "CY");
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

// Option 5 writes to whatever disk is in the drive: a configuration there that this run did not
// read, another copy's save included, is another disk's as far as it can tell. It asks, and blames
// no one.
TEST(SecondCopy, OptionFiveAsksBeforeOverwritingWhatAnotherCopySaved) {
    struct Case {
        const char* what;
        const char* answer;
        std::string after;
    };
    const Case cases[] = {
        {"kept on a no", "n", OtherCopysConfig},
        {"overwritten on a yes", "y", build::ConfigFile(Configured(Ann))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoCopies f;
        f.keys({"5", key::Enter, c.answer});
        f.keyboard.beforeKey[1] = [&] { f.write(Cnf, OtherCopysConfig); };
        f.screenAtKey(2);
        f.run();
        EXPECT_EQ(f.read(Cnf), c.after);
        EXPECT_NE(f.shownAt(0).find("NU2-FIG.CNF on this disk holds other settings.  Overwrite it? <Y/N>"),
                  std::string::npos)
            << f.shownAt(0);
        EXPECT_EQ(f.shownAt(0).find("another copy"), std::string::npos);
    }
}

TEST(SecondCopy, WithNoOtherCopyEachSaveGoesThroughAndSoDoesTheNext) {
    // Bob, then Ann again: the second save stands on the file the first one wrote.
    TwoCopies f;
    f.keys({"8", "3", key::Enter, "8", "2", key::Enter});
    f.run();
    EXPECT_EQ(f.read(Cnf), build::ConfigFile(Configured(Ann)));
    for (const Save& c : Saves) {
        SCOPED_TRACE(c.what);
        TwoCopies g;
        std::vector<KeyItem> keys(c.keys.begin(), c.keys.end() - 1);  // no refusal to answer
        g.keys(keys);
        g.run();
        EXPECT_EQ(g.dump().find(ChangedMeanwhile), std::string::npos);
        EXPECT_NE(g.read(Cnf), "") << "saved";
    }
}

// A file the program will not touch, met inside an option, stops that option with its message
// and PRESS ANY KEY, leaves every file as it was, and the run goes on at the menu.
TEST(SecondCopy, ARefusalInsideAnOptionReturnsToTheMenu) {
    struct Case {
        const char* what;
        std::function<void(TwoCopies&)> arrange;
        std::vector<KeyItem> keys;
        std::string said;  // after the file's host path
    };
    const Case cases[] = {
        {"a link where the directory should be",
         [](TwoCopies& f) {
             std::filesystem::rename(f.host("DIETPRS.PRS"), f.host("REAL.PRS"));
             std::filesystem::create_symlink("REAL.PRS", f.host("DIETPRS.PRS"));
         },
         {"2", "x"},
         "DIETPRS.PRS is a symbolic link; this program does not follow links; nothing was changed"},
        {"a FIFO where the directory should be",
         [](TwoCopies& f) {
             std::filesystem::remove(f.host("DIETPRS.PRS"));
             ASSERT_EQ(::mkfifo(f.host("DIETPRS.PRS").c_str(), 0600), 0);
         },
         {"8", "x"},
         "DIETPRS.PRS is a FIFO, not a regular file; nothing was changed"},
        {"a directory too large to be one",
         [](TwoCopies& f) {
             f.write("DIETPRS.PRS", build::PersonnelFile({Ann, Bob}) + std::string(1 << 20, ' '));
         },
         {"2", "x"},
         "DIETPRS.PRS is " + std::to_string(build::PersonnelFile({Ann, Bob}).size() + (1 << 20)) +
             " bytes long, more than the " + std::to_string(Files::MaxFileBytes) +
             " this program reads; nothing was changed"},
        {"another copy holding the folder's lock through the save",
         [](TwoCopies& f) {
             const int other = ::open(f.dir.path().c_str(), O_RDONLY | O_DIRECTORY);
             ASSERT_GE(other, 0);
             // Taken once the list is up and held to the end of the test: the save waits, then gives up.
             f.keyboard.beforeKey[1] = [other] { ASSERT_EQ(::flock(other, LOCK_EX), 0); };
         },
         {"8", "3", key::Enter, "x"},
         "NU2-FIG.CNF is in use by another copy of the program; nothing was changed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoCopies f;
        c.arrange(f);
        const Tree before = Snapshot(f.dir.path());
        f.keys(c.keys);
        f.screenAtKey(c.keys.size() - 1);
        f.run();
        EXPECT_NE(f.shownAt(0).find(f.dir.path().string() + "/" + c.said), std::string::npos)
            << f.shownAt(0).substr(0, 320);
        EXPECT_NE(f.shownAt(0).find("PRESS ANY KEY"), std::string::npos) << f.shownAt(0);
        EXPECT_TRUE(f.keyboard.queue.empty());
        EXPECT_EQ(Snapshot(f.dir.path()), before) << "nothing changed";
    }
}

// At start-up a refusal still ends the run: without a configuration it can trust, there is no
// menu to go back to.
TEST(SecondCopy, ARefusalAtStartUpEndsTheRun) {
    TwoCopies f;
    std::filesystem::rename(f.host(Cnf), f.host("REAL.CNF"));
    std::filesystem::create_symlink("REAL.CNF", f.host(Cnf));
    ProgramExit e = ExpectExit([&] { StartUp(f.state); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "File error 75 (Path/File access error): " + f.host(Cnf).string() +
                             " is a symbolic link; this program does not follow links");
}

}  // namespace
}  // namespace nu::test
