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

}  // namespace

int main(int argc, char** argv) {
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
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        Say("standard input and output must be a terminal");
        return 2;
    }
    const char* termName = std::getenv("TERM");
    if (termName == nullptr || *termName == '\0' || std::strcmp(termName, "dumb") == 0) {
        Say("this terminal cannot position the cursor (TERM is unset or dumb)");
        return 2;
    }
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
    if (const char* path = std::getenv("NU_KEYLOG"); path != nullptr && *path != '\0') {
        // The mapped folders and the backup folder hold data the log must never be appended to.
        std::vector<std::string> dataFolders;
        for (const auto& drive : settings.hostDirs.drives) dataFolders.push_back(drive.second);
        for (const auto& folder : settings.hostDirs.folders) dataFolders.push_back(folder.host);
        // Both default names: an earlier run may have kept copies under the other one.
        const std::string config = nu::Files(settings.hostDirs, cwd).HostPath(nu::ConfigFileName);
        if (!settings.BackupFolder.empty()) dataFolders.push_back(settings.BackupFolder);
        for (const char* name : {nu::BackupFolderName, nu::FatBackupFolderName})
            dataFolders.push_back(config.substr(0, config.rfind('/') + 1) + name);
        if (!keyLog.Open(path, error, dataFolders)) {
            Say(error);
            return 2;
        }
        keyboard.SetLog(&keyLog);
    }
    nu::Files files(settings.hostDirs, cwd);
    nu::SystemClock clock;
    nu::RealProcess process(terminal);
    nu::ProgramState state(screen, keyboard, files, clock, process, settings);
    terminal.UseErase(nu::ReadTerminfo(termName));
    files.BeforeWork([&] { terminal.Show(screen); });

    int status = 0;
    std::string message;
    try {
        terminal.Enter();
        keyboard.Start();
        nu::StartUp(state);
        nu::MainMenu(state);
    } catch (const nu::ProgramExit& e) {
        status = e.status;
        message = e.message;
    } catch (const std::exception& e) {
        status = 1;
        message = std::string("internal error: ") + e.what();
    } catch (...) {
        status = 1;
        message = "internal error";
    }
    terminal.Leave();
    if (!message.empty()) Say(message);
    for (const std::string& w : warnings) Say(w);
    return status;
}
