// Every system call of a save failed in turn, and every one of them the last the program made
// before it was killed: on the host's own file system and on stand-ins for FAT (the kernel's vfat
// driver and a FUSE image), which refuse links, modes and nameless files, and for a system without
// /proc. Each outcome is the old file or the new one, and a failure names what the host said.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "fat_floppy.h"
#include "fixture.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/files.h"
#include "platform/disk/kept_copies.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;
using sys::Call;

constexpr long MsdosMagic = 0x4d44, FuseMagic = 0x65735546;

void Put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::optional<std::string> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a file system refuses, as it says so.
struct Medium {
    const char* name;
    long magic;  // what fstatfs reports; 0 for the host's own
    std::function<int(const sys::Event&)> refuses;
};

bool ProcPath(const sys::Event& e) {
    return e.from && std::strncmp(e.from, "/proc/", 6) == 0;
}

const Medium Media[] = {
    {"host", 0, [](const sys::Event&) { return 0; }},
    {"vfat", MsdosMagic,
     [](const sys::Event& e) {
         if (e.call == Call::Openat && (e.flags & O_TMPFILE) == O_TMPFILE) return EOPNOTSUPP;
         if (e.call == Call::Linkat || e.call == Call::Fchmod || e.call == Call::Fchown) return EPERM;
         return 0;
     }},
    {"fusefat", FuseMagic,
     [](const sys::Event& e) {
         if (e.call == Call::Openat && (e.flags & O_TMPFILE) == O_TMPFILE) return EOPNOTSUPP;
         if (e.call == Call::Linkat) return EPERM;
         if (e.call == Call::Fchmod || e.call == Call::Fchown) return ENOSYS;
         if (e.call == Call::Renameat2 || e.call == Call::Syncfs) return EINVAL;
         return 0;
     }},
    // /proc not mounted: a nameless file can be named only through its handle, or not at all.
    {"no /proc", 0, [](const sys::Event& e) { return e.call == Call::Linkat && ProcPath(e) ? ENOENT : 0; }},
    {"no /proc, no flink", 0,
     [](const sys::Event& e) {
         return e.call == Call::Linkat && (ProcPath(e) || (e.flags & AT_EMPTY_PATH)) ? ENOENT : 0;
     }},
};

// Installs the medium and, on top, whatever the test does with each call that reaches it.
struct OnMedium {
    OnMedium(const Medium& m, std::function<int(const sys::Event&)> then) {
        sys::SetFsType(m.magic);
        sys::SetHook([refuses = m.refuses, then = std::move(then)](const sys::Event& e) {
            // The test sees every call, those the medium refuses too.
            if (int r = then ? then(e) : 0) return r;
            return refuses(e);
        });
    }
    ~OnMedium() {
        sys::SetHook({});
        sys::SetFsType(0);
    }
};

bool WritableFd(int fd) {
    const int fl = ::fcntl(fd, F_GETFL);
    return fl >= 0 && (fl & O_ACCMODE) != O_RDONLY;
}

// Calls whose failure a finished save may not hide: each stands for bytes or names not yet safe.
// Once the intent record is being removed the change is whole and on the disk: a record left
// behind is settled by the next open.
bool MustBeReported(const sys::Event& e, bool& recordGoing) {
    if (e.call == Call::Unlinkat && std::strcmp(e.path, IntentName) == 0) recordGoing = true;
    if (recordGoing) return false;
    switch (e.call) {
        case Call::Pwrite:
        case Call::Fsync:
        case Call::WriteOut:
        case Call::Syncfs:
        case Call::Renameat:
        case Call::Renameat2:
        case Call::Mkdirat:
        case Call::Pread:
            return true;
        case Call::Linkat:
            return !ProcPath(e) && !(e.flags & AT_EMPTY_PATH);  // those two have a way round
        case Call::Unlinkat:
            return !IsScratchName(e.path) && std::strcmp(e.path, IntentName) != 0;
        case Call::Openat:
            return (e.flags & O_CREAT) != 0;
        case Call::Close: {
            // A nameless file closed is one thrown away.
            struct stat st {};
            return WritableFd(e.fd) && ::fstat(e.fd, &st) == 0 && st.st_nlink > 0;
        }
        case Call::Fchmod:
            return true;
        default:
            return false;
    }
}

