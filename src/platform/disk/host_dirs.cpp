/*
 * Turns directory values from the settings into host paths and words a warning for each mapped
 * folder that is not there. HostDirectory is pure text work apart from the home lookup and never
 * tests that its result exists. MissingDriveFolders does that test later and changes nothing.
 */
#include "platform/disk/host_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/disk/sys.h"

namespace nu {

namespace {

std::string HomeDirectory() {
    // An unset, empty or relative HOME falls through to the user's password entry.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    // A user without an entry gives 0 with `found` still null, so both are tested. pw_dir points
    // into `buf`, and the return copies it out before `buf` goes.
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr &&
        pw.pw_dir != nullptr && pw.pw_dir[0] == '/')
        return pw.pw_dir;
    return "";
}

}  // namespace

bool HostDirectory(const std::string& value, const std::string& base, std::string& out,
                   std::string& problem) {
    if (value == "~" || value.rfind("~/", 0) == 0) {
        std::string home = HomeDirectory();
        if (home.empty()) {
            problem = "\"~/\" needs a home directory, and none is known (HOME is not set)";
            return false;
        }
        // "~" and "~/" leave `rest` empty and give the home directory itself; "~/bak" gives home +
        // "/bak".
        const std::string rest = value.size() > 2 ? value.substr(2) : "";
        out = rest.empty() ? home : home + (home.back() == '/' ? "" : "/") + rest;
        return true;
    }
    if (!value.empty() && value.front() == '/') {
        out = value;
        return true;
    }
    // Base "/a" and value "b" give "/a/b"; an empty base leaves the value relative.
    out = base + (base.empty() || base.back() == '/' ? "" : "/") + value;
    return true;
}

std::vector<std::string> MissingDriveFolders(const Settings& settings) {
    std::vector<std::string> lines;
    auto missing = [](const std::string& dir) {
        // Flags of 0 follow links, so a link to a folder counts as a folder.
        struct stat st {};
        return !(sys::Fstatat(AT_FDCWD, dir.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode));
    };
    for (const auto& [letter, dir] : settings.hostDirs.drives) {
        if (!missing(dir)) continue;
        lines.push_back(std::string("warning: drive ") + letter + ": is mapped to " + dir +
                        ", which is not a folder that exists; its files were met as on a missing disk");
    }
    for (const auto& folder : settings.hostDirs.folders) {
        if (!missing(folder.host)) continue;
        std::string dos = std::string(1, folder.drive) + ":\\";
        for (const auto& name : folder.names) dos += name + "\\";
        lines.push_back("warning: folder " + dos + " is mapped to " + folder.host +
                        ", which is not a folder that exists; its files were met as on a missing disk");
    }
    return lines;
}

}  // namespace nu
