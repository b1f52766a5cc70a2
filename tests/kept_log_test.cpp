// The names of kept copies and the lines of KEPT.LOG after years of copies and of hands: odd ones
// are passed over with a word, never the end of a run, and a full log makes room from the lines of
// copies that are gone.
#include "platform/disk/kept_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "command_run.h"
#include "fixture.h"
#include "healthy_files.h"
#include "platform/disk/kept_copies.h"
#include "platform/disk/sys.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

// The name is cut at its last stamp, so a file whose own name ends in something like a stamp keeps
// it: X.2026-12-20T183005.2025-01-01T000000 is a copy of X.2026-12-20T183005. The part before the
// stamp may hold several dots but may not be empty.
TEST(KeptLog, ACopysNameSplitsOnlyWhereItsStampIsADateAndATime) {
    struct Case {
        std::string name, file, stamp;  // file empty: no copy's name
    };
    // Each refused stamp breaks one rule, so a failure points at that rule. 2026-02-29 fails while
    // 2024-02-29 passes, because only 2024 is a leap year. T240000 fails on the hour and T126000
    // on the minute, 60, though 60 is allowed as a second. The count after the dash needs at least
    // one digit and nothing but digits. Its length has no limit, so a count must never be turned
    // into a machine integer without care.
    const Case cases[] = {
        {"ANNS.PRS.2026-12-20T183005", "ANNS.PRS", "2026-12-20T183005"},
        {"ANNS.PRS.2026-12-20T183005-2", "ANNS.PRS", "2026-12-20T183005-2"},
        {"DIETPRS.PRS.2026-12-20T101010-99999999999999999999", "DIETPRS.PRS",
         "2026-12-20T101010-99999999999999999999"},
        {"A.B.C.2024-02-29T235960", "A.B.C", "2024-02-29T235960"},  // a leap day, a leap second
        {"X.2026-12-20T183005.2025-01-01T000000", "X.2026-12-20T183005", "2025-01-01T000000"},
        {"DIETPRS.PRS.9999-99-99T999999", "", ""},
        {"DIETPRS.PRS.2026-02-29T120000", "", ""},
        {"DIETPRS.PRS.2026-13-01T120000", "", ""},
        {"DIETPRS.PRS.2026-04-31T120000", "", ""},
        {"DIETPRS.PRS.2026-12-00T120000", "", ""},
        {"DIETPRS.PRS.2026-12-20T240000", "", ""},
        {"DIETPRS.PRS.2026-12-20T126000", "", ""},
        {"DIETPRS.PRS.0000-01-01T000000", "", ""},
        {"DIETPRS.PRS.2026-12-20T183005-", "", ""},
        {"DIETPRS.PRS.2026-12-20T183005-x", "", ""},
        {"DIETPRS.PRS.2026-12-20T18300", "", ""},
        {".2026-12-20T183005", "", ""},
        {"KEPT.LOG", "", ""},
    };
    for (const Case& c : cases) {
        std::string file, stamp;
        // The return value is checked for good and bad names alike. What the two output strings
        // hold after a refusal is not asserted, so no caller should lean on it.
        EXPECT_EQ(SplitCopyName(c.name, file, stamp), !c.file.empty()) << c.name;
        if (c.file.empty()) continue;
        EXPECT_EQ(file, c.file) << c.name;
        EXPECT_EQ(stamp, c.stamp) << c.name;
    }
}

// Read as text, -9 would come after -10 and -100; read as numbers the order is 100, 10, 9, 2. A
// stamp without a count is the earliest of its second, and the time is compared before any count,
// so 183004-5 comes below a bare 183005. The count of twenty nines is more than 64 bits can hold.
TEST(KeptLog, StampsOrderByTimeThenByTheirCountReadAsANumberOfAnyLength) {
    // Each stamp was kept after the one below it.
    const std::vector<std::string> newestFirst = {
        "2027-01-01T000000",     "2026-12-20T183005-99999999999999999999",
        "2026-12-20T183005-100", "2026-12-20T183005-10",
        "2026-12-20T183005-9",   "2026-12-20T183005-2",
        "2026-12-20T183005",     "2026-12-20T183004-5",
    };
    // All 64 ordered pairs are tried, a stamp against itself among them. That makes the order
    // strict: exactly one of two different stamps is after the other, and no stamp is after
    // itself, which sorting relies on.
    for (size_t i = 0; i < newestFirst.size(); ++i)
        for (size_t j = 0; j < newestFirst.size(); ++j)
            EXPECT_EQ(StampAfter(newestFirst[i], newestFirst[j]), i < j)
                << newestFirst[i] << " / " << newestFirst[j];
    // Leading zeros do not change the number, so 02 and 2 are equal and neither is after the
    // other.
    EXPECT_FALSE(StampAfter("2026-12-20T183005-02", "2026-12-20T183005-2"));
    EXPECT_FALSE(StampAfter("2026-12-20T183005-2", "2026-12-20T183005-02"));
}

