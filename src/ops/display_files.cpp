// Option 6: the entries of the people or the food directory.
#include "ops/operations.h"
#include "store/trap.h"
#include "text.h"
#include "ui/notice.h"
#include "ui/waits.h"

namespace nu {

void DisplayDataFiles(ProgramState& s) {
    for (;;) {
        s.screen.Cls();
        s.screen.Print("Which data file subdirectory do you want to see?", LineEnd);
        s.screen.Print("", LineEnd);
        s.screen.Print("1 - Personnel Files", LineEnd);
        s.screen.Print("2 - Food Files", LineEnd);
        WaitKey(s);
        if (s.prompt.LastKey == "\r" || s.prompt.LastKey == "\x1b") return;
        long choice = LeadingNumber(s.prompt.LastKey);
        if (choice == 1 || choice == 2) break;
    }
    const std::string& dir =
        LeadingNumber(s.prompt.LastKey) == 1 ? s.config.Config.peoplePath : s.config.Config.foodPath;
    const std::string spec = TrimRight(dir) + "*.*";
    FileResult r = ListDirectory(s, spec, true);
    // Not through the error trap: a listing looks for no one file that its dialogue could name.
    if (!r.ok()) {
        if (!IsTrappable(r.error)) FileOperationFailed(r);
        s.screen.Print("", LineEnd);
        ShowNotice(s, {"Nothing found in " + spec + " (an empty or missing directory)"});
        return;
    }
    PressAnyKey(s);
}

}  // namespace nu