enum class Outcome { Old, New, Other };

// A name FAT keeps in one directory slot: 8.3, upper case, no character that asks for a long name.
bool OneSlotName(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos ||
        (dot != std::string::npos && ext.empty()))
        return false;
    for (char c : base + ext)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c)))
            return false;
    return true;
}

struct Op {
    const char* name;
    bool needsLinks;  // meaningless where the file system has no hard links
    // Sets the folder up; runs the operation; says what the folder holds now.
    std::function<void(const fs::path&)> setUp;
    std::function<FileResult(const fs::path&)> run;
    std::function<Outcome(const fs::path&)> look;
    // The next start's first look at the folder the operation changed.
    std::function<void(const fs::path&)> reopen = [](const fs::path& d) {
        Files again({}, d.string());
        std::string bytes;
        again.ReadWhole("DATA.PRS", bytes);
    };
    bool inPlace = false;   // grown where it is: no name moves
    bool newOnFat = false;  // ... but made anew on FAT
};

const std::string OldBytes(600, 'o'), NewBytes = std::string(900, 'n') + "END";
const std::string KeptLine = "DATA.PRS.1\t2\n";

// The next look at the backup folder, which settles what a cut broke off there.
void ListBackups(const fs::path& d) {
    std::vector<KeptCopy> copies;
    std::string problem;
    ListKeptCopies((d / "BACKUP").string(), copies, problem);
}

Outcome ByContent(const std::optional<std::string>& got, const std::optional<std::string>& oldOne,
                  const std::optional<std::string>& newOne) {
    if (got == newOne) return Outcome::New;
    if (got == oldOne) return Outcome::Old;
    return Outcome::Other;
}

FileResult FromProblem(bool ok, const std::string& problem) {
    FileResult r;
    if (!ok) {
        r.error = doserr::PathFileAccess;
        r.detail = problem;
    }
    return r;
}

// KEPT.LOG a line short of its limit: the lines of copies long gone, and one of DATA.PRS.1.
const std::string& FullOfGone() {
    static const std::string log = [] {
        std::string text = KeptLine;
        for (int i = 0; text.size() + 40 < KeptLogLimit; ++i)
            text += "GONE" + std::to_string(i) + ".PRS.1\t2\n";
        const size_t rest = KeptLogLimit - 5 - text.size();
        return text + "G" + std::string(rest - 4, 'x') + "\t2\n";
    }();
    return log;
}

bool Note(const fs::path& folder, const std::string& line) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && AppendKeptLine(dir, line);
    if (dir >= 0) ::close(dir);
    return ok;
}

// DATA.PRS opened in the slot and its ten records written over, 997 n's and END, not yet saved.
FileResult WriteNewRecords(Files& f) {
    FileResult r = f.OpenRecords("DATA.PRS", 100);
    for (long n = 1; n <= 10 && r.ok(); ++n)
        r = f.WriteRecord(n, n < 10 ? std::string(100, 'n') : std::string(97, 'n') + "END");
    return r;
}

