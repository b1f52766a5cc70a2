// The medium a folder's writes take, and the pieces around it that need no disk of their own: the
// intent record's verdict on what a cut left (bytes in, verdict out), which file systems count as
// unordered, and every system call of the listing of copies and of restore's owner-and-mode step
// passing through the disk layer's hook.
#include "platform/disk/medium.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/disk/intent.h"
#include "platform/disk/kept_copies.h"
#include "platform/disk/save.h"
#include "platform/disk/sys.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;
using sys::Call;

TEST(IntentRecord, TheVerdictIsAFunctionOfTheBytesFound) {
    // The lengths matter to the cases below: the old bytes are 26 long and the new 30. The mixed
    // case joins 4 old bytes to the last 26 new ones, which also gives 30, so size alone would
    // pass it as New and only the digest can tell it apart.
    const std::string oldBytes = "OLD RECORDS, A FEW OF THEM", newBytes = "NEW RECORDS, SOME MORE OF THEM";
    struct Case {
        const char* what;
        // What the record says of the time before the write; exists and found are what is met
        // after the cut. With no old file, absence is the Old state, while with one it is Neither.
        bool oldExisted;
        bool exists;
        std::string found;
        IntentVerdict want;
    };
    const Case cases[] = {
        {"a replace that was made", true, true, newBytes, IntentVerdict::New},
        {"a replace that never began", true, true, oldBytes, IntentVerdict::Old},
        {"a replace cut after the old name went", true, false, "", IntentVerdict::Neither},
        {"a replace cut with the new file empty", true, true, "", IntentVerdict::Neither},
        {"a replace cut with the new file short", true, true, newBytes.substr(0, 10), IntentVerdict::Neither},
        {"a replace cut with a cluster of the old file under the new name", true, true,
         oldBytes.substr(0, 4) + newBytes.substr(4), IntentVerdict::Neither},
        {"a new file that was made", false, true, newBytes, IntentVerdict::New},
        {"a new file that never began", false, false, "", IntentVerdict::Old},
        {"a new file cut empty", false, true, "", IntentVerdict::Neither},
        {"a new file cut short", false, true, newBytes.substr(0, 29), IntentVerdict::Neither},
        {"the old file's bytes where there was none", false, true, oldBytes, IntentVerdict::Neither},
    };
    for (const Case& c : cases) {
        // The record carries the old bytes in full but the new ones only as a size and a digest,
        // so the old contents can be written back from it and the new can only be recognised.
        const Intent in{"DIETPRS.PRS",   c.oldExisted,     false, c.oldExisted ? oldBytes : "",
                        newBytes.size(), Digest(newBytes), {}};
        EXPECT_EQ(JudgeIntent(in, c.exists, c.found), c.want) << c.what;
    }
}

TEST(IntentRecord, OnlyAWholeSealedRecordOfAPlainNameReadsBack) {
    // The old bytes hold a NUL and a newline, and the explicit length of 10 keeps what follows the
    // NUL. An encoding that stopped at either would fail the comparison of oldBytes below.
    const Intent in{"CATTY.DAT",
                    true,
                    true,
                    std::string("OLD\0BYTES\n", 10),
                    7,
                    Digest("NEWBYTE"),
                    {"FRUIT.DAT", "FRUIT.ALL"}};
    const std::string whole = EncodeIntent(in);
    Intent back;
    ASSERT_TRUE(DecodeIntent(whole, back));
    EXPECT_EQ(back.name, in.name);
    EXPECT_EQ(back.oldBytes, in.oldBytes);
    EXPECT_TRUE(back.oldExisted && back.inPlace);
    EXPECT_EQ(back.newSize, in.newSize);
    EXPECT_EQ(back.newHash, in.newHash);
    EXPECT_EQ(back.gone, in.gone);
    // Every cut a power loss can make of the record, and every byte of it changed.
    for (size_t n = 0; n < whole.size(); ++n) {
        // The cuts run from the empty record to one byte short of whole.
        EXPECT_FALSE(DecodeIntent(whole.substr(0, n), back)) << "cut at " << n;
        std::string changed = whole;
        // Flipping one bit always gives a different byte, 'C' (0x43) becoming 'c' (0x63) for
        // instance, so no turn of the loop tests an unchanged record.
        changed[n] = static_cast<char>(changed[n] ^ 0x20);
        EXPECT_FALSE(DecodeIntent(changed, back)) << "byte " << n << " changed";
    }
    for (const char* name : {"", ".", "..", "PEOPLE/DIETPRS.PRS"}) {
        Intent odd = in;
        odd.name = name;
        // The record is encoded afresh with the odd name, so it is neither cut nor altered and
        // only the name can be the reason for refusing it.
        EXPECT_FALSE(DecodeIntent(EncodeIntent(odd), back)) << '"' << name << '"';
        // Starting again from the good record leaves the bad entry in gone as the only fault. It
        // comes third, after two good names, so checking the first entry alone would not be
        // enough.
        odd = in;
        odd.gone.push_back(name);
        EXPECT_FALSE(DecodeIntent(EncodeIntent(odd), back)) << "gone \"" << name << '"';
    }
}

