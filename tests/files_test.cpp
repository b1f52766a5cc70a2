/*
 * Runs the files layer on real temporary directories and checks what is on disk afterwards as well
 * as the returned results. The first tests turn DOS paths into host paths; the later ones go
 * through the open slot, whole-file replacement and creation, and directory listing. In the slot,
 * OpenRecords picks the file and record length, WriteRecord holds changes back, Sync puts them in
 * the file together and Close drops those not yet synced. Host errors that are hard to bring about
 * are injected per operation through FaultyFiles. Tests make directories of their own, so no files
 * pass from one to the next.
 */
#include "platform/disk/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "fixture.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// directory_iterator gives entries in no set order, so they are sorted to be compared with a fixed
// list. Names that start with a dot are included, which lets the tests see a scratch file left
// behind.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Drive A: mapped to a directory of its own, everything else in the current directory.
struct TwoPlaces {
    TempDir driveA, current;
    FaultyFiles files{HostMapping({{'A', driveA.path().string()}}), current.path().string()};
};

// HostPath works out a name whether or not the file exists: parts found on disk take the disk's
// spelling and the rest stay as written. In A:\FOOD\..\..\..\CATTY.DAT the first .. takes FOOD
// away and the other two find nothing to take, which leaves CATTY.DAT in the drive's root.
TEST(DosPaths, MapToHostPaths) {
    TwoPlaces t;
    Put(t.driveA.path() / "FOOD" / "CATTY.DAT", "c");
    Put(t.driveA.path() / "people" / "dietprs.prs", "p");
    const fs::path a = t.driveA.path(), c = t.current.path();
    struct Case {
        std::string dos;
        fs::path host;
    } cases[] = {
        {"A:\\FOOD\\CATTY.DAT", a / "FOOD" / "CATTY.DAT"},
        {"a:/food/catty.dat", a / "FOOD" / "CATTY.DAT"},            // either separator, any case
        {"A:\\PEOPLE\\DIETPRS.PRS", a / "people" / "dietprs.prs"},  // a lower-case host copy
        {"A:\\FOOD\\NEW.DAT", a / "FOOD" / "NEW.DAT"},              // new names as written
        {"A:\\food\\new.dat", a / "FOOD" / "new.dat"},
        {"A:\\NEWDIR\\X.DAT", a / "NEWDIR" / "X.DAT"},
        {"A:FOOD\\CATTY.DAT", a / "FOOD" / "CATTY.DAT"},
        {"A:\\.\\FOOD\\\\CATTY.DAT", a / "FOOD" / "CATTY.DAT"},
        {"A:\\..\\..\\ETC\\PASSWD", a / "ETC" / "PASSWD"},  // never above the drive's root
        {"A:\\FOOD\\..\\..\\..\\CATTY.DAT", a / "CATTY.DAT"},
        {"A:\\", a},
        {"B:\\X.DAT", c / "X.DAT"},  // an unmapped drive is the current directory
        {"X.DAT", c / "X.DAT"},
        {"\\X.DAT", c / "X.DAT"},
        {"..\\X.DAT", c / "X.DAT"},
        {"", c},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.dos);
        EXPECT_EQ(fs::path(t.files.HostPath(k.dos)), k.host);
    }
}

