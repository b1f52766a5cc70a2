/*
 * Runs file operations for the screens and turns their errors into a dialogue that may retry, a
 * quiet return, or the end of the program. Trapped is the centre: it repeats an operation until it
 * succeeds or the user gives up, and passes errors it may not handle to FatalFileError. The
 * outcome is left in s.trap.FileError, 0 for success, and the dialogues read the key pressed from
 * s.prompt.LastKey. FindDataFile prepares the trap state that the dialogues show before it starts
 * the loop.
 */
#include "files/trap.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "text.h"
#include "ui/waits.h"

namespace nu {

namespace {

bool IsDriveOnly(const std::string& text) {
    // The length is tested first so that both characters exist; the cast keeps isalpha defined for
    // bytes above 127.
    return text.size() == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

// Parent path and sub-directory name of DataPath, for the sub-directory dialogue.
void SplitDataPath(ProgramState& s) {
    // Cleared first, so an empty DataPath leaves no names from an earlier search.
    s.trap.ParentPath.clear();
    s.trap.SubdirectoryName.clear();
    if (s.trap.DataPath.empty()) return;
    // A path without its closing backslash still names a directory.
    std::string path = s.trap.DataPath;
    if (!IsDosSeparator(path.back())) path += '\\';

    // `last` is the closing separator, and the one before it divides parent from name:
    // "A:\FOOD\CATTY\" gives "A:\FOOD\" and "CATTY".
    size_t last = path.size() - 1;
    // For the path "\" alone, last - 1 would wrap round and the search would find the closing
    // separator itself.
    size_t before = last == 0 ? std::string::npos : path.find_last_of("\\/", last - 1);
    if (before != std::string::npos) {
        s.trap.ParentPath = path.substr(0, before + 1);
        s.trap.SubdirectoryName = path.substr(before + 1, last - before - 1);
        return;
    }
    // One separator only: a drive root (A:\, \) is its own parent and is named as written; a
    // relative directory (FOOD\, A:FOOD\) lives in the current directory of its drive.
    std::string name = path.substr(0, last);
    if (name.empty() || IsDriveOnly(name)) {
        s.trap.ParentPath = path;
        s.trap.SubdirectoryName = path;
    } else if (name.size() > 2 && name[1] == ':') {
        s.trap.ParentPath = name.substr(0, 2);
        s.trap.SubdirectoryName = name.substr(2);
    } else {
        // ParentPath stays empty here, which ListForDialogue shows as the current directory.
        s.trap.SubdirectoryName = name;
    }
}

void Line(ProgramState& s, const std::string& text) {
    s.screen.Print(text, LineEnd);
}

// The dialogues must not end the program because the disk cannot be listed.
void ListForDialogue(ProgramState& s, const std::string& spec) {
    // Called directly rather than through Trapped, so a failed listing is only printed and cannot
    // open a dialogue within a dialogue.
    FileResult r = ListDirectory(s, spec);
    if (r.ok()) return;
    std::string where = spec.empty() ? "the current directory" : spec;
    if (r.error == doserr::FileNotFound)
        Line(s, "Nothing found in " + where);
    else
        Line(s, "Unable to list " + where + ": " + DosErrorName(r.error));
}

void DiskChoiceLines(ProgramState& s) {
    Line(s, "                OR");
    Line(s, "Press   F   to see the files on the disk");
    Line(s, "Press       any other key to exit this segment ");
}

// File not on this disk. True: retry.
bool FileDialogue(ProgramState& s) {
    Line(s, "");
    Line(s, s.trap.DataFileName + " is not on this disk");
    Line(s, "");
    Line(s, "Please put in the disk with " + s.trap.DataFileName + " and press RETURN");
    DiskChoiceLines(s);
    for (;;) {
        WaitKey(s);
        // F shows the disk and asks again, as often as wanted; any other key leaves the loop.
        if (s.prompt.LastKey == "F") {
            s.screen.Cls();
            ListForDialogue(s, s.trap.DataPath);
            Line(s, "");
            Line(s, "You are looking for " + s.trap.DataFileName + ".  If it is here press RETURN");
            DiskChoiceLines(s);
        } else {
            // Only RETURN asks for another try.
            return s.prompt.LastKey == "\r";
        }
    }
}

void DirectoryLines(ProgramState& s) {
    Line(s, "");
    Line(s, "According to the configuration data, you are looking for");
    Line(s, "a file on subdirectory " + s.trap.SubdirectoryName + "  <DIR>, which I can't find.");
    Line(s, "Please press  F  to see the files and the subdirectories.");
    Line(s, "  If it is here press RETURN.  Else swap disks and press F.");
    Line(s, "  Press anything else to end this segment.");
}

// Sub-directory not found. True: retry.
bool DirectoryDialogue(ProgramState& s) {
    DirectoryLines(s);
    for (;;) {
        WaitKey(s);
        if (s.prompt.LastKey == "F") {
            s.screen.Cls();
            // Lists the parent, since the directory itself is what could not be found.
            ListForDialogue(s, s.trap.ParentPath);
            DirectoryLines(s);
        } else {
            return s.prompt.LastKey == "\r";
        }
    }
}

bool SilentNotFound(const ProgramState& s) {
    // With these choices Trapped returns false for a missing file without asking; FileError stays
    // 1 for the caller to see.
    return s.menu.MenuChoice == 1 || (s.menu.SubmenuChoice >= 1 && s.menu.SubmenuChoice <= 3);
}

// The 8.3 form of a host name, cut where it does not fit: "CATTY   .DAT".
std::string ShortName(const std::string& hostName) {
    // The search starts at the second character, so the dot of a name such as ".cfg" does not
    // begin an extension.
    size_t dot = hostName.find('.', 1);
    std::string base = dot == std::string::npos ? hostName : hostName.substr(0, dot);
    // Four characters are the dot and three letters: "recipes.json" is shown as "recipes .jso".
    std::string ext = dot == std::string::npos ? "" : hostName.substr(dot, 4);
    return PadTo(base, 8) + PadTo(ext, 4);
}

}  // namespace

void FindDataFile(ProgramState& s, LinkRule links) {
    SplitDataPath(s);
    // Must be set before Trapped runs, which otherwise treats a missing file as fatal. It is still
    // set on return.
    s.trap.ErrorTrapArmed = true;
    s.trap.FileError = 0;
    s.files.Close();
    // The result is not used here; callers learn it from FileError. The path is put together anew
    // on each try.
    Trapped(s, [&] {
        return s.files.TestOpen(s.trap.DataPath + s.trap.DataFileName, links == LinkRule::Follow);
    });
    // The open was only a test, so no file is left open whatever the outcome.
    s.files.Close();
}

bool Trapped(ProgramState& s, const std::function<FileResult()>& op) {
    for (;;) {
        FileResult r = op();
        if (r.ok()) return true;
        // FatalFileError always throws, so the lines below see only errors that a dialogue can
        // handle.
        if (!s.trap.ErrorTrapArmed || !IsTrappable(r.error)) FatalFileError(r);
        bool retry = false;
        if (r.error == doserr::FileNotFound) {
            s.trap.FileError = 1;
            if (SilentNotFound(s)) return false;
            s.screen.Cls();
            retry = FileDialogue(s);
        } else {
            s.trap.FileError = r.error == doserr::TooManyFiles ? 2 : 3;
            s.screen.Cls();
            retry = DirectoryDialogue(s);
        }
        if (!retry) return false;
        // Reset before the next try, so that a success after a retry does not leave the old error
        // behind.
        s.trap.FileError = 0;
    }
}

// Never returns: it throws ProgramExit with code 1. Where the result carries a detail, that text
// takes the place of the system's error message.
void FatalFileError(const FileResult& r) {
    std::string message = "File error " + std::to_string(r.error) + " (" + DosErrorName(r.error) + ")";
    if (!r.detail.empty()) {
        message += ": " + r.hostPath + " " + r.detail;
        throw ProgramExit{1, message};
    }
    if (r.hostErrno != 0) message += ": " + std::string(std::strerror(r.hostErrno));
    if (!r.hostPath.empty()) message += ": " + r.hostPath;
    throw ProgramExit{1, message};
}

FileResult ListDirectory(ProgramState& s, const std::string& spec, bool pauseWhenFull) {
    std::string pattern = spec;
    // Only an empty spec or one with a closing separator lists a whole directory; any other spec
    // is itself the pattern.
    if (pattern.empty() || IsDosSeparator(pattern.back())) pattern += "*.*";
    std::vector<DirEntry> entries;
    uint64_t freeBytes = 0;
    FileResult r = s.files.List(pattern, entries, freeBytes);
    // Returns before anything is printed, so the caller can put its own message on the screen.
    if (!r.ok()) return r;

    // A line begun on the last row would scroll the first ones away unread.
    auto pageIfFull = [&] {
        if (!pauseWhenFull || s.screen.Row() < TextScreen::Rows) return;
        PressAnyKey(s);
        s.screen.Cls();
    };
    // 12 columns from ShortName and 6 for the directory mark or its blanks.
    constexpr int EntryWidth = 18;
    for (const DirEntry& e : entries) {
        // Starts a new line when a whole entry no longer fits. With 80 columns, entries start at
        // 1, 19, 37 and 55; one at 73 would end at 90.
        if (s.screen.Col() + EntryWidth - 1 > TextScreen::Cols) s.screen.Print("", LineEnd);
        // Asked only at the start of a line, so a page is never broken in the middle of a row.
        if (s.screen.Col() == 1) pageIfFull();
        s.screen.Print(ShortName(e.name) + (e.isDirectory ? "<DIR> " : "      "));
    }
    // Ends a line left partly filled; after an empty list the cursor may already be at column 1.
    if (s.screen.Col() != 1) s.screen.Print("", LineEnd);
    pageIfFull();
    s.screen.Print(" " + std::to_string(freeBytes) + " Bytes free", LineEnd);
    return r;
}

}  // namespace nu
