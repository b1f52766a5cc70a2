/*
 * Turns DOS paths into a host root and names, and compares and checks DOS names. SplitDosPath
 * works on text alone: it takes the drive off, settles the names, and lets the deepest mapped
 * folder or else the drive choose the root. HostPathOf then goes to the disk, matching one name
 * per directory from that root down. Nothing is kept between calls.
 */
#include "platform/disk/dos_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>

#include "platform/disk/beneath.h"
#include "platform/disk/sys.h"
#include "text.h"

namespace nu {

namespace {

// Keeps only the latest star to fall back on. "*.TXT" on "A.B.TXT" first tries the star as "A",
// fails at "B", and succeeds once the star covers "A.B".
bool GlobMatch(std::string_view p, std::string_view n) {
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || AsciiUpper(p[pi]) == AsciiUpper(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            // Mismatch after a star: let it cover one more character and retry the pattern behind
            // it.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Only stars may stand for nothing, so "A?" does not match "A".
    return pi == p.size();
}

// The entry of dir whose name equals name without regard to case; the name itself when none does.
std::string MatchEntryByPath(const std::string& dir, const std::string& name) {
    int fd = sys::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened leaves the name as spelled, so HostPathOf still returns a
    // full path for messages.
    if (fd < 0) return name;
    std::string found = MatchEntryAt(fd, name);
    sys::Close(fd);
    return found;
}

}  // namespace

bool IsDosSeparator(char c) {
    return c == '\\' || c == '/';
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    if (GlobMatch(pattern, name)) return true;
    // DOS sees a name without an extension as ending in a dot: "FRUIT.*" and "*." find FRUIT.
    if (pattern.find('.') != std::string_view::npos && name.find('.') == std::string_view::npos)
        return GlobMatch(pattern, std::string(name) + ".");
    return false;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Unsigned, or bytes above 127 could turn negative and be refused as control characters.
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || c == '\\' || c == '/' || c == ':' || u == 127) return false;
    }
    return true;
}

namespace {

// The names of a DOS path below its drive, "." and ".." settled.
std::vector<std::string> DosNames(std::string_view rest) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = i;
        while (j < rest.size() && !IsDosSeparator(rest[j])) ++j;
        std::string part(rest.substr(i, j - i));
        if (part == "..") {
            // ".." at the top is dropped: "A\..\..\B" gives just B.
            if (!names.empty()) names.pop_back();
        } else if (!part.empty() && part != ".") {
            names.push_back(part);
        }
        i = j + 1;
    }
    return names;
}

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

// With A:\FOOD mapped, "a:\food\x\..\LIST" settles to food, LIST; the folder's host becomes the
// root and LIST remains. Names left over keep the caller's case.
DosPathParts SplitDosPath(std::string_view dosPath, const HostMapping& mapping, const std::string& cwd) {
    DosPathParts out;
    out.root = cwd;
    std::string_view rest = dosPath;
    const bool drive = HasDrive(rest);
    const char letter = drive ? AsciiUpper(rest[0]) : 0;
    if (drive) rest.remove_prefix(2);
    out.names = DosNames(rest);
    // An unmapped drive, or a path without one, is the current directory; "\" is its root too.
    if (drive) {
        const FolderMapping* best = nullptr;
        for (const auto& folder : mapping.folders) {
            // The length test also keeps the index into out.names below in range. The drive must
            // be stored in upper case to match.
            if (folder.drive != letter || folder.names.size() > out.names.size()) continue;
            // Between equally deep folders the first listed wins.
            if (best != nullptr && folder.names.size() <= best->names.size()) continue;
            bool within = true;
            for (size_t k = 0; k < folder.names.size() && within; ++k)
                within = EqualNoCase(folder.names[k], out.names[k]);
            if (within) best = &folder;
        }
        if (best != nullptr) {
            out.root = best->host;
            out.names.erase(out.names.begin(), out.names.begin() + static_cast<long>(best->names.size()));
        } else if (auto it = mapping.drives.find(letter); it != mapping.drives.end()) {
            out.root = it->second;
        }
    }
    while (out.root.size() > 1 && out.root.back() == '/') out.root.pop_back();
    return out;
}

// "A:" alone succeeds with no names. After a false return, drive and names may already be changed.
bool ParseDosFolder(std::string_view text, char& drive, std::vector<std::string>& names) {
    if (!HasDrive(text)) return false;
    drive = AsciiUpper(text[0]);
    names.clear();
    std::string_view rest = text.substr(2);
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = i;
        while (j < rest.size() && !IsDosSeparator(rest[j])) ++j;
        std::string part(rest.substr(i, j - i));
        if (part == "." || part == "..") return false;
        if (!part.empty()) {
            for (char& c : part) c = AsciiUpper(c);
            names.push_back(part);
        }
        i = j + 1;
    }
    return true;
}

std::string HostPathOf(const DosPathParts& parts) {
    std::string path = parts.root;
    for (const auto& part : parts.names) {
        std::string matched = MatchEntryByPath(path, part);
        // Each match needs the parent's real spelling, so the path grows one matched name at a
        // time; a root of "/" already brings its slash.
        path += (path == "/" ? "" : "/") + matched;
    }
    return path;
}

}  // namespace nu