TEST(DosPaths, AMappedFolderTakesItsPathsAndTheDeepestFolderWins) {
    TempDir drive, clinic, food, current;
    HostMapping m({{'A', drive.path().string()}});
    // For A:\FOOD\FRUIT\APPLE.DAT both FOOD and FOOD\FRUIT match, and the two-part folder wins
    // though it is listed later. FRUITS is not FRUIT, so that path falls back to FOOD and keeps
    // FRUITS as a subfolder. The slash that ends the last entry must not change the result.
    m.folders = {{'A', {"FOOD"}, clinic.path().string()},
                 {'A', {"PEOPLE"}, clinic.path().string()},
                 {'A', {"FOOD", "FRUIT"}, food.path().string()},
                 {'C', {"DIET"}, clinic.path().string() + "/"}};
    Put(clinic.path() / "catty.dat", "c");
    Files files(m, current.path().string());
    const fs::path a = drive.path(), k = clinic.path(), f = food.path(), c = current.path();
    struct Case {
        std::string dos;
        fs::path host;
    } cases[] = {
        {"A:\\FOOD\\CATTY.DAT", k / "catty.dat"},  // the folder's names matched without regard to case
        {"a:/food/", k},
        {"A:\\Food\\Sub\\X.DAT", k / "Sub" / "X.DAT"},
        {"A:\\PEOPLE\\DIETPRS.PRS", k / "DIETPRS.PRS"},
        {"A:\\FOOD\\FRUIT\\APPLE.DAT", f / "APPLE.DAT"},  // the deepest folder wins, in any order
        {"A:\\FOOD\\FRUITS\\APPLE.DAT", k / "FRUITS" / "APPLE.DAT"},
        {"A:\\FOODS\\X.DAT", a / "FOODS" / "X.DAT"},           // a whole name, not a prefix of one
        {"A:\\X.DAT", a / "X.DAT"},                            // the rest of the drive keeps its own line
        {"A:\\PEOPLE\\..\\FOOD\\CATTY.DAT", k / "catty.dat"},  // settled on the DOS path first
        {"A:\\FOOD\\..\\..\\ETC\\PASSWD", a / "ETC" / "PASSWD"},
        {"A:\\FOOD\\..\\..\\FOOD\\..\\..\\CATTY.DAT", a / "CATTY.DAT"},
        {"C:\\DIET\\CATTY.DAT", k / "catty.dat"},  // a folder of a drive that has no line
        {"C:\\X.DAT", c / "X.DAT"},
        {"\\FOOD\\X.DAT", c / "FOOD" / "X.DAT"},  // no drive: the current directory
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(e.dos);
        EXPECT_EQ(fs::path(files.HostPath(e.dos)), e.host);
    }
    // Reading goes to the same place as the names do.
    EXPECT_TRUE(files.TestOpen("A:\\FOOD\\CATTY.DAT").ok());
    EXPECT_TRUE(files.TestOpen("C:\\DIET\\CATTY.DAT").ok());
    // catty.dat stands in the clinic directory alone, so mapping folders of A: must not make their
    // files show in the drive's root.
    EXPECT_FALSE(files.TestOpen("A:\\CATTY.DAT").ok());
}

TEST(DosPaths, NewFilesTakeTheNameAsWritten) {
    TwoPlaces t;
    ASSERT_TRUE(t.files.OpenRecords("a:\\Mixed.Dat", 10).ok());
    ASSERT_TRUE(t.files.WriteRecord(1, "X").ok());
    ASSERT_TRUE(t.files.Sync().ok());
    t.files.Close();
    EXPECT_EQ(Names(t.driveA.path()), std::vector<std::string>{"Mixed.Dat"});
    // Opening it again under another spelling finds the same file.
    ASSERT_TRUE(t.files.OpenRecords("A:\\MIXED.DAT", 10).ok());
    EXPECT_EQ(Names(t.driveA.path()), std::vector<std::string>{"Mixed.Dat"});
}

