#pragma once
// Finding the shared files on disks and directories, and the program-wide error trap.
#include <functional>
#include <string>

#include "state.h"

namespace nu {

// Whether a file that is not there shows the disk dialogue or is left to the caller, which then
// makes the file or says so itself (a new directory, the start-up check, option 1).
enum class MissingFile { Ask, Silent };

// What the error trap needs to word its dialogues: the file an operation looks for and where, and
// how it meets a missing file. Off: every error ends the program (after a pick list, until the
// next look for a file).
struct TrapScope {
    std::string dosPath;   // empty, or a directory ending in a backslash
    std::string fileName;  // with its extension
    MissingFile missing = MissingFile::Ask;
    bool armed = true;
};
inline TrapScope TrapOff() {
    return TrapScope{.dosPath = "", .fileName = "", .missing = MissingFile::Ask, .armed = false};
}

// What a look for a file found, or why the user gave up.
enum class Reach { Found, FileNotFound, TooManyFiles, PathNotFound };

// The parent of a data path and the sub-directory it names, as the directory dialogue speaks of
// them: B:\ and FOOD for B:\FOOD\.
struct DataPathParts {
    std::string parentPath, subdirectoryName;
};
DataPathParts SplitDataPath(const std::string& dataPath);

// Reachability check of the scope's file, with its dialogues. Closes the file slot before and
// after. A program that is only started may be a link (to a wrapper, say); a data file never is.
enum class LinkRule { Refuse, Follow };
Reach FindDataFile(ProgramState& s, const TrapScope& scope, LinkRule links = LinkRule::Refuse);

// Runs a file operation under the error trap, whose dialogues speak of the scope's file. Returns
// true when it succeeded (perhaps after the user fixed the disk and retried), false when it was
// skipped, with *gaveUp saying why. With the trap off, and for any error other than 53, 67 and
// 76, it ends the program with the fatal error report.
bool Trapped(ProgramState& s, const TrapScope& scope, const std::function<FileResult()>& op,
             Reach* gaveUp = nullptr);

// Ends the program: the terminal is restored and the report goes to standard error, status 1.
[[noreturn]] void FatalFileError(const FileResult& r);

// A file the program will not touch, met inside an option: another copy's lock, a change since it
// was read, a link, a special or an oversized file. The option stops there with nothing changed by
// the refused step, and the run goes back to the menu; at start-up it ends the run as a fatal error.
struct OperationRefused {
    FileResult result;
};
inline bool IsRefusal(const FileResult& r) {
    return !r.ok() && !r.detail.empty();
}
// The failure of a file operation that no dialogue can mend: a refusal stops the option, any other
// error ends the program.
[[noreturn]] void FileOperationFailed(const FileResult& r);
// What the screen says of a refusal, once the option has stopped: the file, why, and that the
// refused step changed nothing; then PRESS ANY KEY.
void ShowRefusal(ProgramState& s, const FileResult& r);

// The listing of a directory or pattern, 18 columns an entry, then the free space line.
// With pauseWhenFull, a listing that fills the screen waits at PRESS ANY KEY on the last row and
// goes on from the top of a cleared screen; the free-space line always has a row left below it.
FileResult ListDirectory(ProgramState& s, const std::string& spec, bool pauseWhenFull = false);

}  // namespace nu
