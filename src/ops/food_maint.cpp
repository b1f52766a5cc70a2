// Option 3 (remove a food category) and choice 3 of option 7 (start a new food directory).
#include <algorithm>
#include <cctype>
#include <vector>

#include "colours.h"
#include "files/food.h"
#include "ops/backup.h"
#include "ops/operations.h"
#include "ops/remove_entry.h"
#include "store/food.h"
#include "store/trap.h"
#include "text.h"
#include "ui/notice.h"
#include "ui/pick_list.h"
#include "ui/waits.h"

namespace nu {

namespace {

// Ends a removal that cannot finish: the directory is rewritten before the category file goes, so
// the file is still there and the directory still lists the category.
void DirectoryNotUpdated(ProgramState& s, const std::string& why, const std::string& name) {
    s.screen.Print("", LineEnd);
    s.screen.Print(why, LineEnd);
    s.screen.Print("The food directory was not updated; it still lists " + TrimRight(name), LineEnd);
    PressAnyKey(s);
}

bool ReadFoodRecord(ProgramState& s, const TrapScope& scope, int n, std::string& out,
                    bool* pastEnd = nullptr) {
    return Trapped(s, scope, [&] { return s.files.ReadRecord(n, out, pastEnd); });
}

bool WriteFoodRecord(ProgramState& s, const TrapScope& scope, long n, const std::string& bytes) {
    return Trapped(s, scope, [&] { return s.files.WriteRecord(n, bytes); });
}

// The category chosen from the list (0 when none was); a category whose file name cannot be used
// is refused here.
int ChooseCategory(ProgramState& s) {
    if (const FoodDirectoryRead got = ReadFoodDirectory(s, MissingFile::Ask);
        got == FoodDirectoryRead::Unreachable || !s.food.FoodDirectoryValid) {
        std::vector<std::string> notice;
        if (!FoodRefusalMessage(got).empty()) notice.push_back(FoodRefusalMessage(got));
        notice.push_back(CannotOpenFoodMessage);
        ShowNotice(s, notice);
        return 0;
    }
    for (int k = 1; k <= s.food.FoodCategoryCount; ++k)
        s.personnel.ListItems[k] = s.food.FoodCategoryTable[k].categoryName;

    s.screen.Cls();
    s.screen.Locate(1, 1);
    s.screen.Print("ESC or A  to abort this area --rmvfod", LineEnd);
    // A count below 1 comes from a damaged header; it has no categories to offer either.
    if (s.food.FoodCategoryCount <= 1) {
        s.screen.Print("", LineEnd);
        s.screen.Print("No food Categories to remove ");
        PressAnyKey(s);
        return 0;
    }
    s.screen.Print("which food do you want to remove", LineEnd);

    s.pick.ListSelection = 1;
    s.pick.PickListAbort = PickAbort::None;
    s.keys.HotKeyCode = HotKey::None;
    // The category number: no length limit, and "A" gives up only when Enter ends it.
    const TextEntrySettings categoryField{
        .EntryMaxLength = 0, .EntryStopWhenFull = false, .EntryNumericOnly = false};
    PickFromList(s, s.personnel.ListItems, s.food.FoodCategoryCount, s.pick.ListSelection, s.pick.ListAnswer,
                 categoryField);
    if (s.pick.PickListAbort != PickAbort::None) return 0;
    if (s.pick.ListSelection < 2 || s.pick.ListSelection > s.food.FoodCategoryCount) return 0;

    const FoodCategoryEntry& chosen = s.food.FoodCategoryTable[s.pick.ListSelection];
    const std::string stem = TrimRight(chosen.fileStem);
    // The stem comes from the file: it must not lead the deletion outside the food directory, nor
    // onto the directory itself, which sits beside the category files with the same extension.
    if (IsUsableFoodStem(stem)) return s.pick.ListSelection;
    // Below the list, never over its entries.
    s.screen.Color(colour::White, colour::Black);
    s.screen.Locate(std::min(PickListLastRow(s.food.FoodCategoryCount) + 1, TextScreen::Rows), 1);
    ShowNotice(s, {"Will not remove " + TrimRight(chosen.categoryName) + ": " +
                   (IsPlainFileName(stem) ? "its file name is that of the food directory: " + stem
                                          : "its file name is not a plain file name: " + stem)});
    return 0;
}

bool ConfirmRemoval(ProgramState& s, const FoodCategoryEntry& removed, const TrapScope& category) {
    if (FindDataFile(s, category) != Reach::Found) {
        s.screen.Print("", LineEnd);
        s.screen.Print("I was not able to find the data file for " + removed.categoryName, LineEnd);
    }
    s.screen.Print("", LineEnd);
    s.screen.Print("", LineEnd);
    s.screen.Print("Are you sure you want me to remove " + removed.categoryName + "? <Y/N> ");
    AskYesNo(s);
    s.screen.Print("", LineEnd);
    return s.prompt.YesNoAnswer;
}

// The directory read again, still holding the chosen category in the same place: disks may have
// been swapped in the dialogues, or another copy may have changed it.
bool StillListed(ProgramState& s, int chosen, const FoodCategoryEntry& removed) {
    if (const FoodDirectoryRead got = ReadFoodDirectory(s, MissingFile::Ask);
        got == FoodDirectoryRead::Unreachable || !s.food.FoodDirectoryValid) {
        const std::string why = FoodRefusalMessage(got);
        DirectoryNotUpdated(s, (why.empty() ? "" : why + ": ") + CannotOpenFoodMessage, removed.categoryName);
        return false;
    }
    if (chosen <= s.food.FoodCategoryCount && s.food.FoodCategoryTable[chosen].fileStem == removed.fileStem &&
        s.food.FoodCategoryTable[chosen].categoryName == removed.categoryName)
        return true;
    DirectoryNotUpdated(s, "The food directory has changed since the list was shown", removed.categoryName);
    return false;
}

// Another category whose file is `stem`, by its name, or empty.
std::string OtherUserOf(const ProgramState& s, const std::string& stem, int except) {
    for (int k = 2; k <= s.food.FoodCategoryCount; ++k)
        if (k != except && EqualNoCase(TrimRight(s.food.FoodCategoryTable[k].fileStem), stem))
            return TrimRight(s.food.FoodCategoryTable[k].categoryName);
    return "";
}

}  // namespace

void RemoveFoodCategory(ProgramState& s) {
    const int chosen = ChooseCategory(s);
    if (chosen == 0) return;
    const FoodCategoryEntry removed = s.food.FoodCategoryTable[chosen];
    const std::string stem = TrimRight(removed.fileStem);
    const TrapScope category{.dosPath = s.config.Config.foodPath,
                             .fileName = stem + ".DAT",
                             .missing = MissingFile::Ask,
                             .armed = true};
    if (!ConfirmRemoval(s, removed, category)) return;

    const std::string categoryFile = category.dosPath + category.fileName;
    const std::string directory = s.config.Config.foodPath + FoodDirectoryFileName;
    std::vector<std::string> kept;
    if (!KeepBackups(s, {categoryFile, directory}, &kept)) return;
    // The category leaves the directory first and its file goes after: an interruption leaves at
    // worst a file nobody lists, never a listed category without its file.
    if (!StillListed(s, chosen, removed)) return;

    // A category file another category names too stays for it; only a file nobody else names goes.
    const std::string sharer = OtherUserOf(s, stem, chosen);
    const CountedDirectory categories{ReadFoodRecord, FoodHeaderWithCount};
    switch (RemoveEntry(
        s, categories, FoodDirectoryScope(s, MissingFile::Ask), chosen, s.food.FoodCategoryCount,
        sharer.empty() ? std::vector<std::string>{categoryFile} : std::vector<std::string>{}, category)) {
        case EntryRemoval::Removed:
            break;
        case EntryRemoval::ReadFailed:
            return DirectoryNotUpdated(s, "The food directory could not be read", removed.categoryName);
        case EntryRemoval::WriteFailed:
            return DirectoryNotUpdated(s, "The food directory could not be rewritten", removed.categoryName);
    }
    const std::string removedName = s.personnel.ListItems[chosen];
    SayWhatWasDone(s, "Food category " + TrimRight(removed.categoryName) + " removed",
                   sharer.empty() ? std::vector<std::string>{directory, categoryFile}
                                  : std::vector<std::string>{directory},
                   kept);
    ReadFoodCategories(s, MissingFile::Ask);
    if (s.screen.Col() != 1) s.screen.Print("", LineEnd);
    if (sharer.empty()) {
        s.screen.Print("Have removed " + removedName + " file name " + categoryFile, LineEnd);
        return;
    }
    s.screen.Print(stem + ".DAT is kept: " + sharer + " uses it too", LineEnd);
    PressAnyKey(s);
}

// A missing directory is what this makes: it is met without the disk dialogue.
void NewFoodDirectory(ProgramState& s) {
    s.screen.Cls();
    const TrapScope scope = FoodDirectoryScope(s, MissingFile::Silent);
    const Reach found = FindDataFile(s, scope);
    if (found == Reach::Found) {
        FoodDirectoryRead got = ReadFoodDirectory(s, MissingFile::Silent);
        // A compatible directory this program cannot list is still someone's categories: ask first.
        if (!FoodRefusalMessage(got).empty()) {
            if (s.screen.Col() != 1) s.screen.Print("", LineEnd);
            s.screen.Print(FoodRefusalMessage(got), LineEnd);
        }
        if (got == FoodDirectoryRead::Read || got == FoodDirectoryRead::TooLarge ||
            got == FoodDirectoryRead::Damaged) {
            s.screen.Print(" I found a compatible food directory.", LineEnd);
            s.screen.Print("Do you really want me to erase it? <Y/N> ", LineEnd);
            AskYesNo(s);
            if (!s.prompt.YesNoAnswer) return;
        }
    }
    auto nothingWritten = [&] {
        s.files.Close();
        s.screen.Print("", LineEnd);
        s.screen.Print("No new food directory was written", LineEnd);
        PressAnyKey(s);
    };
    // Only a missing CATTY.DAT is created; a missing directory or too many open files, once the
    // user has given up, leaves nothing to write to.
    if (found != Reach::Found && found != Reach::FileNotFound) return nothingWritten();

    s.files.Close();
    const std::string path = s.config.Config.foodPath + FoodDirectoryFileName;
    std::vector<std::string> kept;
    if (!KeepBackups(s, {path}, &kept)) return;  // it has said that nothing was changed
    // A directory standing under the name cannot be opened as the file.
    if (!Trapped(s, scope, [&] { return s.files.OpenRecords(path, FoodRecordLength); }))
        return nothingWritten();
    // Only the count and version are set: the two reserved bytes an old header holds stay.
    std::string reserved = "  ";
    if (s.files.RecordsInFile() >= 1) {
        std::string old;
        if (!ReadFoodRecord(s, scope, 1, old)) {
            s.files.Close();
            return;
        }
        reserved = old.substr(FoodStemWidth + FoodNameWidth, 2);
    }
    if (WriteFoodRecord(s, scope, 1, NewFoodHeader(reserved)) &&
        Trapped(s, scope, [&] { return s.files.Sync(); }))
        SayWhatWasDone(s, "New food directory started", {path}, kept);
    s.files.Close();
}

}  // namespace nu