TEST(FileErrors, HostErrorsMapToTheProgramsNumbers) {
    Fixture f;
    f.write("AFILE", "x");
    f.mkdir("ADIR");
    f.write("ADIR/KEEP.DAT", "k");
    // The last part of a path gives 53 when it is missing or is a directory where a file is
    // needed; a missing or non-directory part before it gives 76. Running out of descriptors gives
    // 67, both for the process (EMFILE) and for the system (ENFILE).
    struct Case {
        std::string what;
        std::function<FileResult(FaultyFiles&)> op;
        int error;
    } cases[] = {
        {"missing file", [](FaultyFiles& x) { return x.TestOpen("MISSING.DAT"); }, 53},
        {"missing directory", [](FaultyFiles& x) { return x.TestOpen("C:\\NODIR\\MISSING.DAT"); }, 76},
        {"file in place of a directory", [](FaultyFiles& x) { return x.TestOpen("AFILE\\X.DAT"); }, 76},
        {"directory in place of a file", [](FaultyFiles& x) { return x.TestOpen("ADIR"); }, 53},
        {"open in a missing directory", [](FaultyFiles& x) { return x.OpenRecords("NODIR\\X.DAT", 68); }, 76},
        {"delete a missing file", [](FaultyFiles& x) { return x.Delete("MISSING.DAT"); }, 53},
        {"delete in a missing directory", [](FaultyFiles& x) { return x.Delete("NODIR\\X.DAT"); }, 76},
        {"delete a directory", [](FaultyFiles& x) { return x.Delete("ADIR"); }, 53},
        {"read a missing file",
         [](FaultyFiles& x) {
             std::string s;
             return x.ReadWhole("MISSING.DAT", s);
         },
         53},
        {"too many files",
         [](FaultyFiles& x) {
             x.InjectFault(FileOp::TestOpen, EMFILE);
             return x.TestOpen("AFILE");
         },
         67},
        {"too many files on the system",
         [](FaultyFiles& x) {
             x.InjectFault(FileOp::Open, ENFILE);
             return x.OpenRecords("AFILE", 1);
         },
         67},
        {"device error",
         [](FaultyFiles& x) {
             x.InjectFault(FileOp::Delete, EIO);
             return x.Delete("AFILE");
         },
         doserr::DeviceIO},
    };
    // One fixture serves all cases, which works because every operation here has to fail and leave
    // the files as they were; the checks after the loop depend on it.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        FileResult r = k.op(f.files);
        EXPECT_EQ(r.error, k.error);
        EXPECT_NE(r.hostErrno, 0);
        EXPECT_FALSE(r.hostPath.empty());
    }
    EXPECT_FALSE(f.exists("NODIR")) << "a failed open creates no directory";
    EXPECT_TRUE(f.exists("AFILE"));
    EXPECT_TRUE(f.exists("ADIR/KEEP.DAT")) << "a directory is never deleted";
    // The numbers for a missing file, a missing path and too many files can be trapped; device and
    // disk-full errors cannot, nor can 0, which is no error.
    EXPECT_TRUE(IsTrappable(53) && IsTrappable(67) && IsTrappable(76));
    EXPECT_FALSE(IsTrappable(doserr::DeviceIO) || IsTrappable(doserr::DiskFull) || IsTrappable(0));
}

TEST(FileErrors, FaultsSkipAndRepeatAsAsked) {
    Fixture f;
    f.write("A.DAT", "x");
    // One call is let through, the next two fail with EIO, told as 57, and the fourth works again,
    // which gives 0, 57, 57, 0.
    f.files.InjectFault(FileOp::TestOpen, EIO, 1, 2);
    std::vector<int> errors;
    for (int i = 0; i < 4; ++i) errors.push_back(f.files.TestOpen("A.DAT").error);
    EXPECT_EQ(errors, (std::vector<int>{0, 57, 57, 0}));
    f.files.InjectFault(FileOp::TestOpen, EIO, 0, 0);
    EXPECT_TRUE(f.files.TestOpen("A.DAT").ok()) << "a fault for no operation is none";
}