const Op Ops[] = {
    {"replace", false, [](const fs::path& d) { Put(d / "DATA.PRS", OldBytes); },
     [](const fs::path& d) {
         Files f({}, d.string());
         return f.ReplaceWhole("DATA.PRS", NewBytes);
     },
     [](const fs::path& d) { return ByContent(Read(d / "DATA.PRS"), OldBytes, NewBytes); }},
    {"replace a missing file", false, [](const fs::path& d) { fs::create_directories(d); },
     [](const fs::path& d) {
         Files f({}, d.string());
         return f.ReplaceWhole("NEW.PRS", NewBytes);
     },
     [](const fs::path& d) { return ByContent(Read(d / "NEW.PRS"), std::nullopt, NewBytes); }},
    {"save records", false, [](const fs::path& d) { Put(d / "DATA.PRS", OldBytes); },
     [](const fs::path& d) {
         Files f({}, d.string());
         FileResult r = WriteNewRecords(f);
         return r.ok() ? f.Sync() : r;
     },
     [](const fs::path& d) {
         return ByContent(Read(d / "DATA.PRS"), OldBytes, std::string(997, 'n') + "END");
     }},
    {"create", false, [](const fs::path& d) { Put(d / "DATA.PRS", OldBytes); },
     [](const fs::path& d) {
         Files f({}, d.string());
         return f.CreateWhole("MADE.PRS", NewBytes);
     },
     [](const fs::path& d) { return ByContent(Read(d / "MADE.PRS"), std::nullopt, NewBytes); }},
    {"remove", false, [](const fs::path& d) { Put(d / "DATA.PRS", OldBytes); },
     [](const fs::path& d) {
         Files f({}, d.string());
         return f.Delete("DATA.PRS");
     },
     [](const fs::path& d) { return ByContent(Read(d / "DATA.PRS"), OldBytes, std::nullopt); }},
    // Into a folder whose log already names copies; on FAT under a short name the log gives first.
    {"keep a backup", false,
     [](const fs::path& d) {
         Put(d / "DATA.PRS", OldBytes);
         Put(d / "BACKUP" / KeptLogName, KeptLine);
     },
     [](const fs::path& d) {
         std::string as, problem;
         const bool ok = StoreBackup((d / "BACKUP").string(), "DATA.PRS.1", "2", NewBytes, as, problem);
         return FromProblem(ok, problem);
     },
     [](const fs::path& d) {
         // Every file of the folder but the log is the one copy, whole, or there is none.
         std::vector<std::string> copies;
         for (const auto& e : fs::directory_iterator(d / "BACKUP"))
             if (e.path().filename() != KeptLogName && e.path().filename() != IntentName &&
                 !IsScratchName(e.path().filename().string()))
                 copies.push_back(e.path().filename().string());
         if (copies.empty()) return Outcome::Old;
         return copies.size() == 1 ? ByContent(Read(d / "BACKUP" / copies[0]), std::nullopt, NewBytes)
                                   : Outcome::Other;
     },
     [](const fs::path& d) { SettleFolder((d / "BACKUP").string()); }},
    {"note a kept copy", false, [](const fs::path& d) { Put(d / "BACKUP" / KeptLogName, KeptLine); },
     [](const fs::path& d) { return FromProblem(Note(d / "BACKUP", "DATA.PRS.2\t7.2\n"), "not noted"); },
     [](const fs::path& d) {
         return ByContent(Read(d / "BACKUP" / KeptLogName), KeptLine, KeptLine + "DATA.PRS.2\t7.2\n");
     },
     ListBackups, true},
    // A line that takes the log into a new cluster (the host's blocks stand in for FAT's clusters):
    // on FAT the log is made anew rather than its chain linked on.
    {"note a kept copy past a cluster", false,
     [](const fs::path& d) { Put(d / "BACKUP" / KeptLogName, std::string(4090, 'x') + "\n"); },
     [](const fs::path& d) { return FromProblem(Note(d / "BACKUP", KeptLine), "not noted"); },
     [](const fs::path& d) {
         const std::string old = std::string(4090, 'x') + "\n";
         return ByContent(Read(d / "BACKUP" / KeptLogName), old, old + KeptLine);
     },
     [](const fs::path& d) { SettleFolder((d / "BACKUP").string()); }, true, true},
    {"note the first kept copy", false, [](const fs::path& d) { fs::create_directories(d / "BACKUP"); },
     [](const fs::path& d) { return FromProblem(Note(d / "BACKUP", KeptLine), "not noted"); },
     [](const fs::path& d) {
         // An empty log, made as the note began, says what no log says.
         std::optional<std::string> log = Read(d / "BACKUP" / KeptLogName);
         return ByContent(log && log->empty() ? std::nullopt : log, std::nullopt, KeptLine);
     },
     ListBackups, true},
    // A log full of the lines of copies that are gone is written anew without them, the line behind.
    {"note a kept copy in a full log", false,
     [](const fs::path& d) {
         fs::create_directories(d / "BACKUP");
         Put(d / "BACKUP" / "DATA.PRS.1", OldBytes);
         Put(d / "BACKUP" / KeptLogName, FullOfGone());
     },
     [](const fs::path& d) { return FromProblem(Note(d / "BACKUP", "DATA.PRS.2\t7.2\n"), "not noted"); },
     [](const fs::path& d) {
         return ByContent(Read(d / "BACKUP" / KeptLogName), FullOfGone(), KeptLine + "DATA.PRS.2\t7.2\n");
     },
     [](const fs::path& d) { SettleFolder((d / "BACKUP").string()); }},
    // Rewritten in place, so that both names keep naming the one file.
    {"replace a file with two names", true,
     [](const fs::path& d) {
         Put(d / "DATA.PRS", OldBytes);
         fs::create_hard_link(d / "DATA.PRS", d / "SECOND.PRS");
     },
     [](const fs::path& d) {
         Files f({}, d.string());
         return f.ReplaceWhole("DATA.PRS", NewBytes);
     },
     [](const fs::path& d) {
         if (Read(d / "SECOND.PRS") != Read(d / "DATA.PRS") || fs::hard_link_count(d / "DATA.PRS") != 2)
             return Outcome::Other;
         return ByContent(Read(d / "DATA.PRS"), OldBytes, NewBytes);
     }},
    // Option 2: the directory's new bytes, and the removed person's files gone with them.
    {"replace removing files", false,
     [](const fs::path& d) {
         Put(d / "DATA.PRS", OldBytes);
         Put(d / "ANNS.PRS", "ann's days");
         Put(d / "ANNS.ALL", "ann's other data");
     },
     [](const fs::path& d) {
         Files f({}, d.string());
         FileResult r = WriteNewRecords(f);
         if (r.ok() && f.RemoveWithNextSync({"ANNS.PRS", "ANNS.ALL", "ELSEWHERE\\ANNS.PRS"}).size() != 2)
             return FileResult{doserr::PathFileAccess, EINVAL, "", "not both files were taken"};
         return r.ok() ? f.Sync() : r;
     },
     [](const fs::path& d) {
         const bool files = fs::exists(d / "ANNS.PRS") || fs::exists(d / "ANNS.ALL");
         const Outcome o = ByContent(Read(d / "DATA.PRS"), OldBytes, std::string(997, 'n') + "END");
         const bool both = fs::exists(d / "ANNS.PRS") && fs::exists(d / "ANNS.ALL");
         if (o == Outcome::Old) return both ? Outcome::Old : Outcome::Other;
         // The files still there once the directory is new only under the record that removes them
         // at the next open.
         return o == Outcome::New && (!files || fs::exists(d / IntentName)) ? Outcome::New : Outcome::Other;
     }},
};

