// Links, special files, sizes and a second copy: what the files layer refuses, and that nothing
// outside the directories (nor inside them) changes when it does.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "files/settings_file.h"
#include "fixture.h"
#include "platform/disk/beneath.h"
#include "platform/disk/files.h"
#include "platform/plain_text.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

// Both files that Places puts outside the root hold these bytes, so a write that escapes through a
// link shows as a failed comparison.
const std::string Secret = "somebody else's file\n";

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// It is bind that makes the entry in the directory, and closing the descriptor leaves it there.
// The path has to fit in sun_path, since snprintf cuts a longer one.
void MakeSocket(const fs::path& p) {
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
}

// The program's directory (root) and, beside it, a directory that is nobody's business.
struct Places {
    // Must stay ahead of root and outside: members are initialised in the order they are declared,
    // and both paths are built from this one.
    TempDir tmp;
    fs::path root = tmp.path() / "root", outside = tmp.path() / "outside";
    // PEOPLE is left empty because fs::remove, which two cases use before putting a link in its
    // place, takes only an empty directory. The outside ANN.PRS gives such a link something real
    // to reach, so following it would succeed.
    Places() {
        fs::create_directories(root / "PEOPLE");
        Put(outside / "TARGET", Secret);
        Put(outside / "ANN.PRS", Secret);
    }
    // lstat looks at the entry itself, so a link is told as a link whatever it points to. Contents
    // are added for regular files alone; opening a FIFO to read would wait for a writer.
    std::string Describe(const fs::path& p) const {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return "missing";
        if (S_ISLNK(st.st_mode)) return "link";
        if (S_ISREG(st.st_mode)) return "file:" + Slurp(p);
        return KindText(st.st_mode);
    }
};

using Op = std::function<FileResult(Files&)>;

// The first step that fails ends the save and its result is returned, so a refusal at the open
// means no record was written. The record waits in the slot until Sync puts it in the file.
FileResult Save(Files& f, const char* path) {
    if (FileResult r = f.OpenRecords(path, 4); !r.ok()) return r;
    if (FileResult r = f.WriteRecord(1, "NEW!"); !r.ok()) return r;
    return f.Sync();
}