// The file's 100 bytes hold one whole record of 68, and a part record does not count in
// RecordsInFile. Record 2 covers bytes 68 to 135: 32 from the file, then 36 NULs. A read past the
// end still succeeds, and pastEnd is what tells the caller.
TEST(Records, ReadPastTheEndGivesNulBytes) {
    Fixture f;
    std::string bytes(100, 'x');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 26);
    f.write("R.DAT", bytes);
    ASSERT_TRUE(f.files.OpenRecords("R.DAT", 68).ok());
    EXPECT_EQ(f.files.RecordsInFile(), 1);

    std::string rec;
    // Starts as true so that the first read has to clear it.
    bool pastEnd = true;
    ASSERT_TRUE(f.files.ReadRecord(1, rec, &pastEnd).ok());
    EXPECT_EQ(rec, bytes.substr(0, 68));
    EXPECT_FALSE(pastEnd);
    ASSERT_TRUE(f.files.ReadRecord(2, rec, &pastEnd).ok());
    EXPECT_EQ(rec, bytes.substr(68) + std::string(36, '\0'));
    EXPECT_TRUE(pastEnd);
    ASSERT_TRUE(f.files.ReadRecord(9, rec, &pastEnd).ok());
    EXPECT_EQ(rec, std::string(68, '\0'));
    EXPECT_TRUE(pastEnd);
    EXPECT_EQ(f.read("R.DAT"), bytes) << "reading never changes the file";
}

TEST(Records, WriteChangesExactlyItsRecordAndNeverShortens) {
    Fixture f;
    const std::string before(476, '.');
    f.write("R.DAT", before);
    ASSERT_TRUE(f.files.OpenRecords("R.DAT", 68).ok());

    ASSERT_TRUE(f.files.WriteRecord(3, "SHORT").ok());
    ASSERT_TRUE(f.files.WriteRecord(5, std::string(80, 'L')).ok());
    EXPECT_EQ(f.read("R.DAT"), before) << "records reach the file together, at the flush";
    ASSERT_TRUE(f.files.Sync().ok());

    // The 476 bytes are 7 records of 68, and record n starts at (n - 1) * 68: record 3 at 136,
    // record 5 at 272. A short record is filled up with spaces, 5 + 63 = 68, and one of 80 bytes
    // is cut to 68.
    std::string want = before;
    want.replace(136, 68, "SHORT" + std::string(63, ' '));
    want.replace(272, 68, std::string(68, 'L'));
    EXPECT_EQ(f.read("R.DAT"), want);

    ASSERT_TRUE(f.files.WriteRecord(1, "ONE").ok());
    ASSERT_TRUE(f.files.Sync().ok());
    EXPECT_EQ(f.read("R.DAT").size(), 476u);
    ASSERT_TRUE(f.files.WriteRecord(2, "DROPPED").ok());
    f.files.Close();
    EXPECT_EQ(f.read("R.DAT").substr(68, 68), before.substr(68, 68)) << "a write never flushed is dropped";
}

TEST(Records, WritePastTheEndGrowsTheFile) {
    Fixture f;
    ASSERT_TRUE(f.files.OpenRecords("NEW.DAT", 10).ok());
    EXPECT_EQ(f.files.RecordsInFile(), 0);
    ASSERT_TRUE(f.files.WriteRecord(3, "THIRD").ok());
    EXPECT_FALSE(f.exists("NEW.DAT")) << "a missing file is made whole at the save, never empty before it";
    ASSERT_TRUE(f.files.Sync().ok());
    // Record 3 of length 10 starts at byte 20, so the two records never written become 20 NULs,
    // whereas the short text itself is filled up with spaces.
    EXPECT_EQ(f.read("NEW.DAT"), std::string(20, '\0') + "THIRD     ");
    EXPECT_EQ(f.files.RecordsInFile(), 3);
}

TEST(Records, AMissingFileOpenedAndLeftUnsavedIsNeverMade) {
    Fixture f;
    ASSERT_TRUE(f.files.OpenRecords("NEW.DAT", 10).ok());
    // With no record written, Sync has nothing to save and makes no file. The record written after
    // it is dropped by Close.
    ASSERT_TRUE(f.files.Sync().ok());
    ASSERT_TRUE(f.files.WriteRecord(1, "DROPPED").ok());
    f.files.Close();
    EXPECT_EQ(Names(f.dir.path()), std::vector<std::string>{});
}

