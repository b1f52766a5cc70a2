#pragma once
// The real files with failures injected: after `skip` operations of a kind that succeed, the next
// `times` ones fail with the host errno given (times < 0: every one from then on). The failure is
// met before the real operation runs, so nothing on disk changes with it.
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "platform/disk/files.h"

namespace nu {

enum class FileOp { TestOpen, Open, Read, Write, Sync, Delete, List, Replace };

class FaultyFiles : public Files {
  public:
    FaultyFiles(HostMapping drives, std::string cwd) : Files(std::move(drives), std::move(cwd)) {}

    // For Open, EACCES, EROFS and EPERM make the file read-only, as the host refusing the
    // read-write open does; other errors refuse the open.
    void InjectFault(FileOp op, int hostErrno, int skip = 0, int times = 1) {
        if (times != 0) faults_.push_back(Fault{op, hostErrno, skip, times});
    }
    void ClearFaults() { faults_.clear(); }
    // Faults injected and not yet met: a test tells from it whether the operation it aimed at ran.
    size_t PendingFaults() const { return faults_.size(); }

    FileResult TestOpen(std::string_view dosPath, bool linkAllowed = false) override {
        if (int e = Met(FileOp::TestOpen)) return Fail(e, HostPath(dosPath), true);
        return Files::TestOpen(dosPath, linkAllowed);
    }
    FileResult OpenRecords(std::string_view dosPath, int recordLength) override {
        int e = Met(FileOp::Open);
        if (e != 0 && e != EACCES && e != EROFS && e != EPERM) {
            Close();
            return Fail(e, HostPath(dosPath), true);
        }
        FileResult r = Files::OpenRecords(dosPath, recordLength);
        if (r.ok() && e != 0) MarkReadOnly(e == EROFS ? EROFS : EACCES);
        return r;
    }
    FileResult ReadRecord(long n, std::string& out, bool* pastEnd = nullptr) override {
        if (int e = Met(FileOp::Read)) {
            out.assign(static_cast<size_t>(std::max(RecordLength(), 0)), '\0');
            return Fail(e, HostPath(OpenDosPath()), false);
        }
        return Files::ReadRecord(n, out, pastEnd);
    }
    FileResult WriteRecord(long n, std::string_view bytes) override {
        if (int e = Met(FileOp::Write)) return Fail(e, HostPath(OpenDosPath()), false);
        return Files::WriteRecord(n, bytes);
    }
    FileResult Sync() override {
        if (int e = Met(FileOp::Sync)) return Fail(e, HostPath(OpenDosPath()), false);
        return Files::Sync();
    }
    FileResult Delete(std::string_view dosPath) override {
        if (int e = Met(FileOp::Delete)) return Fail(e, HostPath(dosPath), true);
        return Files::Delete(dosPath);
    }
    FileResult List(std::string_view spec, std::vector<DirEntry>& entries, uint64_t& freeBytes) override {
        if (int e = Met(FileOp::List)) {
            entries.clear();
            freeBytes = 0;
            // The real listing names the directory, not the pattern.
            std::string dir(spec);
            size_t cut = dir.find_last_of("\\/");
            dir = cut == std::string::npos ? "" : dir.substr(0, cut);
            return Fail(e, HostPath(dir), false);
        }
        return Files::List(spec, entries, freeBytes);
    }
    FileResult ReadWhole(std::string_view dosPath, std::string& out) override {
        if (int e = Met(FileOp::Read)) return Fail(e, HostPath(dosPath), true);
        return Files::ReadWhole(dosPath, out);
    }
    // A replacement writes and then flushes the new file: a write or flush fault is met there too.
    FileResult ReplaceWhole(std::string_view dosPath, std::string_view bytes,
                            size_t keepFrom = std::string_view::npos,
                            const std::string* expected = nullptr) override {
        for (FileOp op : {FileOp::Replace, FileOp::Write, FileOp::Sync})
            if (int e = Met(op)) return Fail(e, HostPath(dosPath), true);
        return Files::ReplaceWhole(dosPath, bytes, keepFrom, expected);
    }

  private:
    struct Fault {
        FileOp op;
        int hostErrno;
        int skip;
        int times;
    };
    int Met(FileOp op) {
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->op != op) continue;
            if (it->skip > 0) {
                --it->skip;
                return 0;
            }
            int e = it->hostErrno;
            if (it->times > 0 && --it->times == 0) faults_.erase(it);
            return e;
        }
        return 0;
    }
    static FileResult Fail(int e, const std::string& hostPath, bool lookingForFile) {
        return FileResultOf(e, hostPath, lookingForFile);
    }
    std::vector<Fault> faults_;
};

}  // namespace nu