// Eight things that may stand in the way are tried against six operations, 48 pairs, each in fresh
// directories so that one operation cannot hide what another did. Every pair must give the same
// error number and name the cause.
TEST(LinksAndSpecialFiles, AreRefusedByNameAndNothingAnywhereChanges) {
    struct Case {
        const char* what;
        std::function<void(Places&)> make;
        const char* dosPath;  // what stands there, as the program names it
        const char* detail;
    };
    const Case cases[] = {
        {"a link to a file elsewhere",
         [](Places& p) { fs::create_symlink(p.outside / "TARGET", p.root / "NU2-FIG.CNF"); }, "NU2-FIG.CNF",
         "is a symbolic link"},
        {"a dangling link", [](Places& p) { fs::create_symlink(p.outside / "NEW", p.root / "DIETPRS.PRS"); },
         "DIETPRS.PRS", "is a symbolic link"},
        {"a link to a device", [](Places& p) { fs::create_symlink("/dev/null", p.root / "CATTY.DAT"); },
         "CATTY.DAT", "is a symbolic link"},
        {"a link to an endless device",
         [](Places& p) { fs::create_symlink("/dev/zero", p.root / "CATTY.DAT"); }, "CATTY.DAT",
         "is a symbolic link"},
        {"a directory on the way that is a link",
         [](Places& p) {
             fs::remove(p.root / "PEOPLE");
             fs::create_directory_symlink(p.outside, p.root / "PEOPLE");
         },
         "PEOPLE\\ANN.PRS", "is a symbolic link"},
        {"a link in the middle found by another case",
         [](Places& p) {
             // The same link under a lower-case name: on a host that tells case apart, only the
             // search without regard to case finds people, so that second way in must refuse links
             // too.
             fs::remove(p.root / "PEOPLE");
             fs::create_directory_symlink(p.outside, p.root / "people");
         },
         "PEOPLE\\ANN.PRS", "is a symbolic link"},
        {"a FIFO", [](Places& p) { ASSERT_EQ(::mkfifo((p.root / "DIETPRS.PRS").c_str(), 0600), 0); },
         "DIETPRS.PRS", "is a FIFO, not a regular file"},
        {"a socket", [](Places& p) { MakeSocket(p.root / "DIETPRS.PRS"); }, "DIETPRS.PRS",
         "is a socket, not a regular file"},
    };
    const std::pair<const char*, std::function<FileResult(Files&, const char*)>> ops[] = {
        {"check", [](Files& f, const char* p) { return f.TestOpen(p); }},
        {"open", [](Files& f, const char* p) { return f.OpenRecords(p, 4); }},
        {"save through the slot", [](Files& f, const char* p) { return Save(f, p); }},
        {"read whole",
         [](Files& f, const char* p) {
             std::string s;
             return f.ReadWhole(p, s);
         }},
        {"replace", [](Files& f, const char* p) { return f.ReplaceWhole(p, "NEW"); }},
        {"delete", [](Files& f, const char* p) { return f.Delete(p); }},
    };
    int tried = 0;
    for (const Case& c : cases) {
        for (const auto& [opName, op] : ops) {
            SCOPED_TRACE(std::string(c.what) + " / " + opName);
            Places p;
            c.make(p);
            const std::string beforeRoot = p.Describe(p.root / fs::path(c.dosPath).filename());
            Files files({}, p.root.string());
            FileResult r = op(files, c.dosPath);
            ++tried;
            EXPECT_EQ(r.error, doserr::PathFileAccess);
            EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
            EXPECT_EQ(Slurp(p.outside / "TARGET"), Secret);
            EXPECT_EQ(Slurp(p.outside / "ANN.PRS"), Secret);
            // NEW is what the dangling link points to; an open that creates the file through the
            // link would make it appear.
            EXPECT_FALSE(fs::exists(p.outside / "NEW"));
            for (const char* name : {"NU2-FIG.CNF", "DIETPRS.PRS", "CATTY.DAT"}) {
                // On a POSIX host a backslash separates nothing, so filename() of PEOPLE\ANN.PRS
                // is the whole string and equals none of the three names. The comparison thus runs
                // for entries directly under the root.
                if (fs::path(c.dosPath).filename() == name) {
                    EXPECT_EQ(p.Describe(p.root / name), beforeRoot) << "what stood there was changed";
                }
            }
        }
    }
    ::testing::Test::RecordProperty("casesTried", tried);
}

// Links are refused beneath a mapped root, not on the way to it. The current directory is set to
// outside, so a path that missed the mapping of B: would not end up in root.
TEST(LinksAndSpecialFiles, TheMappedRootItselfMayBeALink) {
    Places p;
    fs::create_directory_symlink(p.root, p.tmp.path() / "drive");
    Files files(HostMapping({{'B', (p.tmp.path() / "drive").string()}}), p.outside.string());
    ASSERT_TRUE(Save(files, "B:\\PEOPLE\\DIETPRS.PRS").ok());
    EXPECT_EQ(Slurp(p.root / "PEOPLE" / "DIETPRS.PRS"), "NEW!");
}

TEST(LinksAndSpecialFiles, BothWalksRefuseALinkAndFindANameInAnotherCase) {
    Places p;
    fs::create_directories(p.root / "Food" / "Deep");
    fs::create_directory_symlink(p.outside, p.root / "Food" / "Away");
    for (Walk walk : {Walk::Auto, Walk::ComponentsOnly}) {
        SCOPED_TRACE(walk == Walk::Auto ? "openat2 first" : "components only");
        std::string host;
        HostFailure f;
        // host comes back in the spelling found on disk, Food/Deep, though FOOD and DEEP were
        // asked for. After the refusal below it names the link itself.
        DirFd d = OpenDirBeneath(p.root.string(), {"FOOD", "DEEP"}, 2, host, f, walk);
        EXPECT_TRUE(d.ok());
        EXPECT_EQ(host, (p.root / "Food" / "Deep").string());
        DirFd away = OpenDirBeneath(p.root.string(), {"FOOD", "AWAY"}, 2, host, f, walk);
        EXPECT_FALSE(away.ok());
        EXPECT_EQ(f.err, ELOOP);
        EXPECT_EQ(host, (p.root / "Food" / "Away").string());
    }
}