TEST(Records, OpeningClosesWhatWasOpen) {
    Fixture f;
    f.write("ONE.DAT", "1111");
    f.write("TWO.DAT", "2222");
    ASSERT_TRUE(f.files.OpenRecords("ONE.DAT", 4).ok());
    // No Close is needed in between: opening swaps the slot over, with its path and record length.
    // Record 2 is now bytes 2 and 3 of TWO.DAT.
    ASSERT_TRUE(f.files.OpenRecords("TWO.DAT", 2).ok());
    EXPECT_EQ(f.files.OpenDosPath(), "TWO.DAT");
    EXPECT_EQ(f.files.RecordLength(), 2);
    std::string rec;
    ASSERT_TRUE(f.files.ReadRecord(2, rec).ok());
    EXPECT_EQ(rec, "22");
    f.files.Close();
    EXPECT_FALSE(f.files.IsOpen());
    EXPECT_FALSE(f.files.ReadRecord(1, rec).ok()) << "no record of a closed slot";
    EXPECT_FALSE(f.files.WriteRecord(1, "x").ok());
}

TEST(Records, ReadOnlyFileOpensAndRefusesWrites) {
    Fixture f;
    f.write("RO.DAT", "ABCDEFGH");
    ::chmod(f.host("RO.DAT").c_str(), 0444);
    // A privileged run writes whatever the mode says: the host refusal is then simulated.
    if (::geteuid() == 0) f.files.InjectFault(FileOp::Open, EACCES);

    // The open succeeds for a file that may only be read; the refusal comes at WriteRecord,
    // without waiting for a Sync.
    ASSERT_TRUE(f.files.OpenRecords("RO.DAT", 4).ok());
    std::string rec;
    ASSERT_TRUE(f.files.ReadRecord(2, rec).ok());
    EXPECT_EQ(rec, "EFGH");
    FileResult w = f.files.WriteRecord(1, "XXXX");
    EXPECT_EQ(w.error, doserr::PermissionDenied);
    EXPECT_FALSE(IsTrappable(w.error));
    EXPECT_EQ(f.read("RO.DAT"), "ABCDEFGH");
}

TEST(ReplaceWhole, ReplacesAndKeepsThePermissions) {
    Fixture f;
    f.write("C.CNF", "OLD CONTENTS");
    ::chmod(f.host("C.CNF").c_str(), 0604);
    ASSERT_TRUE(f.files.ReplaceWhole("c.cnf", "NEW").ok());
    EXPECT_EQ(f.read("C.CNF"), "NEW") << "a shorter replacement is the whole file";
    // Creation under a umask of 022 would give 0644, so 0604 shows that the old file's mode was
    // carried over.
    EXPECT_EQ(ModeOf(f.host("C.CNF")), 0604u);
    EXPECT_EQ(Names(f.dir.path()), std::vector<std::string>{"C.CNF"});

    ASSERT_TRUE(f.files.ReplaceWhole("FRESH.CNF", "F").ok());
    EXPECT_EQ(f.read("FRESH.CNF"), "F");
    // umask can only be read by setting it, so it is set to 0 and put back at once. The file above
    // was made before that, under the real mask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(f.host("FRESH.CNF")), 0666u & ~mask);
}

TEST(ReplaceWhole, EveryNameOfTheFileGetsTheNewContents) {
    Fixture f;
    f.write("C.CNF", "OLD");
    // A second name stays a name of the same file: it is rewritten in place, not swapped away.
    fs::create_hard_link(f.host("C.CNF"), f.host("SNAPSHOT"));
    ASSERT_TRUE(f.files.ReplaceWhole("C.CNF", "NEW").ok());
    // Putting a new file in place by rename would leave SNAPSHOT holding OLD and bring the link
    // count down to 1.
    EXPECT_EQ(f.read("SNAPSHOT"), "NEW");
    EXPECT_EQ(f.read("C.CNF"), "NEW");
    EXPECT_EQ(fs::hard_link_count(f.host("C.CNF")), 2u);
    EXPECT_EQ(Names(f.dir.path()), (std::vector<std::string>{"C.CNF", "SNAPSHOT"})) << "no record is left";
}

