#include "store/trap.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "colours.h"
#include "text.h"
#include "ui/waits.h"

namespace nu {

namespace {

bool IsDriveOnly(const std::string& text) {
    return text.size() == 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

}  // namespace

DataPathParts SplitDataPath(const std::string& dataPath) {
    DataPathParts out;
    if (dataPath.empty()) return out;
    // A path without its closing backslash still names a directory.
    std::string path = dataPath;
    if (!IsDosSeparator(path.back())) path += '\\';

    size_t last = path.size() - 1;
    size_t before = last == 0 ? std::string::npos : path.find_last_of("\\/", last - 1);
    if (before != std::string::npos) {
        out.parentPath = path.substr(0, before + 1);
        out.subdirectoryName = path.substr(before + 1, last - before - 1);
        return out;
    }
    // One separator only: a drive root (A:\, \) is its own parent and is named as written; a
    // relative directory (FOOD\, A:FOOD\) lives in the current directory of its drive.
    std::string name = path.substr(0, last);
    if (name.empty() || IsDriveOnly(name)) {
        out.parentPath = path;
        out.subdirectoryName = path;
    } else if (name.size() > 2 && name[1] == ':') {
        out.parentPath = name.substr(0, 2);
        out.subdirectoryName = name.substr(2);
    } else {
        out.subdirectoryName = name;
    }
    return out;
}

namespace {

void Line(ProgramState& s, const std::string& text) {
    s.screen.Print(text, LineEnd);
}

// The dialogues must not end the program because the disk cannot be listed. A long listing
// pauses a screen at a time, and once more before the dialogue's `linesAfter` lines when they
// would scroll its last entries away unread.
void ListForDialogue(ProgramState& s, const std::string& spec, int linesAfter) {
    FileResult r = ListDirectory(s, spec, true);
    if (r.ok()) {
        if (s.screen.Row() + linesAfter > TextScreen::Rows) {
            PressAnyKey(s);
            s.screen.Cls();
        }
        return;
    }
    std::string where = spec.empty() ? "the current directory" : spec;
    if (r.error == doserr::FileNotFound)
        Line(s, "Nothing found in " + where);
    else
        Line(s, "Unable to list " + where + ": " + DosErrorName(r.error));
}

// Lines the dialogues print below a listing: a blank, "You are looking for ...", the three choices;
// and the six of the missing directory's dialogue.
constexpr int FileLinesAfterList = 5;
constexpr int DirectoryLinesAfterList = 6;

void DiskChoiceLines(ProgramState& s) {
    Line(s, "                OR");
    Line(s, "Press   F   to see the files on the disk");
    Line(s, "Press       any other key to exit this segment ");
}

// File not on this disk. True: retry.
bool FileDialogue(ProgramState& s, const TrapScope& scope) {
    Line(s, "");
    Line(s, scope.fileName + " is not on this disk");
    Line(s, "");
    Line(s, "Please put in the disk with " + scope.fileName + " and press RETURN");
    DiskChoiceLines(s);
    for (;;) {
        WaitKey(s);
        if (s.prompt.LastKey == "F") {
            s.screen.Cls();
            ListForDialogue(s, scope.dosPath, FileLinesAfterList);
            Line(s, "");
            Line(s, "You are looking for " + scope.fileName + ".  If it is here press RETURN");
            DiskChoiceLines(s);
        } else {
            return s.prompt.LastKey == "\r";
        }
    }
}

void DirectoryLines(ProgramState& s, const DataPathParts& where) {
    Line(s, "");
    Line(s, "According to the configuration data, you are looking for");
    Line(s, "a file on subdirectory " + where.subdirectoryName + "  <DIR>, which I can't find.");
    Line(s, "Please press  F  to see the files and the subdirectories.");
    Line(s, "  If it is here press RETURN.  Else swap disks and press F.");
    Line(s, "  Press anything else to end this segment.");
}

// Sub-directory not found. True: retry.
bool DirectoryDialogue(ProgramState& s, const TrapScope& scope) {
    const DataPathParts where = SplitDataPath(scope.dosPath);
    DirectoryLines(s, where);
    for (;;) {
        WaitKey(s);
        if (s.prompt.LastKey == "F") {
            s.screen.Cls();
            ListForDialogue(s, where.parentPath, DirectoryLinesAfterList);
            DirectoryLines(s, where);
        } else {
            return s.prompt.LastKey == "\r";
        }
    }
}

// The 8.3 form of a host name, cut where it does not fit: "CATTY   .DAT".
std::string ShortName(const std::string& hostName) {
    size_t dot = hostName.find('.', 1);
    std::string base = dot == std::string::npos ? hostName : hostName.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : hostName.substr(dot, 4);
    return PadTo(base, 8) + PadTo(ext, 4);
}

}  // namespace

Reach FindDataFile(ProgramState& s, const TrapScope& scope, LinkRule links) {
    s.files.Close();
    Reach found = Reach::Found;
    TrapScope armed = scope;
    armed.armed = true;
    Trapped(
        s, armed, [&] { return s.files.TestOpen(scope.dosPath + scope.fileName, links == LinkRule::Follow); },
        &found);
    s.files.Close();
    return found;
}

bool Trapped(ProgramState& s, const TrapScope& scope, const std::function<FileResult()>& op, Reach* gaveUp) {
    for (;;) {
        FileResult r = op();
        if (r.ok()) {
            if (gaveUp) *gaveUp = Reach::Found;
            return true;
        }
        if (!scope.armed || !IsTrappable(r.error)) FileOperationFailed(r);
        Reach why = r.error == doserr::FileNotFound   ? Reach::FileNotFound
                    : r.error == doserr::TooManyFiles ? Reach::TooManyFiles
                                                      : Reach::PathNotFound;
        if (gaveUp) *gaveUp = why;
        bool retry = false;
        if (why == Reach::FileNotFound) {
            if (scope.missing == MissingFile::Silent) return false;
            s.screen.Cls();
            retry = FileDialogue(s, scope);
        } else {
            s.screen.Cls();
            retry = DirectoryDialogue(s, scope);
        }
        if (!retry) return false;
    }
}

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

void FileOperationFailed(const FileResult& r) {
    if (IsRefusal(r)) throw OperationRefused{r};
    FatalFileError(r);
}

void ShowRefusal(ProgramState& s, const FileResult& r) {
    std::string text = r.hostPath + " " + r.detail;
    if (text.find("nothing was changed") == std::string::npos) text += "; nothing was changed";
    s.screen.Color(colour::White, colour::Black);
    s.screen.Cls();
    s.screen.Print("", LineEnd);
    s.screen.Print(text, LineEnd);
    PressAnyKey(s);
}

FileResult ListDirectory(ProgramState& s, const std::string& spec, bool pauseWhenFull) {
    std::string pattern = spec;
    if (pattern.empty() || IsDosSeparator(pattern.back())) pattern += "*.*";
    std::vector<DirEntry> entries;
    uint64_t freeBytes = 0;
    FileResult r = s.files.List(pattern, entries, freeBytes);
    if (!r.ok()) return r;

    // A line begun on the last row would scroll the first ones away unread.
    auto pageIfFull = [&] {
        if (!pauseWhenFull || s.screen.Row() < TextScreen::Rows) return;
        PressAnyKey(s);
        s.screen.Cls();
    };
    constexpr int EntryWidth = 18;
    for (const DirEntry& e : entries) {
        if (s.screen.Col() + EntryWidth - 1 > TextScreen::Cols) s.screen.Print("", LineEnd);
        if (s.screen.Col() == 1) pageIfFull();
        s.screen.Print(ShortName(e.name) + (e.isDirectory ? "<DIR> " : "      "));
    }
    if (s.screen.Col() != 1) s.screen.Print("", LineEnd);
    pageIfFull();
    s.screen.Print(" " + std::to_string(freeBytes) + " Bytes free", LineEnd);
    return r;
}

}  // namespace nu
