#pragma once
// What the shared file formats have in common: the suite's version rule and the findings of a
// validator. A validator returns everything wrong with a file; `check` reports it all, and the
// screens act on the first finding for which they refuse the file, so both follow one rule.
#include <string>
#include <vector>

namespace nu {

// The version text this program writes into every file it starts.
inline constexpr const char* ProgramVersionText = "VERSION 2.3A";
// The suite's version rule: the first 10 characters equal those of the program's, case included.
bool VersionCompatible(const std::string& versionText);

// Why the screens will not use a file; each screen words it its own way.
enum class Refusal {
    None,                // the screens use the file; the finding is for `check` to report
    NotFound,            // no file stands under the name (nothing, or a folder)
    Unreadable,          // the system will not let it be read
    Incomplete,          // too short to hold the records that must be read
    Incompatible,        // another version
    PasswordUnreadable,  // a stored password byte lies below the scrambling offset
    TooLarge,            // a directory counting more records than the screens can list
    ShorterThanCount,    // a directory counting records the file does not hold
};

struct Finding {
    std::string file;  // as the screens name it (a DOS path), UTF-8
    long record = 0;   // 0: the file as a whole
    std::string text;  // UTF-8; names from the file as the screens show them
    Refusal refusal = Refusal::None;
};
using Findings = std::vector<Finding>;

// The first refusal among the findings; Refusal::None when the screens can use the file.
Refusal FirstRefusal(const Findings& findings);
// One line of the text report: "FILE record N: what is wrong".
std::string FindingLine(const Finding& f);

// Text from a data file, as UTF-8: every CP437 byte becomes the glyph the screens show for it, so
// a name holding ESC reads as the arrow glyph, never as the start of a terminal sequence.
std::string FileText(const std::string& cp437);
// A name from a file in double quotes, trailing blanks dropped.
std::string QuotedText(const std::string& cp437);
// Why a version text is not this program's, as every validator words it.
std::string IncompatibleText(const std::string& versionText);
// "1 record", "3 records".
std::string CountOf(long n, const std::string& singular);

}  // namespace nu