TEST(ReplaceWhole, FailureLeavesTheOldFile) {
    // Whichever of the three steps runs out of space, the old bytes must still be there with no
    // scratch file beside them. The new contents are longer than the old, so a partial write would
    // show.
    for (FileOp op : {FileOp::Replace, FileOp::Write, FileOp::Sync}) {
        SCOPED_TRACE(static_cast<int>(op));
        Fixture f;
        f.write("C.CNF", "OLD CONTENTS");
        f.files.InjectFault(op, ENOSPC);
        FileResult r = f.files.ReplaceWhole("C.CNF", std::string(5000, 'N'));
        EXPECT_EQ(r.error, doserr::DiskFull);
        EXPECT_EQ(f.read("C.CNF"), "OLD CONTENTS");
        EXPECT_EQ(Names(f.dir.path()), std::vector<std::string>{"C.CNF"});
    }
    Fixture g;
    FileResult r = g.files.ReplaceWhole("NODIR\\C.CNF", "x");
    EXPECT_EQ(r.error, 76);
}

TEST(ReplaceWhole, TheSlotSeesTheNewContents) {
    Fixture f;
    f.write("C.CNF", "AAAABBBB");
    ASSERT_TRUE(f.files.OpenRecords("C.CNF", 4).ok());
    ASSERT_TRUE(f.files.ReplaceWhole("C.CNF", "CCCCDDDD").ok());
    ASSERT_TRUE(f.files.IsOpen());
    std::string rec;
    // Read through the slot opened before the replacement. DDDD is bytes 4 to 7 of the new
    // contents; BBBB would mean the slot still holds the old ones.
    ASSERT_TRUE(f.files.ReadRecord(2, rec).ok());
    EXPECT_EQ(rec, "DDDD");
}

TEST(ReplaceWhole, ALinkIsRefusedAndItsTargetKept) {
    Fixture f;
    f.write("real/C.CNF", "OLD");
    fs::create_symlink(f.host("real/C.CNF"), f.host("C.CNF"));
    FileResult r = f.files.ReplaceWhole("C.CNF", "NEW");
    EXPECT_EQ(r.error, doserr::PathFileAccess);
    EXPECT_EQ(r.detail, "is a symbolic link; this program does not follow links");
    // The link must survive too: a rename over the name would replace the link itself and leave
    // the target untouched.
    EXPECT_TRUE(fs::is_symlink(f.host("C.CNF")));
    EXPECT_EQ(f.read("real/C.CNF"), "OLD");
}

TEST(CreateWhole, MakesANewFileWhole) {
    Fixture f;
    ASSERT_TRUE(f.files.CreateWhole("NU2-FIG.CNF", "NEW").ok());
    EXPECT_EQ(f.read("NU2-FIG.CNF"), "NEW");
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(f.host("NU2-FIG.CNF")), 0666u & ~mask);
    EXPECT_EQ(Names(f.dir.path()), std::vector<std::string>{"NU2-FIG.CNF"});
}

