// nutrona-util: wires the real terminal, keyboard, files, clock and process launcher to the
// program, and owns the one way out, so the terminal is given back however the run ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/output.h"
#include "files/config.h"
#include "files/settings_file.h"
#include "platform/clock.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/files.h"
#include "platform/disk/host_dirs.h"
#include "platform/plain_text.h"
#include "platform/terminal/key_log.h"
#include "platform/terminal/real_process.h"
#include "platform/terminal/term_keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminfo.h"
#include "program_exit.h"
#include "shell/shell.h"
#include "state.h"

// The C++ runtime's own handler for an exception that escapes prints its type name, and so links
// in the whole demangler: pages of code a run never needs, since main catches everything. A plain
// abort does for the case that cannot happen.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx

namespace {

// Names and values in a message come from files a terminal must not act on.
void Say(const std::string& text) {
    std::fprintf(stderr, "nutrona-util: %s\n", nu::EscapeControls(text).c_str());
}

// The command line that needs no screen (help, version, a command, a wrong argument): its exit
// status, or -1 when the screens are to run.
int RunWithoutScreen(int argc, char** argv) {
    if (argc == 2 && (nu::IsHelpOption(argv[1]) || std::strcmp(argv[1], "--version") == 0)) {
        nu::TextOut out(STDOUT_FILENO), err(STDERR_FILENO);
        return nu::IsHelpOption(argv[1]) ? nu::PrintHelp(out, err) : nu::PrintVersion(out, err);
    }
    if (argc > 1 && nu::IsCommandName(argv[1])) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            Say(std::string("cannot find the current directory: ") + std::strerror(errno));
            return 2;
        }
        nu::SystemClock clock;
        nu::TextOut out(STDOUT_FILENO), err(STDERR_FILENO);
        return nu::RunCommand(std::vector<std::string>(argv + 1, argv + argc), cwd, clock, out, err);
    }
    if (argc > 1) {
        Say("unknown argument \"" + nu::HostText(argv[1]) + "\"");
        std::fputs(nu::UsageText(), stderr);
        return 2;
    }
    return -1;
}

// The terminal's name, or nullptr (said why) where the screens cannot run on it.
const char* UsableTerminal() {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        Say("standard input and output must be a terminal");
        return nullptr;
    }
    const char* termName = std::getenv("TERM");
    if (termName == nullptr || *termName == '\0' || std::strcmp(termName, "dumb") == 0) {
        Say("this terminal cannot position the cursor (TERM is unset or dumb)");
        return nullptr;
    }
    return termName;
}

// The key log NU_KEYLOG names, if any, opened for the keyboard; false (said why) where it cannot be.
bool OpenKeyLog(const nu::Settings& settings, const std::string& cwd, nu::KeyLog& keyLog,
                nu::TermKeyboard& keyboard) {
    const char* path = std::getenv("NU_KEYLOG");
    if (path == nullptr || *path == '\0') return true;
    // The mapped folders and the backup folder hold data the log must never be appended to.
    std::vector<std::string> dataFolders;
    for (const auto& drive : settings.hostDirs.drives) dataFolders.push_back(drive.second);
    for (const auto& folder : settings.hostDirs.folders) dataFolders.push_back(folder.host);
    // Both default names: an earlier run may have kept copies under the other one.
    const std::string config = nu::Files(settings.hostDirs, cwd).HostPath(nu::ConfigFileName);
    for (const std::string& folder : nu::EveryBackupFolderFor(settings, config))
        dataFolders.push_back(folder);
    std::string error;
    if (!keyLog.Open(path, error, dataFolders)) {
        Say(error);
        return false;
    }
    keyboard.SetLog(&keyLog);
    return true;
}

// The screens from start to the way out; the status the run ends with and what it has to say.
int RunScreens(nu::Terminal& terminal, nu::TermKeyboard& keyboard, nu::ProgramState& state,
               std::string& message) {
    try {
        terminal.Enter();
        keyboard.Start();
        nu::StartUp(state);
        nu::MainMenu(state);
    } catch (const nu::ProgramExit& e) {
        message = e.message;
        return e.status;
    } catch (const std::exception& e) {
        message = std::string("internal error: ") + e.what();
        return 1;
    } catch (...) {
        message = "internal error";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = RunWithoutScreen(argc, argv); status >= 0) return status;
    const char* termName = UsableTerminal();
    if (termName == nullptr) return 2;
    char cwdBuf[4096];
    if (::getcwd(cwdBuf, sizeof cwdBuf) == nullptr) {
        Say(std::string("cannot find the current directory: ") + std::strerror(errno));
        return 2;
    }
    const std::string cwd = cwdBuf;

    nu::Settings settings;
    std::string error;
    if (!nu::LoadUserSettings(nu::UserSettingsFile(), settings, error) ||
        !nu::LoadSettings(cwd, settings, error)) {
        Say(error);
        return nu::StatusUnusableSettings;
    }
    // Found at start, said once the screen is given back, where it can still be read.
    const std::vector<std::string> warnings = nu::MissingDriveFolders(settings);

    nu::Terminal terminal(STDIN_FILENO, STDOUT_FILENO);
    nu::TextScreen screen;
    nu::TermKeyboard keyboard(terminal, screen);
    keyboard.SetEscapeWait(settings.EscapeWaitMs);
    nu::KeyLog keyLog;
    if (!OpenKeyLog(settings, cwd, keyLog, keyboard)) return 2;
    nu::Files files(settings.hostDirs, cwd);
    nu::SystemClock clock;
    nu::RealProcess process(terminal);
    nu::ProgramState state(screen, keyboard, files, clock, process, settings);
    terminal.UseErase(nu::ReadTerminfo(termName));
    files.BeforeWork([&] { terminal.Show(screen); });

    std::string message;
    const int status = RunScreens(terminal, keyboard, state, message);
    terminal.Leave();
    if (!message.empty()) Say(message);
    for (const std::string& w : warnings) Say(w);
    return status;
}