// The calls an operation makes on a medium, in order.
std::vector<sys::Event> CallsOf(const Op& op, const Medium& m, const fs::path& d) {
    op.setUp(d);
    std::vector<sys::Event> calls;
    {
        OnMedium on(m, [&](const sys::Event& e) {
            calls.push_back(e);
            return 0;
        });
        EXPECT_TRUE(op.run(d).ok()) << op.name << " on " << m.name;
    }
    EXPECT_EQ(op.look(d), Outcome::New) << op.name << " on " << m.name;
    return calls;
}

// What the folder holds besides the program's own leftovers.
std::vector<std::string> Leftovers(const fs::path& d) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(d)) {
        const std::string n = e.path().filename().string();
        if (n == IntentName) out.push_back(n);
    }
    return out;
}

TEST(SystemCallFaults, EachCallOfEachWriterFailedInTurnLeavesOldOrNewAndSaysWhatFailed) {
    size_t positions = 0;
    for (const Medium& m : Media) {
        for (const Op& op : Ops) {
            if (op.needsLinks && m.magic != 0) continue;
            TempDir probe;
            const size_t count = CallsOf(op, m, probe.path() / "d").size();
            ASSERT_GT(count, 3u);
            for (size_t k = 0; k < count; ++k) {
                TempDir t;
                const fs::path d = t.path() / "d";
                op.setUp(d);
                size_t n = 0;
                bool recordGoing = false, must = false;
                std::optional<std::string> failed;
                FileResult r;
                {
                    OnMedium on(m, [&](const sys::Event& e) {
                        const bool mustHere = MustBeReported(e, recordGoing);
                        if (n++ != k) return 0;
                        must = mustHere;
                        failed = std::string(sys::CallName(e.call)) + " " + (e.path ? e.path : "") +
                                 " from " + (e.from ? e.from : "");
                        return EIO;
                    });
                    r = op.run(d);
                }
                ASSERT_TRUE(failed) << op.name << " on " << m.name << " made fewer calls the second time";
                ++positions;
                const std::string where = std::string(op.name) + " on " + m.name + ", call " +
                                          std::to_string(k) + " (" + *failed + ") failed";
                const Outcome now = op.look(d);
                if (r.ok()) {
                    EXPECT_EQ(now, Outcome::New)
                        << where << ": success reported, and the change is not there";
                    EXPECT_FALSE(must) << where << ": its failure was kept quiet";
                } else {
                    EXPECT_NE(now, Outcome::Other) << where << ": neither the old file nor the new";
                    if (r.detail.empty()) {
                        EXPECT_EQ(r.hostErrno, EIO) << where << ": the message names another fault";
                    }
                }
                // Whatever happened, the next open of the folder leaves no record of a change under way.
                op.reopen(d);
                EXPECT_EQ(Leftovers(d), std::vector<std::string>{}) << where;
                EXPECT_NE(op.look(d), Outcome::Other) << where << ", then the folder was opened again";
            }
        }
    }
    std::cout << "positions failed: " << positions << "\n";
}