// Anything under the name, even in another case or as a link that leads nowhere, makes the
// creation fail with EEXIST. For the dangling link, a file made at its target would show as WHERE
// in the second listing.
TEST(CreateWhole, NeverReplacesWhatStandsUnderTheName) {
    struct Case {
        std::string name;
        std::function<void(Fixture&)> put;
        std::vector<std::string> names;  // what the directory holds, before and after
    };
    const std::vector<Case> cases = {
        {"a file", [](Fixture& f) { f.write("NU2-FIG.CNF", "OLD"); }, {"NU2-FIG.CNF"}},
        {"an empty file", [](Fixture& f) { f.write("NU2-FIG.CNF", ""); }, {"NU2-FIG.CNF"}},
        {"the name in lower case", [](Fixture& f) { f.write("nu2-fig.cnf", "OLD"); }, {"nu2-fig.cnf"}},
        {"a link to a file",
         [](Fixture& f) {
             f.write("real/OTHER", "OLD");
             fs::create_symlink(f.host("real/OTHER"), f.host("NU2-FIG.CNF"));
         },
         {"NU2-FIG.CNF", "real"}},
        {"a dangling link",
         [](Fixture& f) { fs::create_symlink(f.host("WHERE"), f.host("NU2-FIG.CNF")); },
         {"NU2-FIG.CNF"}},
        {"a directory", [](Fixture& f) { fs::create_directory(f.host("NU2-FIG.CNF")); }, {"NU2-FIG.CNF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.put(f);
        ASSERT_EQ(Names(f.dir.path()), c.names);
        FileResult r = f.files.CreateWhole("NU2-FIG.CNF", "NEW");
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.hostErrno, EEXIST);
        EXPECT_EQ(Names(f.dir.path()), c.names);
        for (const auto& e : fs::recursive_directory_iterator(f.dir.path())) {
            // symlink_status does not follow links, so only real files are read; by default the
            // iterator does not go into linked directories either.
            if (!fs::is_regular_file(e.symlink_status())) continue;
            EXPECT_NE(f.read(fs::relative(e.path(), f.dir.path()).string()), "NEW");
        }
    }
}

TEST(List, WildcardsAndNoMatch) {
    Fixture f;
    for (std::string name : {"CATTY.DAT", "FRUIT.DAT", "FRUIT", "NOTES.TXT"}) f.write("FOOD/" + name, "x");
    f.mkdir("FOOD/SUB");
    struct Case {
        std::string spec;
        std::vector<std::string> names;
    } cases[] = {
        {"C:\\FOOD\\*.*", {"CATTY.DAT", "FRUIT", "FRUIT.DAT", "NOTES.TXT", "SUB"}},
        {"C:\\FOOD\\", {"CATTY.DAT", "FRUIT", "FRUIT.DAT", "NOTES.TXT", "SUB"}},
        {"food/*.dat", {"CATTY.DAT", "FRUIT.DAT"}},
        {"FOOD\\?????.DAT", {"CATTY.DAT", "FRUIT.DAT"}},
        {"FOOD\\FRUIT.*", {"FRUIT", "FRUIT.DAT"}},
        {"FOOD\\*.", {"FRUIT", "SUB"}},
        {"FOOD\\f*", {"FRUIT", "FRUIT.DAT"}},
        {"FOOD\\NOTES.TXT", {"NOTES.TXT"}},
        {"FOOD\\*.PRS", {}},
        {"NODIR\\*.*", {}},
        {"C:\\FOOD\\NOTES.TXT\\", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.spec);
        std::vector<DirEntry> entries;
        uint64_t freeBytes = 0;
        FileResult r = f.files.List(k.spec, entries, freeBytes);
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.name);
        EXPECT_EQ(names, k.names);
        // No match is an error, 53, and a missing directory gives this number too, not the 76 that
        // opening a file there gives.
        EXPECT_EQ(r.error, k.names.empty() ? 53 : 0);
        for (const auto& e : entries) EXPECT_EQ(e.isDirectory, e.name == "SUB") << e.name;
        if (!k.names.empty()) {
            EXPECT_GT(freeBytes, 0u);
        }
    }
}

// Empty names, . and .., separators, a drive colon and control bytes are refused, while spaces and
// several dots pass.
TEST(PlainFileNames, OnlyANameInTheDirectory) {
    for (std::string good : {"DEMO.PRS", "A", "MY FILE", "X.Y.Z"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
    // The NUL case gives its length, 3, because a string made from the literal alone would end
    // after A.
    for (std::string bad :
         {std::string(), std::string("."), std::string(".."), std::string("..\\X"), std::string("A/B"),
          std::string("C:X"), std::string("A\0B", 3), std::string("A\tB"), std::string("\x7f")})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

}  // namespace
}  // namespace nu::test
