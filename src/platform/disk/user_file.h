#pragma once
// Files the user names on the command line (a table to import): read whole, bounded, only when a
// regular file or standard input stands there.
#include <cstddef>
#include <string>

namespace nu {

// path "-" is standard input. False with `problem` set (the system's reason, or what stands there).
bool ReadUserFile(const std::string& path, size_t limit, std::string& out, std::string& problem);

}  // namespace nu