// A copy running the operation in `d` killed as it enters call k (k past its last: not at all),
// then the next start's first look at the folder on the same medium: old or new, no record left.
void KilledAtCall(const Op& op, const Medium& m, const fs::path& d, size_t k, size_t count) {
    std::cout.flush();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        size_t n = 0;
        OnMedium on(m, [&](const sys::Event&) {
            if (n++ == k) ::_exit(0);
            return 0;
        });
        op.run(d);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string where =
        std::string(op.name) + " on " + m.name + ", killed at call " + std::to_string(k);
    {
        OnMedium on(m, {});
        op.reopen(d);
    }
    EXPECT_NE(op.look(d), Outcome::Other) << where;
    EXPECT_EQ(Leftovers(d), std::vector<std::string>{}) << where;
    if (k == count) {
        EXPECT_EQ(op.look(d), Outcome::New) << where;
    }
}

TEST(SystemCallFaults, AKillAtEachCallLeavesOldOrNewOnceTheFolderIsOpenedAgain) {
    for (const Medium& m : Media) {
        for (const Op& op : Ops) {
            if (op.needsLinks && m.magic != 0) continue;
            TempDir probe;
            const size_t count = CallsOf(op, m, probe.path() / "d").size();
            for (size_t k = 0; k <= count; ++k) {
                TempDir t;
                const fs::path d = t.path() / "d";
                op.setUp(d);
                KilledAtCall(op, m, d, k, count);
            }
        }
    }
}

// The same kill at every call on a real FAT12 floppy mounted through FUSE (fusefat), whose daemon
// writes as it likes: each outcome old or new once the folder is opened again, no intent record
// left, and fsck.vfat clean at the end.
TEST(SystemCallFaults, AKillAtEachCallOnARealFuseFatFloppyLeavesOldOrNew) {
    FatFloppy a;
    if (!a.ok()) FAT_SKIP_OR_FAIL(a.why());
    const Medium real{"a real fusefat floppy", 0, [](const sys::Event&) { return 0; }};
    int points = 0;
    for (const Op& op : Ops) {
        // A log of a megabyte and the log written anew do not both fit on a 1.44 MB floppy.
        if (op.needsLinks || std::string(op.name) == "note a kept copy in a full log") continue;
        const size_t count = CallsOf(op, real, a.root() / "PROBE").size();
        fs::remove_all(a.root() / "PROBE");
        for (size_t k = 0; k <= count; ++k, ++points) {
            const fs::path d = a.root() / "D";
            op.setUp(d);
            KilledAtCall(op, real, d, k, count);
            std::error_code ignored;
            fs::remove_all(d, ignored);
        }
    }
    EXPECT_GT(points, 0);
    EXPECT_EQ(a.Fsck(), "");
    std::cout << "kill points on the real fusefat floppy: " << points << "\n";
}

