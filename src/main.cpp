// nutrona-util: wires the real terminal, keyboard, files, clock and process launcher to the
// program, and owns the one way out, so the terminal is given back however the run ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/real_process.h"
#include "platform/settings_file.h"
#include "platform/term_keyboard.h"
#include "platform/terminal.h"
#include "platform/terminfo.h"
#include "shell/shell.h"
#include "state.h"

namespace {

constexpr const char* Usage =
    "usage: nutrona-util [--help | --version]\n"
    "Maintains the data files of the NUTRONA diet and nutrition records in the current directory.\n"
    "Settings (passwords of new configurations, drive letters) are read from NUTRUTIL.INI there.\n";

void Say(const std::string& text) {
    std::fprintf(stderr, "nutrona-util: %s\n", text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("nutrona-util %s (data files VERSION 2.3A)\n", NU_VERSION);
        return 0;
    }
    if (argc > 1) {
        std::fputs(Usage, stderr);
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
    if (!nu::LoadSettings(cwd, settings, error)) {
        Say(error);
        return 2;
    }

    nu::Terminal terminal(STDIN_FILENO, STDOUT_FILENO);
    nu::TextScreen screen;
    nu::TermKeyboard keyboard(terminal, screen);
    nu::Files files(settings.drives, cwd);
    nu::SystemClock clock;
    nu::RealProcess process(terminal);
    nu::ProgramState state(screen, keyboard, files, clock, process, settings);
    if (std::strncmp(termName, "linux", 5) == 0) terminal.ClearOnLeave(true);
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
    return status;
}
