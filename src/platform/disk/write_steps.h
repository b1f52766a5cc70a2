#pragma once
// The small steps both media build their writes from: bytes put into a handle, a file made nameless
// or under a scratch name, a name given, a file rewritten where it stands, what an old file was
// carried over to a new one. None of them flushes a directory: where and when that happens is each
// medium's own order (ordered_medium.cpp, unordered_medium.cpp).
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/disk/beneath.h"

namespace nu::steps {

bool Fail(HostFailure& failure, int e);

// What a file system cannot do is no failure of a flush.
bool FlushUnneeded(int e);

// fsync of the directory's own entries; a file system that has none to flush passes.
bool FlushDir(int dirFd, HostFailure& failure);

// .nutrona-PID-N
std::string ScratchName(unsigned n);

// A new file being written: nameless (fd only) or under a name of its own (scratch).
struct NewFile {
    int fd = -1;
    std::string scratch;
};

// Writes all of `bytes` from the start of the file: 0, or the errno it stopped on.
int PutAll(int fd, const std::string& bytes);

// Opens a new file: nameless where `nameless` and the file system makes one, else under the first
// free scratch name, or under `fixed` (never one taken) where given. Its mode set; a file system
// that keeps none passes where `modeless` says it may refuse. 0 or the errno.
int OpenNew(int dirFd, mode_t mode, bool nameless, const std::string& fixed, bool modeless, NewFile& nf);

// Closes a written file; a network file system may report a failed write only now.
bool CloseNew(NewFile& nf, HostFailure& failure);

// Gives a nameless file a name, never replacing one: through /proc/self/fd, or, where /proc is not
// mounted, through the handle itself. 0, EEXIST, or why the file cannot be named this way.
int NameNameless(int fd, int dirFd, const std::string& name);

// Moves a scratch file to a name not yet taken: a link where the file system has links, a rename
// that refuses to replace where it has that, and otherwise a look and a rename under the lock.
int PlaceNoReplace(int dirFd, const std::string& from, const std::string& to);

// Writes bytes over the file where it stands, as the same file with the same names, owner and
// attributes (the one `was` saw), and flushes it.
bool RewriteInPlace(int dirFd, const std::string& name, const struct stat& was, const std::string& bytes,
                    HostFailure& failure);

// Gives the new file what the old one was beyond its bytes: group (and owner, where this run may),
// mode, ACLs and extended attributes. False where any of it cannot be carried over.
bool CarryOver(int dirFd, const std::string& name, const struct stat& was, int to);

// A log opened for a line to be added: its handle, its size, the line as it goes in (after a
// newline where an earlier run left the last line unfinished), and whether this call made it.
struct LogLine {
    int fd = -1;
    off_t size = 0;
    std::string line;
    bool made = false;
};
// False with errno set (EFBIG where the line would take it past `limit` bytes); a log it made
// for the line is taken away again.
bool OpenLogForLine(int dirFd, const char* name, const std::string& text, size_t limit, LogLine& log);
// Closes the log after the line was written, or was not (e nonzero): a log made for a line that
// could not be written is taken away again, so a refused option leaves nothing behind.
bool CloseLog(int dirFd, const char* name, LogLine& log, int e);

}  // namespace nu::steps
