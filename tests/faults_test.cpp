// Failing disks under every writing option: each open, check, write, flush, replacement and
// deletion the option makes is failed in turn with a full disk, an I/O error, a refused access, a
// read-only file system and too many open files. Too many open files goes to the disk dialogue
// (where the user gives up); every other error ends the run with the fatal error report and its
// number. Whatever happens, no file is left half-written: each record, and the configuration as a
// whole, is either as it was or as the option writes it.
#include <cerrno>

#include "builders.h"
#include "fixture.h"
#include "healthy_files.h"
#include "program_run.h"

namespace nu::test {
namespace {

struct Writer {
    std::string name;
    std::vector<KeyItem> keys;
};

const std::vector<Writer> Writers = {
    {"option 4, settings saved", {"4", key::F10}},
    {"option 5, configuration copied", {"5", key::Enter}},
    {"option 7.1, new configuration", {"7", "1", "Y", key::F10}},
    {"option 8, initial person", {"8", "2", key::Enter}},
    {"option 1.1, person renamed", {"1", "2", key::Enter, "1", "Z", key::F10}},
    {"option 1.2, a day changed",
     {"1", "2", key::Enter, "2", key::Enter, key::Down, key::Down, key::Down, key::Down, key::Down, key::Down,
      key::Down, "9", key::F10, "N"}},
    {"option 1.3, a day zeroed", {"1", "2", key::Enter, "3", key::Enter, key::Enter}},
    {"option 2, person removed", {"2", "2", key::Enter, "Y"}},
    {"option 3, category removed", {"3", "2", key::Enter, "Y"}},
    {"option 7.2, new personnel directory", {"7", "2", "Y"}},
    {"option 7.3, new food directory", {"7", "3", "Y"}},
};

struct HostError {
    int hostErrno;
    int dosError;
};

const std::vector<HostError> Errors = {{ENOSPC, doserr::DiskFull},
                                       {EIO, doserr::DeviceIO},
                                       {EACCES, doserr::PermissionDenied},
                                       {EROFS, doserr::PermissionDenied},
                                       {EMFILE, doserr::TooManyFiles}};

const std::vector<std::pair<FileOp, const char*>> Ops = {
    {FileOp::TestOpen, "check"}, {FileOp::Open, "open"},       {FileOp::Write, "write"},
    {FileOp::Sync, "flush"},     {FileOp::Replace, "replace"}, {FileOp::Delete, "delete"},
};

int RecordLength(const std::string& path) {
    if (path.ends_with("CATTY.DAT")) return 36;
    if (path.ends_with("DIETPRS.PRS")) return 68;
    if (path.ends_with(".PRS")) return 60;
    return 0;  // the configuration and the files of the other programs: whole or nothing
}

// Seven whole records of the current version, and what the old file held past them.
bool WholeConfig(const std::string& old, const std::string& now) {
    const size_t whole = 7 * 68;
    if (now.size() != std::max(whole, old.size())) return false;
    if (old.size() > whole && now.substr(whole) != old.substr(whole)) return false;
    for (size_t r = 0; r < 7; ++r)
        if (now.substr(r * 68 + 66, 2) != "\r\n") return false;
    return now.substr(68 + 25, 12) == build::Version;
}

// Each file as it was, as the option leaves it, or (for the record files) every record one or the
// other: never a record of neither. After a given-up dialogue an option goes on with what it has,
// so the configuration it saves need only be whole.
std::string Torn(const Tree& before, const Tree& done, const Tree& after, bool gaveUp) {
    for (const auto& [path, bytes] : after) {
        const std::string old = At(before, path), now = At(done, path);
        if (bytes == old || bytes == now) continue;
        if (gaveUp && path == Cnf && WholeConfig(old, bytes)) continue;
        const auto len = static_cast<size_t>(RecordLength(path));
        if (len == 0 || (bytes.size() != old.size() && bytes.size() != now.size())) return path;
        for (size_t at = 0; at < bytes.size(); at += len) {
            std::string rec = bytes.substr(at, len);
            if (rec != old.substr(std::min(at, old.size()), len) &&
                rec != now.substr(std::min(at, now.size()), len))
                return path + " record " + std::to_string(at / len + 1);
        }
    }
    for (const auto& [path, bytes] : before)
        if (!after.count(path) && done.count(path)) return path + " (gone)";
    return "";
}

TEST(FailingDisk, EveryWriterEndsCleanlyAndLeavesNoHalfWrittenFile) {
    int injected = 0;
    for (const Writer& w : Writers) {
        Fixture clean;
        WriteHealthyFiles(clean);
        const Tree before = Snapshot(clean.dir.path());
        RunResult ok = RunProgram(clean, w.keys, {{"F10 = complete", key::F10}});
        ASSERT_TRUE(ok.Completed()) << w.name << ": " << ok.exit.message;
        const Tree done = Snapshot(clean.dir.path());
        ASSERT_FALSE(Changed(before, done).empty()) << w.name << " wrote nothing";

        for (const auto& [op, opName] : Ops) {
            for (const HostError& e : Errors) {
                // The k-th operation of this kind, for every k the run reaches.
                for (int k = 0;; ++k) {
                    SCOPED_TRACE(w.name + ": " + opName + " " + std::to_string(k + 1) + " fails with errno " +
                                 std::to_string(e.hostErrno));
                    Fixture f;
                    WriteHealthyFiles(f);
                    f.files.InjectFault(op, e.hostErrno, k, 1);
                    RunResult r = RunProgram(f, w.keys, {{"F10 = complete", key::F10}});
                    if (r.pendingFaults != 0) break;  // the run made fewer such operations
                    ++injected;
                    ASSERT_FALSE(r.hung) << f.dump();
                    const Tree after = Snapshot(f.dir.path());
                    EXPECT_EQ(Torn(before, done, after, e.dosError == doserr::TooManyFiles), "");
                    // The fatal report with the error's number (for too many files, while a list
                    // has the trap off); or back at the menu, after the disk dialogue the user gave
                    // up, or with all done where the failure did not matter (a read-only open that
                    // was only read from, the slot reopened after a replacement that succeeded).
                    if (r.Fatal(e.dosError)) {
                        // A read-only file system is named as such, not as a permission refused.
                        if (e.hostErrno == EROFS) {
                            EXPECT_NE(r.exit.message.find("Read-only file system"), std::string::npos)
                                << r.exit.message;
                        }
                        continue;
                    }
                    EXPECT_TRUE(r.Completed()) << r.exit.status << " " << r.exit.message;
                    const bool dialogue = r.Saw("According to the configuration data");
                    EXPECT_TRUE((e.dosError == doserr::TooManyFiles && dialogue) ||
                                Changed(done, after).empty())
                        << "a failure passed for success";
                }
            }
        }
    }
    ::testing::Test::RecordProperty("injected", injected);
}

}  // namespace
}  // namespace nu::test
