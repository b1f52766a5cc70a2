// Figures of the real program in a pseudo-terminal: bytes sent to the terminal, CPU used while the
// menu waits, time to the first complete menu, peak memory; and the same side by side with a small
// ncurses program that draws the very screens the program drew (bench/peer). It prints figures and
// passes no judgement; run it on a quiet machine:  build/benches [idle seconds, default 10]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// One side of the side-by-side run: the program or the peer, started afresh in a bare pty.
struct Side {
    std::string binary;
    std::vector<std::string> args;
};

struct Run {
    uint64_t firstBytes = 0, moveBytes = 0;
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

Run Measure(const Side& side, const std::string& term, std::string* screens = nullptr) {
    Run run;
    PtyTerminal t;
    WriteDemoFiles(t);
    StartOptions options;
    options.term = term;
    options.args = side.args;
    t.Start(side.binary, options);
    if (!t.WaitFor([&] { return MenuComplete(t); }, 10000ms)) {
        Fail(("no menu from " + side.binary + " on " + term).c_str(), t);
        return run;
    }
    run.startMs = std::chrono::duration<double, std::milli>(Clock::now() - t.StartTime()).count();
    t.WaitQuiet(200ms);
    run.firstBytes = t.BytesReceived();
    if (screens) *screens = Capture(t);
    t.Send(Key::Down);
    if (!t.WaitFor([&] { return HighlightedOption(t) == 2; })) {
        Fail(("the highlight did not move in " + side.binary + " on " + term).c_str(), t);
        return run;
    }
    t.WaitQuiet(200ms);
    run.moveBytes = t.BytesReceived() - run.firstBytes;
    if (screens) *screens += Capture(t);
    run.peakKiB = Read(t.Pid()).peakKiB;
    t.Ctrl('c');
    ExitStatus st;
    t.WaitExit(st);
    run.ok = true;
    return run;
}

void Row(const char* what, double program, double peer, const char* format) {
    std::printf("| %-44s | ", what);
    std::printf(format, program);
    std::printf(" | ");
    std::printf(format, peer);
    std::printf(" | %5.2f |\n", peer > 0 ? program / peer : 0.0);
}

bool SideBySide() {
    Side program{NU_BINARY, {}};
    // The peer draws what the program drew, captured from the program's own run.
    std::string screens;
    if (!Measure(program, "xterm-256color", &screens).ok) return false;
    std::string path =
        (std::filesystem::temp_directory_path() / ("nutrona-peer-screens-" + std::to_string(::getpid())))
            .string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(screens.data(), 1, screens.size(), f) != screens.size()) return false;
        std::fclose(f);
    }
    Side peer{NU_PEER, {path}};

    std::printf("\nside by side with the ncurses peer, each in a bare 80x25 pseudo-terminal\n\n");
    std::printf("| %-44s | program | peer    | ratio |\n|---|---|---|---|\n", "figure");
    const char* terms[] = {"xterm-256color", "screen", "linux"};
    std::vector<std::pair<Run, Run>> byTerm;
    for (const char* term : terms) {
        Run a = Measure(program, term), b = Measure(peer, term);
        if (!a.ok || !b.ok) return false;
        byTerm.emplace_back(a, b);
    }
    for (size_t i = 0; i < byTerm.size(); ++i) {
        std::string what = std::string("bytes for the first frame, TERM=") + terms[i];
        Row(what.c_str(), static_cast<double>(byTerm[i].first.firstBytes),
            static_cast<double>(byTerm[i].second.firstBytes), "%7.0f");
    }
    for (size_t i = 0; i < byTerm.size(); ++i) {
        std::string what = std::string("bytes for one highlight move, TERM=") + terms[i];
        Row(what.c_str(), static_cast<double>(byTerm[i].first.moveBytes),
            static_cast<double>(byTerm[i].second.moveBytes), "%7.0f");
    }
    // Start-up alternates between the two, so a busy moment of the machine hits both alike.
    std::vector<double> programMs, peerMs;
    std::vector<double> programKiB, peerKiB;
    for (int i = 0; i < 9; ++i) {
        Run a = Measure(program, "xterm-256color"), b = Measure(peer, "xterm-256color");
        if (!a.ok || !b.ok) return false;
        programMs.push_back(a.startMs);
        peerMs.push_back(b.startMs);
        programKiB.push_back(static_cast<double>(a.peakKiB));
        peerKiB.push_back(static_cast<double>(b.peakKiB));
    }
    Row("start to first complete frame, ms (median, 9)", Median(programMs), Median(peerMs), "%7.2f");
    Row("peak memory VmHWM, KiB (median, 9)", Median(programKiB), Median(peerKiB), "%7.0f");
    std::remove(path.c_str());
    return true;
}

}  // namespace

int MemoryFigures();  // memory_bench.cpp

int main(int argc, char** argv) {
    int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    std::printf("nutrona-util in an 80x25 pseudo-terminal (TERM=xterm-256color), demo configuration\n\n");

    // Start-up, several runs: time from fork to the first complete menu frame.
    std::vector<double> startMs;
    for (int run = 0; run < 7; ++run) {
        PtyTerminal t;
        WriteDemoFiles(t);
        t.Start();
        if (!t.WaitFor([&] { return MenuComplete(t); }, 10000ms)) return Fail("no menu", t) ? 0 : 1;
        startMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t.StartTime()).count());
    }
    std::printf("start to first complete menu frame: median %.1f ms (min %.1f, max %.1f, 7 runs)\n",
                Median(startMs), *std::min_element(startMs.begin(), startMs.end()),
                *std::max_element(startMs.begin(), startMs.end()));

    PtyTerminal t;
    WriteDemoFiles(t);
    t.Start();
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
    return MemoryFigures() == 0 && sideBySide ? 0 : 1;
}
