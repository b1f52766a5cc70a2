// Figures of the real program in a pseudo-terminal: bytes sent to the terminal, CPU used while the
// menu waits, time to the first complete menu, peak memory; and the same side by side with a small
// ncurses program that draws the very screens the program drew (bench/peer). It prints figures and
// passes no judgement; run it on a quiet machine:  build/benches [idle seconds, default 10]
// (build/benches check: the figure of `check` alone)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

using namespace nu::e2e;
using Clock = std::chrono::steady_clock;

namespace {

struct ProcStat {
    double cpuSeconds = 0;  // user + system
    long voluntarySwitches = 0, involuntarySwitches = 0;
    long peakKiB = 0;  // VmHWM
    double runNs = 0;  // time on a CPU in nanoseconds, where the kernel keeps schedstat
};

ProcStat Read(pid_t pid) {
    ProcStat p;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // Fields after the command name, which may hold blanks, start behind the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string w; rest >> w;) f.push_back(w);
    if (f.size() > 12)
        p.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    sched >> p.runNs;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line)) {
        auto value = [&] { return std::atol(line.c_str() + line.find(':') + 1); };
        if (line.rfind("VmHWM:", 0) == 0) p.peakKiB = value();
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) p.voluntarySwitches = value();
        if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) p.involuntarySwitches = value();
    }
    return p;
}

