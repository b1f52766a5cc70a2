#pragma once
// The intent record a change on an unordered medium (and a rewrite in place anywhere) leaves beside
// the file until it is whole: what the change is, the old file's bytes to undo it, and the new
// file's size and digest to see that it was done. Its last line seals the rest, so a torn record is
// no record. Reading one back and judging what a cut left are pure: bytes in, a verdict out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nu {

struct Intent {
    std::string name;
    bool oldExisted = false;
    bool inPlace = false;  // the file is rewritten where it is, not swapped for a new one
    std::string oldBytes;
    size_t newSize = 0;
    uint64_t newHash = 0;
    // Files of the folder that go once the new file is whole (a person's files, once the directory
    // no longer lists them): the next start finishes their removal where a cut broke it off.
    std::vector<std::string> gone;
};

uint64_t Digest(const std::string& bytes);

std::string EncodeIntent(const Intent& in);
// False for anything but a whole, sealed record of a plain name.
bool DecodeIntent(const std::string& text, Intent& out);

// What stands under the record's name after a cut.
enum class IntentVerdict {
    New,      // the change was made: only the record goes
    Old,      // it never began: only the record goes
    Neither,  // a part of it: the old file is put back
};
// `exists`: a regular file stands under the name, holding `found`.
IntentVerdict JudgeIntent(const Intent& in, bool exists, const std::string& found);

}  // namespace nu
