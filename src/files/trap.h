#pragma once
// Finding the shared files on disks and directories, and the program-wide error trap.
#include <functional>
#include <string>

#include "state.h"

namespace nu {

// Reachability check of DataPath + DataFileName; sets FileError (0 found, 1, 2 or 3 after the
// user gave up or in the silent cases). Closes the file slot and arms the trap. A program that is
// only started may be a link (to a wrapper, say); a data file never is.
enum class LinkRule { Refuse, Follow };
void FindDataFile(ProgramState& s, LinkRule links = LinkRule::Refuse);

// Runs a file operation under the error trap. Returns true when it succeeded (perhaps after the
// user fixed the disk and retried), false when it was skipped. With the trap unarmed, and for any
// error other than 53, 67 and 76, it ends the program with the fatal error report.
bool Trapped(ProgramState& s, const std::function<FileResult()>& op);

// Ends the program: the terminal is restored and the report goes to standard error, status 1.
[[noreturn]] void FatalFileError(const FileResult& r);

// The listing of a directory or pattern, 18 columns an entry, then the free space line.
// With pauseWhenFull, a listing that fills the screen waits at PRESS ANY KEY on the last row and
// goes on from the top of a cleared screen; the free-space line always has a row left below it.
FileResult ListDirectory(ProgramState& s, const std::string& spec, bool pauseWhenFull = false);

}  // namespace nu