void WriteDemoFiles(PtyTerminal& t) {
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", nu::build::PersonnelFile({{"DEMO", "NSTRATION", "WREN", "DEMO"}}));
    t.WriteFile("DEMO.PRS", nu::build::PersonDataFile());
    t.WriteFile("CATTY.DAT", nu::build::FoodFile({{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES"}}));
}

bool Fail(const char* what, const PtyTerminal& t) {
    std::fprintf(stderr, "benches: %s\n%s", what, t.Dump().c_str());
    return false;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The program measured: NU_BENCH_PROGRAM names another build of it (an older one, for figures
// before and after a change); the one built here otherwise.
std::string ProgramBinary() {
    const char* other = std::getenv("NU_BENCH_PROGRAM");
    return other != nullptr && *other != '\0' ? other : NU_BINARY;
}

// One side of the side-by-side run: the program or the peer, started afresh in a bare pty.
struct Side {
    std::string binary;
    std::vector<std::string> args;
};

struct Run {
    uint64_t firstBytes = 0, stepBytes = 0;
    long peakKiB = 0;
    double startMs = 0;
    bool ok = false;
};

// The screen as the terminal shows it, cell by cell: colours, blink and the glyph as UTF-8.
std::string Capture(const PtyTerminal& t) {
    std::string out;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            std::string glyph = t.Text(r, c, 1);
            if (glyph.empty()) glyph = " ";
            out += static_cast<char>(t.Fg(r, c));
            out += static_cast<char>(t.Bg(r, c) & 7);
            out += static_cast<char>(t.Blink(r, c) ? 1 : 0);
            out += static_cast<char>(glyph.size());
            out += glyph;
        }
    return out;
}

// A hundred people in the personnel directory, for the pick list's page turn.
void WriteHundred(PtyTerminal& t) {
    WriteDemoFiles(t);
    std::vector<nu::build::Person> people;
    for (int i = 1; i <= 100; ++i) {
        std::string n = std::to_string(1000 + i).substr(1);
        people.push_back({"FIRST" + n, "LAST" + n, "PW", "P" + n});
    }
    t.WriteFile("DIETPRS.PRS", nu::build::PersonnelFile(people));
}

// What is measured: a screen reached from the start (the first frame), then one step from it.
struct Scene {
    const char* name;
    void (*files)(PtyTerminal&);
    std::function<bool(PtyTerminal&)> reach;  // from the menu to the first screen; the peer is there at once
    std::function<void(PtyTerminal&)> step;
    std::function<bool(const PtyTerminal&)> stepped;
};

const std::vector<Scene>& Scenes() {
    static const std::vector<Scene> scenes = {
        {"menu", WriteDemoFiles, [](PtyTerminal&) { return true; }, [](PtyTerminal& t) { t.Send(Key::Down); },
         [](const PtyTerminal& t) { return HighlightedOption(t) == 2; }},
        {"pick list", WriteHundred,
         [](PtyTerminal& t) {
             t.Type("2");
             return t.WaitFor([&] { return t.Text(22, 3, 2) == "15"; }, 5000ms);
         },
         [](PtyTerminal& t) { t.Send(Key::PgDn); },
         [](const PtyTerminal& t) { return t.Text(22, 3, 2) != "15"; }},
        {"form", WriteDemoFiles,
         [](PtyTerminal& t) {
             t.Type("4");
             return t.WaitFor([&] { return ScreenContains(t, "F10 = complete"); }, 5000ms);
         },
         [](PtyTerminal& t) { t.Send(Key::Down); }, [](const PtyTerminal&) { return true; }},
    };
    return scenes;
}

// The peer is handed the program's two screens of a scene and shows the first at once.
Run Measure(const Side& side, const Scene& scene, const std::string& term, bool peer,
            std::vector<std::string>* screens = nullptr, bool holdAnswers = false) {
    Run run;
    PtyTerminal t;
    scene.files(t);
    StartOptions options;
    options.term = term;
    options.args = side.args;
    options.holdAnswers = holdAnswers;
    t.Start(side.binary, options);
    // The peer shows the scene's first screen at once; that is a menu only in the menu's scene.
    const bool menuFirst = !peer || std::string(scene.name) == "menu";
    if (!t.WaitFor([&] { return menuFirst ? MenuComplete(t) : t.BytesReceived() > 100; }, 10000ms)) {
        Fail(("no first frame from " + side.binary + " on " + term).c_str(), t);
        return run;
    }
    run.startMs = std::chrono::duration<double, std::milli>(Clock::now() - t.StartTime()).count();
    t.WaitQuiet(200ms);
    if (!peer && !scene.reach(t)) {
        Fail(("no " + std::string(scene.name) + " from " + side.binary).c_str(), t);
        return run;
    }
    t.WaitQuiet(200ms);
    run.firstBytes = t.BytesReceived();
    if (screens) screens->push_back(Capture(t));
    scene.step(t);
    if (!t.WaitFor([&] { return scene.stepped(t); })) {
        Fail(("the step did not show in " + side.binary + " on " + term).c_str(), t);
        return run;
    }
    t.WaitQuiet(200ms);
    run.stepBytes = t.BytesReceived() - run.firstBytes;
    if (screens) screens->push_back(Capture(t));
    run.peakKiB = Read(t.Pid()).peakKiB;
    if (holdAnswers) t.ReleaseAnswers();
    t.Ctrl('c');
    ExitStatus st;
    t.WaitExit(st);
    run.ok = true;
    return run;
}

// The fewest bytes a renderer written by hand for these screens would send: every cell that
// differs, in one write, the cursor moved by the shorter of a position and a move right (or by
// writing the cells between again), colours changed by only the parameters that differ. The
// first frame clears the screen first; with bce the blanks of the clear need nothing more.
struct CellLook {
    int fg, bg, blink;
    std::string glyph;
    bool operator==(const CellLook&) const = default;
};

std::vector<CellLook> Cells(const std::string& capture) {
    std::vector<CellLook> cells;
    for (size_t at = 0; at + 4 <= capture.size();) {
        CellLook c{capture[at], capture[at + 1], capture[at + 2], {}};
        size_t len = static_cast<unsigned char>(capture[at + 3]);
        c.glyph = capture.substr(at + 4, len);
        cells.push_back(c);
        at += 4 + len;
    }
    return cells;
}

size_t HandWritten(const std::string* from, const std::string& to, bool bce) {
    static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const std::vector<CellLook> want = Cells(to);
    std::vector<CellLook> shown;
    size_t bytes = 0;
    CellLook attr{7, 0, 0, " "};
    bool attrKnown = false;
    if (from == nullptr) {
        bytes += std::string("\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J").size();
        if (bce) bytes += std::string("\x1b[0;37;40m").size(), attrKnown = true;
        shown.assign(want.size(), CellLook{bce ? 7 : -1, 0, 0, " "});
    } else {
        shown = Cells(*from);
        attrKnown = true;  // some colour is current; the first change names all it needs
    }
    int row = 0, col = 0;
    for (int i = 0; i < static_cast<int>(want.size()); ++i) {
        if (want[i] == shown[i]) continue;
        const int r = i / 80 + 1, c = i % 80 + 1;
        if (row != r || col != c) {
            size_t move = ("\x1b[" + std::to_string(r) + ";" + std::to_string(c) + "H").size();
            if (row == r && c > col) {
                move = std::min(move, ("\x1b[" + std::to_string(c - col) + "C").size());
                size_t again = 0;
                bool can = true;
                for (int k = i - (c - col); k < i && can; ++k) {
                    can = want[k] == shown[k] && want[k].fg == attr.fg && want[k].bg == attr.bg &&
                          want[k].blink == attr.blink;
                    again += want[k].glyph.size();
                }
                if (can) move = std::min(move, again);
            }
            bytes += move;
        }
        const CellLook& w = want[i];
        if (!attrKnown || w.blink < attr.blink) {
            bytes += std::string("\x1b[0;3x;4xm").size() + (w.blink ? 2 : 0);
        } else if (w.fg != attr.fg || w.bg != attr.bg || w.blink != attr.blink) {
            std::string p;
            if (w.fg != attr.fg) p += (w.fg & 15) < 8 ? "3x" : "9x";
            if (w.bg != attr.bg)
                p += std::string(p.empty() ? "" : ";") + "4" + std::to_string(ansi[w.bg & 7]);
            if (w.blink != attr.blink) p += std::string(p.empty() ? "" : ";") + "5";
            bytes += 3 + p.size();
        }
        attr = w;
        attrKnown = true;
        bytes += w.glyph.size();
        shown[i] = w;
        row = r;
        col = c < 80 ? c + 1 : 0;
    }
    return bytes;
}

void Row(const std::string& what, double program, double peer, double limit, const char* format) {
    std::printf("| %-52s | ", what.c_str());
    std::printf(format, program);
    std::printf(" | ");
    if (peer > 0)
        std::printf(format, peer);
    else
        std::printf("%7s", "-");
    std::printf(" | ");
    if (limit > 0)
        std::printf(format, limit);
    else
        std::printf("%7s", "-");
    std::printf(" | ");
    if (peer > 0)
        std::printf("%5.2f", program / peer);
    else
        std::printf("%5s", "-");
    std::printf(" | ");
    if (limit > 0)
        std::printf("%5.2f", program / limit);
    else
        std::printf("%5s", "-");
    std::printf(" |\n");
}

// Wall time in milliseconds of one run of `argv`, started in `dir` with its output thrown away:
// posix_spawn, no shell, the same way for every program measured. Negative where it failed.
double SpawnMs(const std::string& dir, const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) ::waitpid(pid, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ms;
    std::fprintf(stderr, "benches: %s failed in %s\n", args[0], dir.c_str());
    return -1;
}

// `check` on a hundred people with a year of days each, warm, against reading the very files it
// reads. Both sides are started alike and run in turn, so a busy moment of the machine hits both.
bool CheckFigures() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nutrona-bench-hundred-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string make = std::string(NU_PEOPLE_SET) + " '" + dir.string() + "' 100 >/dev/null";
    if (std::system(make.c_str()) != 0) return false;
    // Every file of the set but the people's .ALL files, which check only lists, never opens.
    std::vector<std::string> reader = {NU_READER};
    uintmax_t total = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() != ".ALL")
            reader.push_back(std::filesystem::relative(e.path(), dir).string()), total += e.file_size();
    const std::vector<std::string> check = {std::filesystem::absolute(ProgramBinary()).string(), "check"};
    const int runs = 31;
    std::vector<double> checkMs, readMs;
    for (int i = -3; i < runs; ++i) {  // the first runs warm the cache and are not counted
        const double c = SpawnMs(dir.string(), check), r = SpawnMs(dir.string(), reader);
        if (c < 0 || r < 0) break;
        if (i >= 0) checkMs.push_back(c), readMs.push_back(r);
    }
    std::filesystem::remove_all(dir);
    if (checkMs.size() != runs) return false;
    const double checkMedian = Median(checkMs), readMedian = Median(readMs);
    std::printf(
        "\n`check` on a hundred people (the %zu files it reads, %ju KiB), warm, median of %d runs of each in "
        "turn\n\n",
        reader.size() - 1, total / 1024, runs);
    std::printf("| figure | ms | ratio to reading |\n|---|---|---|\n");
    std::printf("| reading those files, in a process of its own | %6.2f | 1.00 |\n", readMedian);
    std::printf("| nutrona-util check | %6.2f | %5.2f |\n", checkMedian, checkMedian / readMedian);
    return true;
}

bool SideBySide() {
    Side program{ProgramBinary(), {}};
    std::printf(
        "\nside by side with the ncurses peer (libncursesw) and a renderer written by hand, each in a bare\n"
        "80x25 pseudo-terminal; the peer draws the program's own screens\n\n");
    std::printf("| %-52s | program | ncurses | by hand | /ncurses | /by hand |\n|---|---|---|---|---|---|\n",
                "figure");
    const char* terms[] = {"xterm-256color", "screen", "linux"};
    const bool bceOf[] = {true, false, true};
    std::vector<std::string> rows;
    std::vector<std::string> paths;
    struct SceneRuns {
        Run program, peer;
        size_t firstLimit = 0, stepLimit = 0;
    };
    std::vector<std::vector<SceneRuns>> all(Scenes().size());
    for (size_t s = 0; s < Scenes().size(); ++s) {
        const Scene& scene = Scenes()[s];
        for (size_t k = 0; k < 3; ++k) {
            std::vector<std::string> screens;
            SceneRuns runs;
            runs.program = Measure(program, scene, terms[k], false, &screens);
            if (!runs.program.ok || screens.size() != 2) return false;
            std::string path =
                (std::filesystem::temp_directory_path() /
                 ("nutrona-peer-screens-" + std::to_string(::getpid()) + "-" + std::to_string(s)))
                    .string();
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) return false;
            std::fwrite(screens[0].data(), 1, screens[0].size(), f);
            std::fwrite(screens[1].data(), 1, screens[1].size(), f);
            std::fclose(f);
            Side peer{NU_PEER, {path}};
            runs.peer = Measure(peer, scene, terms[k], true);
            std::remove(path.c_str());
            if (!runs.peer.ok) return false;
            runs.firstLimit = HandWritten(nullptr, screens[0], bceOf[k]);
            runs.stepLimit = HandWritten(&screens[0], screens[1], bceOf[k]);
            all[s].push_back(runs);
        }
    }
    auto d = [](uint64_t v) { return static_cast<double>(v); };
    for (size_t k = 0; k < 3; ++k) {
        const SceneRuns& m = all[0][k];
        Row(std::string("bytes, first frame, TERM=") + terms[k], d(m.program.firstBytes),
            d(m.peer.firstBytes), d(m.firstLimit), "%7.0f");
    }
    for (size_t k = 0; k < 3; ++k) {
        const SceneRuns& m = all[0][k];
        Row(std::string("bytes, highlight move, TERM=") + terms[k], d(m.program.stepBytes),
            d(m.peer.stepBytes), d(m.stepLimit), "%7.0f");
    }
    {
        const SceneRuns& m = all[1][0];
        Row("bytes, PgDn in a 100-person list, TERM=xterm-256color", d(m.program.stepBytes),
            d(m.peer.stepBytes), d(m.stepLimit), "%7.0f");
    }
    // Start-up and memory alternate between the two, so a busy moment of the machine hits both alike.
    std::vector<double> programMs, peerMs, silentMs, silentPeerMs;
    std::vector<std::vector<double>> programKiB(Scenes().size()), peerKiB(Scenes().size());
    std::vector<std::string> screenFiles;
    for (size_t s = 0; s < Scenes().size(); ++s) {
        std::vector<std::string> screens;
        if (!Measure(program, Scenes()[s], "xterm-256color", false, &screens).ok) return false;
        std::string path = (std::filesystem::temp_directory_path() /
                            ("nutrona-peer-screens-" + std::to_string(::getpid()) + "-m" + std::to_string(s)))
                               .string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        for (const std::string& sc : screens) std::fwrite(sc.data(), 1, sc.size(), f);
        std::fclose(f);
        screenFiles.push_back(path);
    }
    for (int i = 0; i < 9; ++i) {
        for (size_t s = 0; s < Scenes().size(); ++s) {
            Side peer{NU_PEER, {screenFiles[s]}};
            Run a = Measure(program, Scenes()[s], "xterm-256color", false),
                b = Measure(peer, Scenes()[s], "xterm-256color", true);
            if (!a.ok || !b.ok) return false;
            programKiB[s].push_back(static_cast<double>(a.peakKiB));
            peerKiB[s].push_back(static_cast<double>(b.peakKiB));
            if (s == 0) programMs.push_back(a.startMs), peerMs.push_back(b.startMs);
        }
        Side peer{NU_PEER, {screenFiles[0]}};
        Run a = Measure(program, Scenes()[0], "xterm-256color", false, nullptr, true),
            b = Measure(peer, Scenes()[0], "xterm-256color", true, nullptr, true);
        if (!a.ok || !b.ok) return false;
        silentMs.push_back(a.startMs);
        silentPeerMs.push_back(b.startMs);
    }
    for (const std::string& p : screenFiles) std::remove(p.c_str());
    Row("start to first frame, ms (median, 9)", Median(programMs), Median(peerMs), 0, "%7.2f");
    Row("start to first frame, terminal never answers, ms", Median(silentMs), Median(silentPeerMs), 0,
        "%7.2f");
    for (size_t s = 0; s < Scenes().size(); ++s)
        Row(std::string("peak memory VmHWM, KiB, ") + Scenes()[s].name + " (median, 9)",
            Median(programKiB[s]), Median(peerKiB[s]), 0, "%7.0f");
    return true;
}

}  // namespace

int MemoryFigures();        // memory_bench.cpp
int ImportMemoryFigures();  // import_memory_bench.cpp

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "check") return CheckFigures() ? 0 : 1;
    if (argc > 1 && std::string(argv[1]) == "import") return ImportMemoryFigures();
    int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    std::printf("nutrona-util in an 80x25 pseudo-terminal (TERM=xterm-256color), demo configuration\n\n");

    // Start-up, several runs: time from fork to the first complete menu frame.
    std::vector<double> startMs;
    for (int run = 0; run < 7; ++run) {
        PtyTerminal t;
        WriteDemoFiles(t);
        t.Start(ProgramBinary(), StartOptions{});
        if (!t.WaitFor([&] { return MenuComplete(t); }, 10000ms)) return Fail("no menu", t) ? 0 : 1;
        startMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t.StartTime()).count());
    }
    std::printf("start to first complete menu frame: median %.1f ms (min %.1f, max %.1f, 7 runs)\n",
                Median(startMs), *std::min_element(startMs.begin(), startMs.end()),
                *std::max_element(startMs.begin(), startMs.end()));

    PtyTerminal t;
    WriteDemoFiles(t);
    t.Start(ProgramBinary(), StartOptions{});
    if (!WaitForMenu(t, 10000ms)) return Fail("no menu", t) ? 0 : 1;
    uint64_t first = t.BytesReceived();
    std::printf("bytes for the first full menu:       %6llu\n", static_cast<unsigned long long>(first));

    uint64_t before = t.BytesReceived();
    t.Send(Key::Down);
    if (!t.WaitFor([&] { return HighlightedOption(t) == 2; }))
        return Fail("highlight did not move", t) ? 0 : 1;
    t.WaitQuiet(200ms);
    std::printf("bytes for one highlight move:        %6llu\n",
                static_cast<unsigned long long>(t.BytesReceived() - before));

    before = t.BytesReceived();
    t.Send(Key::F2);
    if (!t.WaitForText(20, 1, "Use arrows on Numeric Pad")) return Fail("F2 did not redraw", t) ? 0 : 1;
    t.WaitQuiet(200ms);
    std::printf("bytes for the full redraw after F2:  %6llu\n",
                static_cast<unsigned long long>(t.BytesReceived() - before));

    // The menu waits for a key: the program should sleep in the kernel the whole time.
    ProcStat idle0 = Read(t.Pid());
    auto end = Clock::now() + std::chrono::seconds(idleSeconds);
    while (Clock::now() < end) t.WaitQuiet(1000ms, std::chrono::duration_cast<Millis>(end - Clock::now()));
    ProcStat idle1 = Read(t.Pid());
    std::printf("CPU while the menu waits %d s:       %.2f s in clock ticks of %.0f ms", idleSeconds,
                idle1.cpuSeconds - idle0.cpuSeconds, 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
    if (idle1.runNs > 0) std::printf(", %.3f ms on a CPU by schedstat", (idle1.runNs - idle0.runNs) / 1e6);
    std::printf(", %ld context switches\n", (idle1.voluntarySwitches - idle0.voluntarySwitches) +
                                                (idle1.involuntarySwitches - idle0.involuntarySwitches));
    std::printf("peak memory (VmHWM):                 %6ld KiB\n", idle1.peakKiB);

    t.Ctrl('c');
    ExitStatus st;
    t.WaitExit(st);
    const bool sideBySide = SideBySide();
    const bool check = CheckFigures();
    const bool memory = MemoryFigures() == 0;
    return memory && ImportMemoryFigures() == 0 && sideBySide && check ? 0 : 1;
}