// The steps that make a change safe, in the order they must come: the new bytes flushed before
// the name moves, the name flushed once it has moved, and on an unordered medium the old file's
// clusters let go only after a whole-disk flush that took its name away.
TEST(SystemCallFaults, TheFlushesComeWhereTheyMustOnEveryMedium) {
    for (const Medium& m : Media) {
        const bool unordered = m.magic != 0;
        for (const Op& op : Ops) {
            if (op.needsLinks) continue;  // rewritten in place: no name moves
            const bool inPlace = op.inPlace && !(unordered && op.newOnFat);
            TempDir t;
            const fs::path d = t.path() / "d";
            op.setUp(d);
            struct stat old {};
            const bool replacesOld = ::stat((d / "DATA.PRS").c_str(), &old) == 0 &&
                                     std::string(op.name) != "create" &&
                                     std::string(op.name) != "keep a backup";
            std::vector<std::string> steps;
            bool flushedSinceWrite = true, detachedSinceSync = false, lostClusterRisk = false,
                 oldLetGo = false, tableSinceWrite = true, writtenOut = true;
            {
                OnMedium on(m, [&](const sys::Event& e) {
                    const bool named =
                        e.path &&
                        (std::strcmp(e.path, "DATA.PRS") == 0 || std::strcmp(e.path, "NEW.PRS") == 0 ||
                         std::strcmp(e.path, "MADE.PRS") == 0 || std::strcmp(e.path, "DATA.PRS.1") == 0 ||
                         std::strcmp(e.path, KeptLogName) == 0);
                    switch (e.call) {
                        case Call::Pwrite:
                            flushedSinceWrite = false;
                            break;
                        case Call::Fsync:
                            if (WritableFd(e.fd)) flushedSinceWrite = true;
                            break;
                        case Call::Syncfs:
                            detachedSinceSync = false;
                            break;
                        case Call::Renameat:
                        case Call::Renameat2:
                        case Call::Linkat:
                            // On FAT a moved name is a new entry and an old one dropped, in sectors
                            // a cut may split: two names on one file's clusters.
                            if (unordered && !(e.call == Call::Linkat && (e.flags & AT_EMPTY_PATH)))
                                ADD_FAILURE() << op.name << " on " << m.name << ": a name moved ("
                                              << (e.path ? e.path : "") << ")";
                            if (named) {
                                EXPECT_TRUE(flushedSinceWrite)
                                    << op.name << " on " << m.name << ": named before its bytes were flushed";
                                if (steps.empty() || steps.back() != "name") steps.push_back("name");
                            }
                            detachedSinceSync = true;
                            break;
                        case Call::Unlinkat:
                            if (named) steps.push_back("name");
                            detachedSinceSync = true;
                            break;
                        case Call::Openat:
                            // A long name takes several slots, which a cut may leave half written.
                            // (A folder's making is one call no program can order on FAT at all.)
                            if (unordered && (e.flags & O_CREAT)) {
                                const std::string made = fs::path(e.path ? e.path : "").filename().string();
                                EXPECT_TRUE(OneSlotName(made))
                                    << op.name << " on " << m.name << ": made " << made;
                            }
                            break;
                        case Call::Close: {
                            struct stat st {};
                            if (::fstat(e.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0 &&
                                st.st_size > 0 && unordered && detachedSinceSync)
                                lostClusterRisk = true;
                            if (::fstat(e.fd, &st) == 0 && st.st_ino == old.st_ino && st.st_nlink == 0 &&
                                !detachedSinceSync)
                                oldLetGo = true;
                            break;
                        }
                        default:
                            break;
                    }
                    // The first flush after a name moved: on FAT the whole disk, which writes the
                    // table before the directories.
                    if (!steps.empty() && steps.back() == "name") {
                        if (e.call == Call::Fsync && !WritableFd(e.fd)) steps.push_back("dir flushed");
                        if (e.call == Call::Syncfs) steps.push_back("disk flushed");
                    }
                    // On FAT the table goes to the disk (with the directory's flush) before the
                    // file's own flush writes the entry that points into it.
                    if (e.call == Call::Pwrite) tableSinceWrite = writtenOut = false;
                    if (e.call == Call::WriteOut) writtenOut = true;
                    // A file grown in place has its entry already named: its new clusters must be
                    // on the disk with the table before the entry grows.
                    if (e.call == Call::Fsync && !WritableFd(e.fd)) tableSinceWrite = writtenOut || !inPlace;
                    if (unordered && e.call == Call::Fsync && WritableFd(e.fd)) {
                        EXPECT_TRUE(tableSinceWrite) << op.name << " on " << m.name
                                                     << ": the file's own flush came first, which writes its "
                                                        "entry before its clusters";
                    }
                    return 0;
                });
                ASSERT_TRUE(op.run(d).ok()) << op.name << " on " << m.name;
            }
            if (inPlace) continue;
            // Made under its own name at once where names do not move: nothing moved to check.
            if (unordered && !replacesOld) continue;
            ASSERT_FALSE(steps.empty()) << op.name << " on " << m.name;
            EXPECT_EQ(steps[std::min<size_t>(1, steps.size() - 1)],
                      unordered ? "disk flushed" : "dir flushed")
                << op.name << " on " << m.name;
            // On FUSE a file removed while open is renamed by the library instead (.fuse_hidden...).
            if (unordered && replacesOld && m.magic == FuseMagic) {
                EXPECT_FALSE(oldLetGo) << op.name << " on " << m.name << ": the old file was held open";
            } else if (unordered && replacesOld) {
                EXPECT_TRUE(oldLetGo) << op.name << " on " << m.name
                                      << ": the old file was not held open until its name had left the disk";
            }
            EXPECT_FALSE(lostClusterRisk)
                << op.name << " on " << m.name
                << ": an old file's clusters were let go before its name left the disk";
        }
    }
}

TEST(SystemCallFaults, WithoutProcAFileIsStillMadeAndReplaced) {
    for (const Medium& m : {Media[3], Media[4]}) {
        TempDir t;
        Put(t.path() / "DATA.PRS", OldBytes);
        OnMedium on(m, {});
        Files f({}, t.path().string());
        EXPECT_TRUE(f.ReplaceWhole("DATA.PRS", NewBytes).ok()) << m.name;
        EXPECT_TRUE(f.CreateWhole("MADE.PRS", NewBytes).ok()) << m.name;
        EXPECT_EQ(Read(t.path() / "DATA.PRS"), NewBytes);
        EXPECT_EQ(Read(t.path() / "MADE.PRS"), NewBytes);
    }
}

}  // namespace
}  // namespace nu::test