TEST(Medium, ChosenByTheFileSystemTheFolderIsOn) {
    struct Case {
        const char* what;
        long magic;
        const char* medium;
    };
    const Case cases[] = {
        {"ext4", 0xEF53, "ordered"},
        {"xfs", 0x58465342, "ordered"},
        {"btrfs", 0x9123683E, "ordered"},
        {"tmpfs", 0x01021994, "ordered"},
        {"NFS", 0x6969, "ordered"},
        {"SMB", 0xFE534D42, "ordered"},
        {"the kernel's vfat and msdos", 0x4d44, "unordered"},
        {"the kernel's exfat", 0x2011BAB0, "unordered"},
        {"the kernel's ntfs3", 0x7366746e, "unordered"},
        {"the kernel's older ntfs", 0x5346544e, "unordered"},
        {"FUSE (fusefat, exfat-fuse, NTFS-3G)", 0x65735546, "unordered, FUSE"},
    };
    TempDir t;
    const int dir = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (const Case& c : cases) {
        EXPECT_STREQ(MediumOfType(c.magic).Name(), c.medium) << c.what;
        // Makes the temporary folder report this type, so one real folder stands in for every file
        // system in the table.
        sys::SetFsType(c.magic);
        EXPECT_STREQ(MediumOf(dir).Name(), c.medium) << c.what << ", asked of the folder";
        // Both "unordered" and "unordered, FUSE" must answer false. The std::string makes this a
        // comparison of text, not of pointers.
        EXPECT_EQ(MediumOf(dir).HasOwners(), std::string(c.medium) == "ordered") << c.what;
        sys::SetFsType(0);
    }
    // A folder whose file system cannot be told is taken for the medium that trusts nothing.
    sys::SetHook([](const sys::Event& e) { return e.call == Call::Fstatfs ? EIO : 0; });
    EXPECT_FALSE(MediumOf(dir).HasOwners());
    // The hook outlives the test, so it must be cleared here. The check before it is an EXPECT,
    // which goes on after a failure; an ASSERT would return with the hook still set.
    sys::SetHook({});
    ::close(dir);
}

