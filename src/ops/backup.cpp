#include "ops/backup.h"

#include <algorithm>
#include <cstdio>

#include "colours.h"
#include "files/config.h"
#include "files/food.h"
#include "files/personnel.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/kept_copies.h"
#include "ui/waits.h"

namespace nu {

namespace {

std::string BaseName(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// On a screen of its own: the refusal may come over a date dialogue or a form.
bool Refuse(ProgramState& s, const std::string& what, const std::string& problem) {
    s.screen.Color(colour::White, colour::Black);
    s.screen.Cls();
    s.screen.Print("", LineEnd);
    s.screen.Print("No backup could be kept of " + what + ":", LineEnd);
    s.screen.Print(problem, LineEnd);
    s.screen.Print("Nothing was changed.", LineEnd);
    PressAnyKey(s);
    return false;
}

// The option that keeps copies, as the menu numbers it: option 1 keeps them only in 1.3.
std::string KeepingOption(const ProgramState& s) {
    if (s.menu.MenuChoice == 1) return "1.3";
    if (s.menu.MenuChoice == 7) return "7." + std::to_string(s.menu.SubmenuChoice);
    return std::to_string(s.menu.MenuChoice);
}

}  // namespace

std::string BackupFolder(const ProgramState& s) {
    return BackupFolderFor(s.settings, s.files.HostPath(ConfigFileName));
}

BackupPlace BackupPlaceOf(const ProgramState& s) {
    return BackupPlaceFor(s.settings, s.files.HostPath(ConfigFileName));
}

void SettleBackups(const ProgramState& s) {
    for (const std::string& folder : BackupFoldersFor(s.settings, s.files.HostPath(ConfigFileName)))
        SettleFolder(folder);
}

void SettleEveryFolder(ProgramState& s) {
    s.files.SettleFolderOf(ConfigFileName);
    if (s.config.ConfigFound) {
        s.files.SettleFolderOf(s.config.Config.peoplePath + PersonnelFileName);
        s.files.SettleFolderOf(s.config.Config.foodPath + FoodDirectoryFileName);
    }
    SettleBackups(s);
}

bool KeepBackups(ProgramState& s, const std::vector<std::string>& dosPaths, std::vector<std::string>* kept) {
    if (kept) kept->clear();
    // Folders the option will grow are grown before its first change (where the medium must grow
    // them by a cluster): the files' own and the backup folder.
    for (const std::string& dosPath : dosPaths) s.files.MakeRoomFor(dosPath, 2);
    const BackupPlace place = BackupPlaceOf(s);
    if (place.folder.empty()) return true;
    MakeRoomForCopies(place.folder, static_cast<int>(dosPaths.size()));
    const std::string stamp = BackupStamp(s.clock.Now());
    // Every file is read before any copy is kept: the option's copies are kept all or none.
    std::vector<std::string> paths, names, held;
    for (const std::string& dosPath : dosPaths) {
        const std::string host = s.files.HostPath(dosPath);
        // A folder standing under a file's name is refused by the operation itself.
        if (IsFolder(host)) continue;
        std::string bytes;
        FileResult got = s.files.ReadWhole(dosPath, bytes);
        // Nothing there, nothing to lose.
        if (got.error == doserr::FileNotFound || got.error == doserr::PathNotFound) continue;
        if (!got.ok()) return Refuse(s, dosPath, "it cannot be read (" + DosErrorName(got.error) + ")");
        paths.push_back(dosPath);
        names.push_back(BaseName(host) + "." + stamp);
        held.push_back(std::move(bytes));
    }
    std::vector<BackupItem> items;
    for (size_t i = 0; i < paths.size(); ++i) items.push_back({names[i], held[i]});
    std::vector<std::string> storedAs;
    std::string problem;
    size_t failed = 0;
    if (!items.empty() && !StoreBackups(place, items, KeepingOption(s), storedAs, problem, &failed))
        return Refuse(s, paths[failed], problem);
    if (kept) *kept = paths;
    return true;
}

void SayWhatWasDone(ProgramState& s, const std::string& what, const std::vector<std::string>& changed,
                    const std::vector<std::string>& kept) {
    // restore takes a file's own name and finds its folder through the configuration.
    std::vector<std::string> names;
    for (const std::string& path : changed) {
        if (std::find(kept.begin(), kept.end(), path) == kept.end()) continue;
        const size_t cut = path.find_last_of("\\/:");
        names.push_back(cut == std::string::npos ? path : path.substr(cut + 1));
    }
    std::string undo;
    if (BackupFolder(s).empty()) {
        undo = "no copy was kept (backups are off)";
    } else if (names.empty()) {
        undo = "there was no file before";
    } else {
        undo = "nutrona-util restore " + names[0];
        for (size_t i = 1; i < names.size(); ++i)
            undo += (i + 1 == names.size() ? " and restore " : ", restore ") + names[i];
        undo += names.size() == 1 ? " undoes it" : " undo it";
    }
    s.menu.WhatWasDone = what + "; " + undo;
}

}  // namespace nu