// A line is the name of the copy, a tab and the reason, with an optional second tab and the long
// name that a short-named copy stands for. Bad lines are reported by number, counted from 1.
TEST(KeptLog, LinesThatSayNothingUsableAreListedAndPassedOver) {
    const std::string log =
        "ANNS.PRS.2026-12-20T183005\t2\n"                     // 1
        "no tab here\n"                                       // 2
        "\t2\n"                                               // 3 no name
        "../../etc/passwd\t2\n"                               // 4 no plain name
        "NU00002A.PRS\t7.2\tDIETPRS.PRS.2026-12-21T101010\n"  // 5
        "NU00002B.PRS\t7.2\tDIETPRS.PRS.9999-99-99T999999\n"  // 6 long name no copy's
        "BOBS.PRS.2026-12-20T183005\t\n"                      // 7 no option
        "ANNS.PRS.2026-12-20T183005\trestore\n"               // 8 the later line wins
        "NU00002C.PRS\t2\tX.PRS.2026-12-21T101010\textra\n"   // 9 a fourth field
        "torn line at the end";                               // 10
    const KeptLogText parsed = ParseKeptLog(log);
    EXPECT_EQ(parsed.badLines, (std::vector<size_t>{2, 3, 4, 6, 7, 9, 10}));
    ASSERT_EQ(parsed.notes.size(), 2u);
    EXPECT_EQ(parsed.notes.at("ANNS.PRS.2026-12-20T183005").why, "restore");
    EXPECT_EQ(parsed.notes.at("NU00002A.PRS").longName, "DIETPRS.PRS.2026-12-21T101010");
}