namespace nu::test {
namespace {

// A cut on FAT can leave the replaced file in any state the disk's reordering makes, and fsck.vfat
// may truncate it; the intent record beside it undoes that by content, whatever the names say.
TEST(IntentRecord, TheNextOpenTellsOldFromNewByContentAndUndoesAnythingElse) {
    struct Case {
        const char* what;
        std::optional<std::string> afterCut;  // what the file holds once the disk is back
        bool tearRecord;
        std::optional<std::string> expected;
    } cases[] = {
        {"left as it was", OldBytes, false, OldBytes},
        {"replaced whole", NewBytes, false, NewBytes},
        {"truncated to nothing", std::string(), false, OldBytes},
        {"half old, half new", NewBytes.substr(0, 300) + OldBytes.substr(300), false, OldBytes},
        {"gone", std::nullopt, false, OldBytes},
        // A record cut short was never sealed: the change it announced never began.
        {"a torn record", OldBytes.substr(0, 10), true, OldBytes.substr(0, 10)},
    };
    for (const Case& c : cases) {
        TempDir t;
        Put(t.path() / "DATA.PRS", OldBytes);
        {
            // Killed as the new file is made under the old one's name, with the record made.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                OnMedium on(Media[1], [](const sys::Event& e) {
                    if (e.call == Call::Openat && (e.flags & O_CREAT) && std::strcmp(e.path, "DATA.PRS") == 0)
                        ::_exit(0);
                    return 0;
                });
                Files f({}, t.path().string());
                f.ReplaceWhole("DATA.PRS", NewBytes);
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        }
        ASSERT_TRUE(fs::exists(t.path() / IntentName)) << c.what;
        if (c.afterCut)
            Put(t.path() / "DATA.PRS", *c.afterCut);
        else
            fs::remove(t.path() / "DATA.PRS");
        if (c.tearRecord) fs::resize_file(t.path() / IntentName, fs::file_size(t.path() / IntentName) - 3);
        OnMedium on(Media[1], {});
        Files again({}, t.path().string());
        std::string bytes;
        again.ReadWhole("DATA.PRS", bytes);
        EXPECT_EQ(Read(t.path() / "DATA.PRS"), c.expected) << c.what;
        EXPECT_FALSE(fs::exists(t.path() / IntentName)) << c.what;
    }
}