TEST(Medium, TheSlotsANewNameTakesInAFatFolder) {
    struct Case {
        const char* name;
        // A long name takes one entry for each 13 characters or part of them, plus the short
        // entry. NUTRONA-BACKUP has 14 characters, so 2 + 1 = 3; Kept.Log has 8, so 1 + 1 = 2. A
        // plain 8.3 name in a single case needs the short entry alone.
        int slots;
    };
    const Case cases[] = {
        {"NUTRONA.INT", 1}, {"NU000001.CNF", 1},    {"DIETPRS.PRS", 1},  {"KEPT.LOG", 1},
        {"nutrona.int", 1}, {"NUTRONA-BACKUP", 3},  {"Kept.Log", 2},     {"ABCDEFGHI.PRS", 2},
        {"A.PRS.X", 2},     {".nutrona-1234-0", 3}, {"NUTRONA.INTX", 2}, {"NU2 FIG.CNF", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(MediumOfType(0x4d44).SlotsOf(c.name), c.slots) << c.name;
    // Elsewhere a name is one entry whatever it is, and nothing is grown ahead.
    for (long magic : {0xEF53L, 0x2011BAB0L, 0x65735546L})
        EXPECT_EQ(MediumOfType(magic).SlotsOf("NUTRONA-BACKUP"), 1) << std::hex << magic;
}

TEST(Medium, AGrowingPlaceholderACutLeftIsSweptOnlyWhileEmpty) {
    // In base 36, 35 is the last number of one digit, 36 the first of two and 1295 (36 * 36 - 1)
    // the last that two digits can hold.
    for (unsigned n : {0u, 35u, 36u, 1295u}) EXPECT_TRUE(IsRoomPlaceholder(RoomPlaceholder(n))) << n;
    for (const char* other : {"NUROOM0.$$$", "NUROOM000.$$$", "NUROOMaa.$$$", "NUROOM00.TMP", "XNROOM00.$$$"})
        EXPECT_FALSE(IsRoomPlaceholder(other)) << other;
    TempDir t;
    // Of the three files, this one alone has both a placeholder's name and no bytes. The next has
    // the name but holds bytes, and the third is empty under another ending, so each condition is
    // tested by itself.
    std::ofstream(t.path() / RoomPlaceholder(0)).flush();
    std::ofstream(t.path() / RoomPlaceholder(1)) << "someone's bytes";
    std::ofstream(t.path() / "NUROOM00.TMP").flush();
    const int dir = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    SweepScratchAt(dir);
    ::close(dir);
    EXPECT_FALSE(fs::exists(t.path() / RoomPlaceholder(0)));
    EXPECT_TRUE(fs::exists(t.path() / RoomPlaceholder(1)));
    EXPECT_TRUE(fs::exists(t.path() / "NUROOM00.TMP"));
}

// Records each call that reaches the table, by name and path, and fails those `fail` picks.
class CallLog {
  public:
    // The hook keeps a pointer to this object, so the log must stay where it was built for as long
    // as the hook is set.
    explicit CallLog(std::function<int(const sys::Event&)> fail = {}) {
        sys::SetHook([this, fail = std::move(fail)](const sys::Event& e) {
            // The call is noted before fail is asked, so a call made to fail is in the list too.
            // One without a path is noted by its name alone, as "close".
            calls_.push_back(std::string(sys::CallName(e.call)) + (e.path ? std::string(" ") + e.path : ""));
            return fail ? fail(e) : 0;
        });
    }
    // Clears the hook outright and puts no earlier one back, so two logs must not be alive at
    // once.
    ~CallLog() { sys::SetHook({}); }
    // Whether `want` appears in order among the calls (others may come between).
    ::testing::AssertionResult Has(const std::vector<std::string>& want) const {
        // Counts the wanted calls met so far. Wanting open and close among open, fstatat, close,
        // it goes to 1, stays, then reaches 2. On failure it is the index of the first one not
        // found.
        size_t at = 0;
        for (const std::string& c : calls_)
            if (at < want.size() && c == want[at]) ++at;
        if (at == want.size()) return ::testing::AssertionSuccess();
        std::string seen;
        for (const std::string& c : calls_) seen += "\n  " + c;
        return ::testing::AssertionFailure() << "no \"" << want[at] << "\" in order; the calls:" << seen;
    }

  private:
    std::vector<std::string> calls_;
};

void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(DiskCalls, TheListingOfCopiesAndRestoresOwnerAndModeStepGoThroughTheHook) {
    TempDir t;
    const fs::path folder = t.path() / "NUTRONA-BACKUP";
    fs::create_directory(folder);
    Put(folder / "ANNS.PRS.2026-12-20T183005", "A");
    Put(folder / "NU000001.PRS", "B");
    Put(folder / KeptLogName, "NU000001.PRS\t2\tDIETPRS.PRS.2026-12-21T090000\n");
    {
        CallLog log;
        std::vector<KeptCopy> copies;
        std::string problem;
        ASSERT_TRUE(ListKeptCopies(folder.string(), copies, problem)) << problem;
        // The folder holds three files, but the log is not itself a copy.
        ASSERT_EQ(copies.size(), 2u);
        EXPECT_TRUE(
            log.Has({"open " + folder.string(), "opendir", "fstatat ANNS.PRS.2026-12-20T183005", "close"}));
        // Asked apart from the sequence above because a directory may give its entries in any
        // order.
        EXPECT_TRUE(log.Has({"fstatat NU000001.PRS"}));
    }
    const fs::path model = t.path() / "MODEL.PRS", target = t.path() / "TARGET.PRS";
    Put(model, "M");
    Put(target, "T");
    fs::permissions(model, fs::perms(0640));
    {
        CallLog log;
        std::string problem;
        ASSERT_TRUE(TakeOwnerAndModeOf(model.string(), target.string(), problem)) << problem;
        EXPECT_TRUE(log.Has({"fstatat " + model.string(), "open " + target.string(), "fchmod", "close"}));
    }
    // And so a fault planted in any of them is met as the host's own.
    struct Fault {
        Call call;
        int err;
        bool listing;  // else restore's step
    };
    for (const Fault& f : {Fault{Call::Open, EACCES, true}, Fault{Call::Opendir, EMFILE, true},
                           Fault{Call::Fstatat, EIO, false}, Fault{Call::Open, EACCES, false},
                           Fault{Call::Fchmod, EIO, false}}) {
        // Every call of the chosen kind fails, not just the first, while the others go through.
        CallLog log([&](const sys::Event& e) { return e.call == f.call ? f.err : 0; });
        std::string problem;
        bool ok;
        if (f.listing) {
            std::vector<KeptCopy> copies;
            ok = ListKeptCopies(folder.string(), copies, problem);
        } else {
            ok = TakeOwnerAndModeOf(model.string(), target.string(), problem);
        }
        EXPECT_FALSE(ok) << sys::CallName(f.call);
        // The message must carry the system's own words for the planted error, so EACCES on open
        // has to show up as the strerror text for EACCES, not merely as a failure.
        EXPECT_NE(problem.find(std::strerror(f.err)), std::string::npos)
            << sys::CallName(f.call) << ": " << problem;
    }
}

}  // namespace
}  // namespace nu::test