// The output is compared byte for byte, so the surviving lines must keep both their text and their
// order in the log.
TEST(KeptLog, CompactingKeepsTheLastLineOfEachCopyStillThereAndTheHighestShortNumber) {
    struct Case {
        std::string what, log;
        std::set<std::string> present;
        std::string kept;
    };
    // In the last case only NU000002.PRS is still there. The line of NU000001 goes, but that of
    // NU000003 stays, since without it the highest short number to be read from the log would fall
    // from 3 to 2. In the bad-lines case the torn end has no tab and so cannot displace the good
    // line for the same copy.
    const Case cases[] = {
        {"copies gone",
         "A.PRS.2026-01-01T000000\t2\nB.PRS.2026-01-01T000000\t3\nC.PRS.2026-01-01T000000\t7.1\n",
         {"B.PRS.2026-01-01T000000", "KEPT.LOG"},
         "B.PRS.2026-01-01T000000\t3\n"},
        {"every copy gone", "A.PRS.2026-01-01T000000\t2\n", {}, ""},
        {"a copy noted twice",
         "A.PRS.2026-01-01T000000\t2\nA.PRS.2026-01-01T000000\trestore\n",
         {"A.PRS.2026-01-01T000000"},
         "A.PRS.2026-01-01T000000\trestore\n"},
        {"bad lines and a torn last one",
         "junk\nA.PRS.2026-01-01T000000\t2\nA.PRS.2026-01-01T0",
         {"A.PRS.2026-01-01T000000"},
         "A.PRS.2026-01-01T000000\t2\n"},
        {"short names: the highest stays though its copy is gone",
         "NU000001.PRS\t2\tA.PRS.2026-01-01T000000\nNU000003.PRS\t2\tB.PRS.2026-01-01T000000\n"
         "NU000002.PRS\t2\tC.PRS.2026-01-01T000000\n",
         {"NU000002.PRS"},
         "NU000003.PRS\t2\tB.PRS.2026-01-01T000000\nNU000002.PRS\t2\tC.PRS.2026-01-01T000000\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompactKeptLog(c.log, c.present), c.kept) << c.what;
        // Compacting its own result must change nothing, so a log may be compacted any number of
        // times without losing more lines.
        EXPECT_EQ(CompactKeptLog(c.kept, c.present), c.kept) << c.what << ": once more";
    }
}

// The listing over names and lines that once ended every backups and restore.
TEST(KeptLog, OddNamesAndLinesAreListedOrPassedOverWithAWordNeverAnAbort) {
    Fixture f;
    WriteHealthyFiles(f);
    f.write("NUTRONA-BACKUP/DIETPRS.PRS.2026-12-20T101010-99999999999999999999", "huge count");
    f.write("NUTRONA-BACKUP/DIETPRS.PRS.2026-12-20T101010-3", "third");
    f.write("NUTRONA-BACKUP/DIETPRS.PRS.9999-99-99T999999", "no date");
    f.write("NUTRONA-BACKUP/NU00000A.PRS", "short");
    // The overlong count also stands in a long name within the log, so both ways into the stamp
    // comparison are covered: names read from the folder and names read from a line.
    f.write("NUTRONA-BACKUP/KEPT.LOG",
            "NU00000A.PRS\t2\tANN.PRS.2026-12-20T101010-88888888888888888888888\n"
            "a line of nothing\n");
    CommandRun r = RunIn(f, {"backups"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The listing puts newer copies first, so a smaller offset in the output means a later copy.
    // The text ending in -3 cannot match inside the huge name, whose count starts with 9.
    const size_t huge = r.out.find("DIETPRS.PRS.2026-12-20T101010-99999999999999999999"),
                 third = r.out.find("DIETPRS.PRS.2026-12-20T101010-3"), shortOne = r.out.find("NU00000A.PRS");
    ASSERT_NE(huge, std::string::npos) << r.out;
    ASSERT_NE(third, std::string::npos) << r.out;
    EXPECT_LT(huge, third) << "the larger count is the later copy";
    EXPECT_NE(shortOne, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("9999-99-99"), std::string::npos) << "a stamp that is no date is no newest copy";
    EXPECT_NE(r.err.find("warning: DIETPRS.PRS.9999-99-99T999999 is named as no copy is"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("warning: KEPT.LOG line 2 is no note of a kept copy; passed over"),
              std::string::npos)
        << r.err;
    // restore takes the newest real copy.
    CommandRun back = RunIn(f, {"restore", "DIETPRS.PRS"});
    // The copies were written as plain files, so restore has to fail. The name in its message is
    // what tells which copy it picked: the one with the huge count, not -3 and not the one dated
    // 9999.
    EXPECT_EQ(back.status, 1) << "the copy is no directory: " << back.err;
    EXPECT_NE(back.err.find("DIETPRS.PRS.2026-12-20T101010-99999999999999999999 is not a usable"),
              std::string::npos)
        << back.err;
}

TEST(KeptLog, AFolderOfThousandsOfOddNamesSaysTenAndCountsTheRest) {
    Fixture f;
    WriteHealthyFiles(f);
    // Month 99 makes each of the 25 names, days 10 to 34, unfit as a copy's name. Ten get a
    // warning of their own and the other 15 are only counted.
    for (int i = 0; i < 25; ++i)
        f.write("NUTRONA-BACKUP/X.PRS.2026-99-" + std::to_string(10 + i) + "T000000", "");
    CommandRun r = RunIn(f, {"backups"});
    EXPECT_EQ(r.status, 0);
    size_t lines = 0;
    // The semicolon is part of the search text, so the closing line with the count of the rest is
    // not taken for an eleventh warning.
    for (size_t at = r.err.find("; passed over"); at != std::string::npos;
         at = r.err.find("; passed over", at + 1))
        ++lines;
    EXPECT_EQ(lines, 10u) << r.err;
    EXPECT_NE(r.err.find("and 15 more passed over in <dir>/NUTRONA-BACKUP"), std::string::npos) << r.err;
}

// A log grown to its limit by years of copies, most of them removed since.
class FullLog : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = dir.path() / "BACKUP";
        fs::create_directories(folder);
    }
    // A hook set by a test holds references to that test's locals, so it must be gone before the
    // next test runs, even when a failed assertion leaves the body early.
    void TearDown() override { sys::SetHook({}); }
    static std::string Name(size_t i) { return "P" + std::to_string(i) + ".PRS.2026-12-20T120000"; }
    void Put(const std::string& name, const std::string& bytes) {
        FILE* out = std::fopen((folder / name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    // A missing log gives a marker text instead of an empty string, so a test can tell no log from
    // an empty one.
    std::string Log() {
        std::string text;
        FILE* in = std::fopen((folder / KeptLogName).c_str(), "rb");
        if (!in) return "<none>";
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) text.append(buf, n);
        std::fclose(in);
        return text;
    }
    // The log is reached through a descriptor of its folder, opened afresh for each call. errno is
    // copied before close, which could overwrite it, and it means something only when the result
    // is false.
    bool Note(const std::string& line, int* err = nullptr) {
        const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool ok = AppendKeptLine(d, line);
        if (err) *err = errno;
        ::close(d);
        return ok;
    }
    TempDir dir;
    fs::path folder;
};

TEST_F(FullLog, DeletingCopiesFreesRoomForTheNextLine) {
    // Filled to within a line of the limit; a copy in ten still there.
    std::set<size_t> there;
    std::string log;
    // Each line is shorter than 40 bytes, so the loop stops below the limit with at most 40 bytes
    // free. The line added later is 85 bytes long and cannot fit unless old lines go first.
    for (size_t i = 0; log.size() + 40 < KeptLogLimit; ++i) {
        if (i % 10 == 0) there.insert(i);
        log += Name(i) + "\t2\n";
    }
    for (size_t i : there) Put(Name(i), "copy");
    Put(KeptLogName, log);
    const std::string line = std::string(60, 'N') + ".PRS.2027-01-01T000000\t2\n";
    ASSERT_TRUE(Note(line));
    const std::string now = Log();
    // One line in ten survives, so about a tenth of the limit plus the new line is expected; a
    // fifth leaves slack for the varying length of the numbers.
    EXPECT_LT(now.size(), KeptLogLimit / 5);
    // The new line must follow directly on the end of a kept line, with neither a gap nor a torn
    // piece between them.
    EXPECT_TRUE(now.ends_with("0\t2\n" + line)) << now.substr(now.size() - 200);
    const KeptLogText parsed = ParseKeptLog(now);
    EXPECT_TRUE(parsed.badLines.empty());
    EXPECT_EQ(parsed.notes.size(), there.size() + 1);
    for (size_t i : there) EXPECT_TRUE(parsed.notes.count(Name(i))) << Name(i);
}

// No line can be dropped here, so compacting frees nothing. The caller gets false with EFBIG, and
// the log must be the same to the byte.
TEST_F(FullLog, StillFullWithEveryCopyThereTheLineIsRefusedAndTheLogStays) {
    std::string log;
    std::set<size_t> all;
    for (size_t i = 0; log.size() + 40 < KeptLogLimit; ++i) {
        all.insert(i);
        log += Name(i) + "\t2\n";
    }
    for (size_t i : all) Put(Name(i), "");
    Put(KeptLogName, log);
    int err = 0;
    EXPECT_FALSE(Note(std::string(60, 'N') + ".PRS.2027-01-01T000000\t2\n", &err));
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(Log(), log);
}

TEST_F(FullLog, ALogMadeForALineThatCannotBeWrittenIsTakenAwayAgain) {
    for (int failing : {ENOSPC, EIO}) {
        // The hook's result is the errno the call is to fail with, and 0 lets the call go ahead.
        // Only the write fails, so the log has already been created by then and has to be removed
        // again.
        sys::SetHook([&](const sys::Event& e) { return e.call == sys::Call::Pwrite ? failing : 0; });
        int err = 0;
        EXPECT_FALSE(Note("A.PRS.2026-01-01T000000\t2\n", &err));
        sys::SetHook({});
        EXPECT_EQ(err, failing);
        EXPECT_FALSE(fs::exists(folder / KeptLogName)) << std::strerror(failing);
    }
    // A log that was there already stays, as it was.
    Put(KeptLogName, "B.PRS.2026-01-01T000000\t2\n");
    // The same failure on an older log must not take the clean-up path above: removing that file
    // would lose the notes of earlier copies.
    sys::SetHook([&](const sys::Event& e) { return e.call == sys::Call::Pwrite ? ENOSPC : 0; });
    EXPECT_FALSE(Note("A.PRS.2026-01-01T000000\t2\n"));
    sys::SetHook({});
    EXPECT_EQ(Log(), "B.PRS.2026-01-01T000000\t2\n");
}

}  // namespace
}  // namespace nu::test