// The real thing where the test may unmount /proc in a namespace of its own.
TEST(IntentRecord, ProcUnmountedForRealAFileIsStillMadeReplacedAndKept) {
    TempDir t;
    Put(t.path() / "DATA.PRS", OldBytes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0)
            ::_exit(77);
        if (::access("/proc/self/fd", F_OK) == 0) ::_exit(78);
        Files f({}, t.path().string());
        std::string as, problem;
        const bool ok = f.ReplaceWhole("DATA.PRS", NewBytes).ok() &&
                        f.CreateWhole("MADE.PRS", NewBytes).ok() &&
                        StoreBackup((t.path() / "BACKUP").string(), "DATA.PRS.1", "2", OldBytes, as, problem);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77 || WEXITSTATUS(status) == 78) GTEST_SKIP() << "cannot unmount /proc here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(t.path() / "DATA.PRS"), NewBytes);
    EXPECT_EQ(Read(t.path() / "MADE.PRS"), NewBytes);
    EXPECT_EQ(Read(t.path() / "BACKUP" / "DATA.PRS.1"), OldBytes);
}

}  // namespace
}  // namespace nu::test

namespace nu::test {
namespace {

// On FAT a copy's name is a short one, and only its line in the log says what it is a copy of: a
// number or a long name the folder or its log has used is never given again, a short name the log
// does not name is no copy, and a line a cut left unfinished does not swallow the next one.
TEST(KeptCopies, OnFatTheLogSaysWhatEachShortNamedCopyIs) {
    TempDir t;
    const fs::path folder = t.path() / "BACKUP";
    Put(folder / "ANNS.PRS.2026-12-20T183005", "from a disk that keeps long names");
    Put(folder / "NU000005.PRS", "a file of that shape the log does not name");
    Put(folder / KeptLogName,
        "ANNS.PRS.2026-12-20T183005\t2\nNU000007.ALL\t3\tANNS.ALL.2026-12-19T120000\nNU00000Z.P");
    std::string as, problem;
    {
        OnMedium on(Media[1], {});
        ASSERT_TRUE(
            StoreBackup(folder.string(), "ANNS.PRS.2026-12-20T183005", "7.2", "NEW COPY", as, problem))
            << problem;
    }
    EXPECT_EQ(as, "NU000008.PRS");
    EXPECT_EQ(Read(folder / "NU000008.PRS"), "NEW COPY");
    EXPECT_EQ(Read(folder / KeptLogName),
              "ANNS.PRS.2026-12-20T183005\t2\nNU000007.ALL\t3\tANNS.ALL.2026-12-19T120000\nNU00000Z.P\n"
              "NU000008.PRS\t7.2\tANNS.PRS.2026-12-20T183005-2\n");
    std::vector<KeptCopy> copies;
    ASSERT_TRUE(ListKeptCopies(folder.string(), copies, problem)) << problem;
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].name, "NU000008.PRS");
    EXPECT_EQ(copies[0].file, "ANNS.PRS");
    EXPECT_EQ(copies[0].stamp, "2026-12-20T183005-2");
    EXPECT_EQ(copies[0].why, "7.2");
    EXPECT_EQ(copies[1].name, "ANNS.PRS.2026-12-20T183005");
    EXPECT_EQ(copies[1].why, "2");
}

}  // namespace
}  // namespace nu::test