TEST(LinksAndSpecialFiles, AKeptFolderStillRefusesALinkOrAFifoPutThereAfterItWasOpened) {
    Places p;
    Put(p.root / "PEOPLE" / "ANN.PRS", "ann's days");
    Files files(HostMapping({{'A', p.root.string()}}), p.outside.string());
    std::string bytes;
    {
        // Lives until the closing brace. While it does, a folder once opened is used again by its
        // handle; after it, the path is walked from the root again.
        Files::KeptFolders kept(files);
        ASSERT_TRUE(files.ReadWhole("A:\\PEOPLE\\ANN.PRS", bytes).ok());  // PEOPLE is kept from here on
        fs::create_symlink(p.outside / "ANN.PRS", p.root / "PEOPLE" / "BOB.PRS");
        ASSERT_EQ(::mkfifo((p.root / "PEOPLE" / "CAT.PRS").c_str(), 0600), 0);
        for (const char* path : {"A:\\PEOPLE\\BOB.PRS", "A:\\PEOPLE\\CAT.PRS"}) {
            SCOPED_TRACE(path);
            FileResult r = files.ReadWhole(path, bytes);
            EXPECT_FALSE(r.ok());
            // bytes held ann's days before the first of these reads, so an empty string shows that
            // a refused read clears its output.
            EXPECT_EQ(bytes, "");
            EXPECT_FALSE(files.TestOpen(path).ok());
            EXPECT_EQ(r.detail, std::string(path).ends_with("BOB.PRS") ? std::string(LinkRefusal)
                                                                       : "is a FIFO, not a regular file");
        }
        // The folder itself swapped for a link: the kept handle is the folder that was opened, so
        // nothing is read through the link.
        fs::rename(p.root / "PEOPLE", p.root / "OLD");
        fs::create_directory_symlink(p.outside, p.root / "PEOPLE");
        // A fresh walk would now meet the link, and following it would give the outside text.
        // Reading ann's days shows that the handle still leads to the directory now named OLD.
        ASSERT_TRUE(files.ReadWhole("A:\\PEOPLE\\ANN.PRS", bytes).ok());
        EXPECT_EQ(bytes, "ann's days");
    }
    // Once the command is over, the walk from the root meets the link and refuses it.
    FileResult r = files.ReadWhole("A:\\PEOPLE\\ANN.PRS", bytes);
    EXPECT_EQ(r.hostErrno, ELOOP);
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(p.Describe(p.outside / "ANN.PRS"), "file:" + Secret);
}

// A read whole takes what the look for the name saw in place of a second look before the open: it
// reads and refuses exactly as a read that looks again, whatever stands under the name.
TEST(LinksAndSpecialFiles, AReadAfterTheNameWasSeenReadsAndRefusesAsOneThatLooksAgain) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // makes what stands under dir/NAME
        int err;                                    // what the read says: 0 where it reads
    };
    // The reads below have a limit of 16 bytes, so 16 x's are read and 17 give EFBIG. Links give
    // ELOOP whether the target is a file, a directory or nothing.
    const Case cases[] = {
        {"a file", [](const fs::path& d) { Put(d / "NAME", "DAYS"); }, 0},
        {"an empty file", [](const fs::path& d) { Put(d / "NAME", ""); }, 0},
        {"a file at the limit", [](const fs::path& d) { Put(d / "NAME", std::string(16, 'x')); }, 0},
        {"a file above the limit", [](const fs::path& d) { Put(d / "NAME", std::string(17, 'x')); }, EFBIG},
        {"a file in another case", [](const fs::path& d) { Put(d / "name", "DAYS"); }, 0},
        {"nothing", [](const fs::path&) {}, ENOENT},
        {"a directory", [](const fs::path& d) { fs::create_directory(d / "NAME"); }, EISDIR},
        {"a link to a file",
         [](const fs::path& d) { fs::create_symlink(d / "OTHER", d / "NAME"), Put(d / "OTHER", "X"); },
         ELOOP},
        {"a link to a directory", [](const fs::path& d) { fs::create_directory_symlink(d, d / "NAME"); },
         ELOOP},
        {"a dangling link", [](const fs::path& d) { fs::create_symlink(d / "GONE", d / "NAME"); }, ELOOP},
        {"a FIFO", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "NAME").c_str(), 0600), 0); }, EINVAL},
        {"a socket", [](const fs::path& d) { MakeSocket(d / "NAME"); }, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        c.make(tmp.path());
        DirFd dir(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(dir.ok());
        struct stat seen {};
        // The name comes back as it is spelled on disk, so for the file made as name the reads
        // below open name, not NAME. The same look fills in seen.
        const std::string name = MatchEntryAt(dir.get(), "NAME", &seen);
        std::string again, once;
        HostFailure lookedAgain, lookedOnce;
        const bool readAgain = ReadRegularAt(dir.get(), name, 16, again, lookedAgain);
        const bool readOnce = ReadRegularAt(dir.get(), name, 16, once, lookedOnce, &seen);
        EXPECT_EQ(readAgain, c.err == 0);
        EXPECT_EQ(lookedAgain.err, c.err);
        // Only the first read, which makes its own look, is checked against the table. The second
        // is handed seen and checked against the first in result, bytes, error number and text,
        // which ties it to the table too.
        EXPECT_EQ(readOnce, readAgain);
        EXPECT_EQ(once, again);
        EXPECT_EQ(lookedOnce.err, lookedAgain.err);
        EXPECT_EQ(lookedOnce.detail, lookedAgain.detail);
    }
}

