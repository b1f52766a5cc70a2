#pragma once
// A shared file read whole into memory, cut into records the way the file slot reads the open file.
// The commands that need no screen read through this, so they see every record as the screens do.
#include <string>

namespace nu {

// Record n (from 1), always recordLength bytes; bytes past the end of the file read as NUL and set
// *pastEnd, as Files::ReadRecord gives them.
std::string RecordOfFile(const std::string& fileBytes, long n, int recordLength, bool* pastEnd = nullptr);
// Whole records the bytes hold.
long RecordsInBytes(const std::string& fileBytes, int recordLength);

}  // namespace nu
