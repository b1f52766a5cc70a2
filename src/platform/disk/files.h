#pragma once
// Host file system behind DOS paths, with the program's one file slot (channel 1) for
// random-access record files. Nothing here talks to the user: results carry the DOS error number
// that the error trap acts on.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk/beneath.h"
#include "platform/disk/dos_path.h"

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
    std::string detail;  // what the file is or does where errno would mislead: "is a symbolic link"
    bool ok() const { return error == 0; }
};

// Errors the disk dialogues can deal with; every other error ends the program.
inline bool IsTrappable(int error) {
    return error == doserr::FileNotFound || error == doserr::TooManyFiles || error == doserr::PathNotFound;
}
std::string DosErrorName(int error);

// The result for what the host said. lookingForFile: the directory was reached, so a missing name
// is a missing file (53), not a missing path (76). A detail makes the error one that ends the run.
FileResult FileResultOf(int hostErrno, const std::string& hostPath, bool lookingForFile,
                        std::string detail = {});

struct DirEntry {
    std::string name;  // host name as found
    bool isDirectory = false;
};

// Every file is reached below the host directory its drive maps to without following a link, and
// only regular files are read or written. The slot keeps the open file's image: writes change the
// image, and Sync swaps the whole new file in at once, so a kill leaves the old file or the new one.
class Files {
  public:
    // mapping: drive letters and DOS folders to host directories; cwd: the host directory an
    // unmapped drive and a path without a drive refer to.
    Files(HostMapping mapping, std::string cwd);
    virtual ~Files();
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // Largest file the program reads whole: the shared files are a few tens of KiB at most.
    static constexpr size_t MaxFileBytes = 1 << 20;
    // Most entries a directory listing takes.
    static constexpr size_t MaxListEntries = 4096;
    // How long a save waits for another copy to finish its own.
    static constexpr int LockWaitMs = 2000;

    // Both separators; a drive letter maps through the settings, otherwise to the current
    // directory; existing names are matched without regard to case; "." and ".." never climb
    // above the drive's root. For messages and for starting a program only.
    std::string HostPath(std::string_view dosPath) const;

    // Whether the file is there and can be read. linkAllowed: the last name may be a link to a
    // regular file (a program that is only started); links on the way are refused all the same.
    virtual FileResult TestOpen(std::string_view dosPath, bool linkAllowed = false);
    // Closes the slot, then opens the file there with records of recordLength bytes; an absent
    // file reads as empty and is created by the first Sync that has something to write. A file that
    // cannot be written is opened for reading; writing it then fails.
    virtual FileResult OpenRecords(std::string_view dosPath, int recordLength);
    // Closes the slot; writes not yet made good by Sync are dropped.
    void Close();
    bool IsOpen() const { return open_; }
    const std::string& OpenDosPath() const { return openDosPath_; }
    int RecordLength() const { return recordLength_; }
    // Whole records the open file holds.
    long RecordsInFile() const;
    size_t BytesInFile() const { return open_ ? image_.size() : 0; }
    // The open file as it was read, or as the last Sync or replacement left it.
    const std::string& BytesAsRead() const { return base_; }

    // Record n (from 1) into out, always RecordLength() bytes; bytes past the end of the file read
    // as NUL and set *pastEnd.
    virtual FileResult ReadRecord(long n, std::string& out, bool* pastEnd = nullptr);
    // Changes one record of the image; the value is padded with blanks or cut to the record length.
    virtual FileResult WriteRecord(long n, std::string_view bytes);
    // Swaps the changed image in as a whole new file, under the directory's lock; refused, with
    // nothing changed, when another copy holds the lock too long or changed the file since it
    // was read.
    virtual FileResult Sync();
    // Files of the open file's folder that the next Sync removes once the new file is whole, under
    // one intent record with it: a cut leaves the old file with all of them, or the new one, and
    // the next start finishes the removal. Returns the DOS paths it took; one in another folder, or
    // not there as a regular file, is left to Delete.
    std::vector<std::string> RemoveWithNextSync(const std::vector<std::string>& dosPaths);

