#pragma once
// DOS names on a host file system: separators, the case-blind comparison every caller shares, the
// wildcard match of a directory listing, and the mapping of a DOS path onto its host directory.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "settings.h"

namespace nu {

// Both of DOS's separators.
bool IsDosSeparator(char c);

// Equal without regard to the case of ASCII letters, as DOS compares file names.
bool EqualNoCase(std::string_view a, std::string_view b);

// DOS wildcard match of one name (8.3 rules for "*.*" and "?"), without regard to case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// A name read from a data file that is about to be opened or deleted must name a file in the
// directory it is joined to: no separator, no drive, not "." or "..", nothing below a blank.
bool IsPlainFileName(std::string_view name);

// A DOS path taken apart: the host directory it maps to (its deepest mapped folder, else its drive,
// else the current directory) and the names below that, "." and ".." settled on the DOS path first
// so that they never climb above the drive's root, and a folder is found whichever way it was reached.
struct DosPathParts {
    std::string root;
    std::vector<std::string> names;
};
DosPathParts SplitDosPath(std::string_view dosPath, const HostMapping& mapping, const std::string& cwd);

// A DOS folder as written in NUTRUTIL.INI ("A:\FOOD\", "a:/food") taken apart: its drive and its
// names in upper case. False when it names no drive or holds "." or "..".
bool ParseDosFolder(std::string_view text, char& drive, std::vector<std::string>& names);

// The host path as the names stand on disk now (matched without regard to case), for messages and
// for the one program that is only started; files are never opened through it.
std::string HostPathOf(const DosPathParts& parts);

}  // namespace nu
