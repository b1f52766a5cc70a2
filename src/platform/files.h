#pragma once
// Host file system behind DOS paths, with the program's one file slot (channel 1) for
// random-access record files. Nothing here talks to the user: results carry the DOS error number
// that the error trap acts on.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nu {

namespace doserr {
inline constexpr int FileNotFound = 53, TooManyFiles = 67, PathNotFound = 76;
inline constexpr int DeviceIO = 57, DiskFull = 61, PermissionDenied = 70, DiskNotReady = 71,
                     PathFileAccess = 75;
}  // namespace doserr

struct FileResult {
    int error = 0;      // 0, 53, 67, 76, or the number of an error the program cannot recover from
    int hostErrno = 0;  // what the host said, for the fatal error report
    std::string hostPath;
    bool ok() const { return error == 0; }
};

// Errors the disk dialogues can deal with; every other error ends the program.
inline bool IsTrappable(int error) {
    return error == doserr::FileNotFound || error == doserr::TooManyFiles || error == doserr::PathNotFound;
}
std::string DosErrorName(int error);

struct DirEntry {
    std::string name;  // host name as found
    bool isDirectory = false;
};

enum class FileOp { TestOpen, Open, Read, Write, Sync, Delete, List, Replace };

class Files {
  public:
    // drives: letter (upper case) to host directory; cwd: the host directory an unmapped drive and a
    // path without a drive refer to.
    Files(std::map<char, std::string> drives, std::string cwd);
    ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // Both separators; a drive letter maps through the settings, otherwise to the current
    // directory; existing names are matched without regard to case; "." and ".." never climb
    // above the drive's root.
    std::string HostPath(std::string_view dosPath) const;

    FileResult TestOpen(std::string_view dosPath);
    // Closes the slot, then opens the file there with records of recordLength bytes, creating it
    // when absent. A file that cannot be written is opened for reading; writing it then fails.
    FileResult OpenRecords(std::string_view dosPath, int recordLength);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& OpenDosPath() const { return openDosPath_; }
    int RecordLength() const { return recordLength_; }
    // Whole records the open file holds.
    long RecordsInFile() const;

    // Record n (from 1) into out, always RecordLength() bytes; bytes past the end of the file read
    // as NUL and set *pastEnd.
    FileResult ReadRecord(long n, std::string& out, bool* pastEnd = nullptr);
    // Writes exactly one record; the value is padded with blanks or cut to the record length.
    FileResult WriteRecord(long n, std::string_view bytes);
    FileResult Sync();

    FileResult Delete(std::string_view dosPath);
    // DOS wildcards (* and ?, "*.*" is everything); no entry, or no such directory, is error 53.
    FileResult List(std::string_view dosSpec, std::vector<DirEntry>& entries, uint64_t& freeBytes);
    FileResult ReadWhole(std::string_view dosPath, std::string& out);
    // Replaces the file's contents atomically: afterwards it holds either the old bytes or the new
    // ones, never a mix. Permissions of an existing file are kept.
    FileResult ReplaceWhole(std::string_view dosPath, std::string_view bytes);

    // Test switch: after `skip` operations of this kind that succeed, the next `times` ones fail
    // with hostErrno (times < 0: every one from then on). For Open, the fault refuses the
    // read-write open only, so EACCES or EROFS make a read-only file.
    void InjectFault(FileOp op, int hostErrno, int skip = 0, int times = 1);
    // Called before every operation that may wait on the disk, so the status text on the screen
    // reaches the terminal first (a slow disk or network share then shows what is going on).
    void BeforeWork(std::function<void()> show) { beforeWork_ = std::move(show); }
    void ClearFaults() { faults_.clear(); }
    // Faults injected and not yet met: a test tells from it whether the operation it aimed at ran.
    size_t PendingFaults() const { return faults_.size(); }

  private:
    struct Fault {
        FileOp op;
        int hostErrno;
        int skip;
        int times;
    };
    bool Faulted(FileOp op, int& hostErrno);
    FileResult FromErrno(int e, const std::string& hostPath, bool lookingForFile) const;

    std::function<void()> beforeWork_;
    std::map<char, std::string> drives_;
    std::string cwd_;
    int fd_ = -1;
    bool readOnly_ = false;
    int recordLength_ = 0;
    std::string openDosPath_, openHostPath_;
    std::vector<Fault> faults_;
};

// A name read from a data file that is about to be opened or deleted must name a file in the
// directory it is joined to: no separator, no drive, not "." or "..", nothing below a blank.
bool IsPlainFileName(std::string_view name);

// DOS wildcard match of one name (8.3 rules for "*.*" and "?"), without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace nu
