#pragma once
// Files the user names on the command line (a table to import, a page to write): read whole,
// bounded, only when a regular file or standard input stands there; written whole, never through
// a link, and over an old file only where the caller knows it for one of its own.
#include <cstddef>
#include <functional>
#include <string>

namespace nu {

// path "-" is standard input. False with `problem` set (the system's reason, or what stands there).
bool ReadUserFile(const std::string& path, size_t limit, std::string& out, std::string& problem);

// Writes `bytes` as the file at `path`: a new file, or one that mayReplace(its bytes) accepts,
// swapped in whole under the folder's lock. A link, a folder or a special file under the name, or
// a file mayReplace refuses, is left as it is. False with `problem` set.
bool WriteUserFile(const std::string& path, const std::string& bytes,
                   const std::function<bool(const std::string&)>& mayReplace, std::string& problem);

// Makes the folder at `path` where there is none (its parent must be there). False with `problem`
// set where something else stands there or the folder cannot be made.
bool MakeUserFolder(const std::string& path, std::string& problem);

}  // namespace nu
