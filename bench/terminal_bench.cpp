// Figures of the real program in a pseudo-terminal: bytes sent to the terminal, CPU used while the
// menu waits, time to the first complete menu, peak memory. It prints figures and passes no
// judgement; run it on a quiet machine:  build/benches [idle seconds, default 10]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    return MemoryFigures();
}