    virtual FileResult Delete(std::string_view dosPath);
    // Finishes or undoes a change a cut or a kill broke off in the folder of the path, as the first
    // read there does, and sweeps what a cut left of the program's scratch files and placeholders.
    FileResult SettleFolderOf(std::string_view dosPath);
    // Grows the folder of the path, where its medium must grow it by a cluster, for `slots` more
    // names, before an option's first change.
    void MakeRoomFor(std::string_view dosPath, int slots);
    // DOS wildcards (* and ?, "*.*" is everything); no entry, or no such directory, is error 53.
    virtual FileResult List(std::string_view dosSpec, std::vector<DirEntry>& entries, uint64_t& freeBytes);
    virtual FileResult ReadWhole(std::string_view dosPath, std::string& out);
    // Replaces the file's contents atomically: afterwards it holds either the old bytes or the new
    // ones, never a mix. Permissions of an existing file are kept. What the old file holds past
    // keepFrom, read again under the lock, is carried over. With expected, refused as Sync refuses
    // when the file no longer holds exactly those bytes (another copy changed it since).
    virtual FileResult ReplaceWhole(std::string_view dosPath, std::string_view bytes,
                                    size_t keepFrom = std::string_view::npos,
                                    const std::string* expected = nullptr);

    // Writes a new file whole, never over one: a name already there in any case, a link or a
    // special file included, is left as it is and the result carries EEXIST.
    virtual FileResult CreateWhole(std::string_view dosPath, std::string_view bytes);

    // Called before every operation that may wait on the disk, so the status text on the screen
    // reaches the terminal first (a slow disk or network share then shows what is going on).
    void BeforeWork(std::function<void()> show) { beforeWork_ = std::move(show); }

    // While one lives, TestOpen, ReadWhole and List open each folder beneath its root once and keep
    // its handle: a command that only reads goes through many files of a few folders, and the walk
    // from the root cost it more than the reads. Each file is still opened beneath the handle without
    // following a link, refused unless regular, and read bounded. The slot, saves and deletions walk
    // from the root every time, as they must hold what stands there now.
    class KeptFolders {
      public:
        explicit KeptFolders(Files& files) : files_(files) { files_.keepFolders_ = true; }
        ~KeptFolders() {
            files_.keepFolders_ = false;
            files_.kept_.clear();
        }
        KeptFolders(const KeptFolders&) = delete;
        KeptFolders& operator=(const KeptFolders&) = delete;

      private:
        Files& files_;
    };

  protected:
    // For a test double that stands for a file the host refuses to open for writing.
    void MarkReadOnly(int why = EACCES) {
        readOnly_ = true;
        readOnlyErrno_ = why;
    }

  private:
    struct Place {
        DirFd dir;
        int keptDir = -1;  // a kept folder's handle, owned by kept_, used in place of dir
        std::string name, hostPath;
        struct stat seen {};  // what the look for the name saw; st_mode 0 where it was not there as named
        int Dir() const { return keptDir >= 0 ? keptDir : dir.get(); }
    };
    struct KeptFolder {
        DirFd dir;
        std::string hostPath;
    };
    // The folder of parts.names[0, count) beneath parts.root: a kept handle where mayKeep and a
    // KeptFolders lives, else one opened into `owned`. -1, with the failure said, when it cannot be.
    int OpenFolder(const DosPathParts& parts, size_t count, bool mayKeep, DirFd& owned, std::string& hostPath,
                   HostFailure& failure);
    // The directory of the path's last name, opened beneath its root, and that name as on disk.
    FileResult Locate(std::string_view dosPath, Place& place, bool mayKeep = false);
    FileResult Commit(Place& place, std::string bytes, const std::string* base, bool baseExisted,
                      size_t keepFrom, const std::vector<std::string>& gone = {});

    std::function<void()> beforeWork_;
    HostMapping drives_;
    std::string cwd_;
    bool open_ = false, readOnly_ = false, dirty_ = false, existed_ = false;
    int recordLength_ = 0;
    int readOnlyErrno_ = EACCES;
    Place slot_;
    std::vector<std::string> goneWithSync_;  // names in the slot's folder
    std::string image_, base_;
    std::string openDosPath_;
    bool keepFolders_ = false;
    std::map<std::string, KeptFolder> kept_;  // by root and names as asked for
};

}  // namespace nu
