// Peak memory of the real program over files that would cost a careless reader dearly: sparse
// files of 256 MiB and links to an endless device where the shared files should be.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "program.h"

using namespace nu::e2e;

namespace {

// Runs the program in a pseudo-terminal once per case and prints its peak memory and how it ended.
// A case pairs a function that lays out the files, run before the start, with one that sends keys
// after it. PeakKiB runs the pair in a forked child, which sends both results back through a pipe
// as text, and MemoryFigures holds the table of cases and prints a line for each.
void Sparse(const std::filesystem::path& p, off_t size) {
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd >= 0) {
        // Growing the file by ftruncate writes no data: the hole reads as zeros up to the full
        // size.
        if (::ftruncate(fd, size) != 0) std::perror("ftruncate");
        ::close(fd);
    }
}

void Demo(PtyTerminal& t) {
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", nu::build::PersonnelFile({{"DEMO", "NSTRATION", "WREN", "DEMO"}}));
    t.WriteFile("DEMO.PRS", nu::build::PersonDataFile());
    t.WriteFile("CATTY.DAT", nu::build::FoodFile({{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES"}}));
}

struct Case {
    const char* what;
    std::function<void(PtyTerminal&)> files;
    std::function<void(PtyTerminal&)> drive;  // keys after the start
};

// The peak resident size of the program in KiB, measured by its parent (the harness in a child of
// ours, so that every case starts from nothing), and how it ended.
long PeakKiB(const Case& c, std::string& ending) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        PtyTerminal t;
        c.files(t);
        t.Start();
        c.drive(t);
        ExitStatus st;
        // Kept when the program outlasts the 10 s wait; it is then killed and waited for, since
        // RUSAGE_CHILDREN counts only children that have been reaped.
        std::string how = "still running";
        if (t.WaitExit(st, 10000ms))
            how = st.exited ? "exit " + std::to_string(st.code) : "signal";
        else
            t.Signal(SIGKILL), t.WaitExit(st);
        std::string last;
        // The lowest matching row wins, joined with the row below it, where a long message may
        // continue.
        for (int r = 1; r <= 25; ++r)
            if (t.Row(r).find("nutrona-util:") != std::string::npos) last = t.Row(r) + " " + t.Row(r + 1);
        // ru_maxrss is the largest value among the reaped children, not a sum, and never falls, so
        // cases sharing one process would hide each other's peaks.
        rusage ru{};
        ::getrusage(RUSAGE_CHILDREN, &ru);
        std::string out = std::to_string(ru.ru_maxrss) + "\n" + how + (last.empty() ? "" : ": " + last);
        if (::write(fds[1], out.data(), out.size()) < 0) _exit(1);
        // _exit leaves out the flush of stdio buffers copied by the fork, which would print the
        // parent's pending lines again.
        _exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    // "5120\nexit 0" gives the ending "exit 0", and atol stops at the newline with 5120. With
    // nothing received, npos + 1 wraps to 0, so the ending is empty and the result 0.
    ending = got.substr(got.find('\n') + 1);
    return std::atol(got.c_str());
}

}  // namespace

int MemoryFigures() {
    auto quit = [](PtyTerminal& t) {
        if (WaitForMenu(t, 5000ms)) t.Type("9");
        t.Ctrl('c');
    };
    // Sends no quitting key, so a program that stays open ends as "still running".
    auto option = [](const char* key) {
        return [key](PtyTerminal& t) {
            if (WaitForMenu(t, 5000ms)) t.Type(key);
        };
    };
    const std::vector<Case> cases = {
        {"the demo files, start and quit", Demo, quit},
        {"NU2-FIG.CNF of 1 MiB, option 4 saved",
         [](PtyTerminal& t) {
             Demo(t);
             // Demo must come first: the present content is read back and stays at the head,
             // followed by 1048100 x's.
             t.WriteFile("NU2-FIG.CNF", t.ReadFile("NU2-FIG.CNF") + std::string((1 << 20) - 476, 'x'));
         },
         [](PtyTerminal& t) {
             if (!WaitForMenu(t, 5000ms)) return;
             t.Type("4");
             if (t.WaitFor([&] { return ScreenContains(t, "F10 = complete"); })) t.Send(Key::F10);
             if (WaitForMenu(t, 5000ms)) t.Type("9");
             t.Ctrl('c');
         }},
        {"NU2-FIG.CNF sparse, 256 MiB",
         [](PtyTerminal& t) {
             Demo(t);
             Sparse(t.Dir() / "NU2-FIG.CNF", 256 << 20);
         },
         [](PtyTerminal&) {}},
        {"NUTRUTIL.INI sparse, 256 MiB",
         [](PtyTerminal& t) {
             Demo(t);
             Sparse(t.Dir() / "NUTRUTIL.INI", 256 << 20);
         },
         [](PtyTerminal&) {}},
        {"NUTRUTIL.INI a link to /dev/zero",
         [](PtyTerminal& t) {
             Demo(t);
             std::filesystem::create_symlink("/dev/zero", t.Dir() / "NUTRUTIL.INI");
         },
         [](PtyTerminal&) {}},
        {"DIETPRS.PRS sparse, 256 MiB, option 2",
         [](PtyTerminal& t) {
             Demo(t);
             Sparse(t.Dir() / "DIETPRS.PRS", 256 << 20);
         },
         option("2")},
        {"CATTY.DAT a link to /dev/zero, option 3",
         [](PtyTerminal& t) {
             Demo(t);
             // create_symlink throws if the name exists, and Demo has just written this file.
             std::filesystem::remove(t.Dir() / "CATTY.DAT");
             std::filesystem::create_symlink("/dev/zero", t.Dir() / "CATTY.DAT");
         },
         option("3")},
    };
    std::printf("\npeak memory (largest resident size) of the program over large and endless files:\n");
    for (const Case& c : cases) {
        std::string ending;
        long kib = PeakKiB(c, ending);
        std::printf("  %-42s %7ld KiB   (%s)\n", c.what, kib, ending.c_str());
    }
    return 0;
}