TEST(Bounds, AFileAboveTheLimitIsRefusedWithoutBeingRead) {
    Places p;
    // Sparse: 256 MiB that take no disk.
    {
        int fd = ::open((p.root / "NU2-FIG.CNF").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 256 << 20), 0);
        ::close(fd);
    }
    Files files({}, p.root.string());
    // Both ways in are tried: opening for records, and replacing the whole file, which must also
    // refuse an old file above 1048576 bytes even though the new contents are one byte.
    for (int i = 0; i < 2; ++i) {
        FileResult r =
            i == 0 ? files.OpenRecords("NU2-FIG.CNF", 68) : files.ReplaceWhole("NU2-FIG.CNF", "x", 476);
        EXPECT_EQ(r.error, doserr::PathFileAccess);
        EXPECT_EQ(r.detail, "is 268435456 bytes long, more than the 1048576 this program reads");
    }
    EXPECT_EQ(fs::file_size(p.root / "NU2-FIG.CNF"), 256u << 20) << "the refused file is left as it was";
}

TEST(Bounds, TheSettingsFileIsReadOnlyWhenSmallRegularAndNoLink) {
    struct Case {
        const char* what;
        std::function<void(Places&)> make;
        std::string message;
    };
    // The size in the first message adds up as 2 bytes for the mark and space, 20000 x's and 1
    // newline, 20003 in all. Messages carry the name as it stands on disk, hence nutrutil.ini in
    // the third case.
    const Case cases[] = {
        {"too large", [](Places& p) { Put(p.root / "NUTRUTIL.INI", "# " + std::string(20000, 'x') + "\n"); },
         "NUTRUTIL.INI is 20003 bytes long, more than the 16384 this program reads"},
        {"a link", [](Places& p) { fs::create_symlink(p.outside / "TARGET", p.root / "NUTRUTIL.INI"); },
         "NUTRUTIL.INI is a symbolic link; this program does not follow links"},
        {"a link to /dev/zero", [](Places& p) { fs::create_symlink("/dev/zero", p.root / "nutrutil.ini"); },
         "nutrutil.ini is a symbolic link; this program does not follow links"},
        {"a FIFO", [](Places& p) { ASSERT_EQ(::mkfifo((p.root / "NUTRUTIL.INI").c_str(), 0600), 0); },
         "NUTRUTIL.INI is a FIFO, not a regular file"},
        {"a directory", [](Places& p) { fs::create_directory(p.root / "NUTRUTIL.INI"); },
         "NUTRUTIL.INI is a directory, not a file that can be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Places p;
        c.make(p);
        Settings s;
        std::string error;
        EXPECT_FALSE(LoadSettings(p.root.string(), s, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(Scratch, AKilledSavesScratchFileIsRemovedByTheNextOpenThere) {
    Places p;
    Put(p.root / "PEOPLE" / ".nutrona-99999-0", "half a save");
    Put(p.root / "PEOPLE" / "DIETPRS.PRS", "OLD!");
    Files files({}, p.root.string());
    // Opening a file is enough to clear the leftover from its directory; no write or Sync is
    // needed. The half-written bytes are dropped, not taken over into DIETPRS.PRS.
    ASSERT_TRUE(files.OpenRecords("PEOPLE\\DIETPRS.PRS", 4).ok());
    EXPECT_FALSE(fs::exists(p.root / "PEOPLE" / ".nutrona-99999-0"));
    EXPECT_EQ(Slurp(p.root / "PEOPLE" / "DIETPRS.PRS"), "OLD!");
}

TEST(TwoCopies, ASaveWaitsForTheOthersLockThenSaysTheFileIsInUse) {
    Places p;
    Put(p.root / "PEOPLE" / "DIETPRS.PRS", "OLD!");
    Files files({}, p.root.string());
    ASSERT_TRUE(files.OpenRecords("PEOPLE\\DIETPRS.PRS", 4).ok());
    ASSERT_TRUE(files.WriteRecord(1, "MINE").ok());
    // The other copy is in the middle of its own save of that directory.
    int other = ::open((p.root / "PEOPLE").c_str(), O_RDONLY | O_DIRECTORY);
    // flock belongs to the open file description, so a lock taken through this second open shuts
    // out the saving code even within one process. Closing the descriptor below lets it go.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    auto start = std::chrono::steady_clock::now();
    FileResult r = files.Sync();
    auto waited = std::chrono::steady_clock::now() - start;
    ::close(other);
    EXPECT_EQ(r.error, doserr::PathFileAccess);
    EXPECT_EQ(r.detail, "is in use by another copy of the program; nothing was changed");
    // A save that gave up at once could give the same text, so the time shows that it waited out
    // its full limit.
    EXPECT_GE(waited, std::chrono::milliseconds(Files::LockWaitMs));
    EXPECT_EQ(Slurp(p.root / "PEOPLE" / "DIETPRS.PRS"), "OLD!");
    // Once the other copy is done, the same save goes through.
    EXPECT_TRUE(files.Sync().ok());
    // No record is written again between the two saves: a save that fails on the lock keeps MINE
    // pending, and the next Sync puts it in the file.
    EXPECT_EQ(Slurp(p.root / "PEOPLE" / "DIETPRS.PRS"), "MINE");
}

TEST(TwoCopies, ASaveOverWhatTheOtherCopySavedMeanwhileIsRefused) {
    Places p;
    Put(p.root / "DIETPRS.PRS", "AAAABBBB");
    Files first({}, p.root.string()), second({}, p.root.string());
    ASSERT_TRUE(first.OpenRecords("DIETPRS.PRS", 4).ok());
    ASSERT_TRUE(second.OpenRecords("DIETPRS.PRS", 4).ok());
    ASSERT_TRUE(first.WriteRecord(1, "1111").ok());
    ASSERT_TRUE(first.Sync().ok());
    // Record 2 is bytes 4 to 7 and the first copy changed bytes 0 to 3, so the changes do not
    // overlap. The save is refused all the same: writing AAAA2222 from what the second copy read
    // would lose the first save.
    ASSERT_TRUE(second.WriteRecord(2, "2222").ok());
    FileResult r = second.Sync();
    EXPECT_EQ(r.detail, "was changed by another copy of the program since it was read; nothing was changed");
    EXPECT_EQ(Slurp(p.root / "DIETPRS.PRS"), "1111BBBB") << "the first copy's update is kept";
}

TEST(ErrorMessages, ControlBytesAndBrokenUtf8AreEscaped) {
    // Escaped bytes become \x and two lower-case hex digits. c2 9b is well-formed UTF-8 but
    // encodes a control character, so both bytes are escaped, while c3 a9 is a letter and stays.
    // Sequences cut short, overlong or encoding a surrogate are escaped byte by byte.
    struct Case {
        // Literals with \x9b are split before 31m because a hex escape would take the 3 and the 1
        // as further digits.
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"title \x1b]0;owned\x07 set", "title \\x1b]0;owned\\x07 set"},
        {"C1 raw \x9b"
         "31m",
         "C1 raw \\x9b31m"},
        {"C1 as UTF-8 \xc2\x9b"
         "31m",
         "C1 as UTF-8 \\xc2\\x9b31m"},
        {"delete \x7f and nul " + std::string(1, '\0'), "delete \\x7f and nul \\x00"},
        {"caf\xc3\xa9 stays", "caf\xc3\xa9 stays"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"newline\nand tab\t", "newline\\x0aand tab\\x09"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace nu::test
