// Placeholder until this module is built; every function here does nothing yet.
#include "files/trap.h"

namespace nu {

void FindDataFile(ProgramState& s) { s.FileError = s.files.TestOpen(s.DataPath + s.DataFileName).ok() ? 0 : 1; }
bool Trapped(ProgramState&, const std::function<FileResult()>& op) { return op().ok(); }
void FatalFileError(ProgramState&, const FileResult& r) { throw ProgramExit{1, "error " + std::to_string(r.error)}; }
FileResult ListDirectory(ProgramState&, const std::string&) { return {}; }
}  // namespace nu
