// Drives nutrona-util inside the power-cut machine: the program in a pseudo-terminal of 80x25, its
// output read through libvterm, keys sent as a terminal sends them, each step waiting for a text on
// the screen. A step may also drop a mark into the disk's write log, so the host knows where in the
// log the menu came back. Built statically: the machine has no C++ library.
//
// usage: drive DIR PROGRAM STEP...
//   wait:TEXT    until the screen holds TEXT (rows read one after another, so wrapped text counts)
//   absent:TEXT  fail if the screen holds TEXT now (the text a later wait looks for must be new)
//   type:TEXT    those characters, one key each
//   key:NAME     enter, esc, f10 or ctrl-c
//   mark:NAME    `dmsetup message lw 0 mark NAME`
//   touch:PATH   creates PATH (another desk's `await` goes on)
//   await:PATH   until PATH exists (at most AWAIT_MS, 600000: the other desk may be slow)
//   timed:NAME   NAME as `key` does, or `type:TEXT` (`@TEXT` behind it: until the screen holds TEXT
//                too), then until the output has been quiet for QUIET_MS (500): "TIME NAME ms
//                calls" is printed, ms up to the last byte of the
//                answer, calls the growth of the counter named by COUNT_FILE and COUNT_KEY (the
//                sum of the first number after each line starting with COUNT_KEY), -1 without one
//   settle:MS    until the output has been quiet for MS milliseconds
//   show         prints the screen
//   exit         until the program has ended; its status is printed
// A step waits at most STEP_MS milliseconds (30000).
// On a failed step the screen is printed and the status is 1.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rows = 25, Cols = 80;
// Everything runs under an emulated processor; a step that takes this long (STEP_MS) has gone wrong.
int StepTimeoutMs = 30000;

int master = -1;
pid_t child = -1;
int exitStatus = -1;
VTerm* vt = nullptr;
VTermScreen* screen = nullptr;

void Answer(const char* s, size_t len, void*) {
    // The terminal's answers to the program's queries (device attributes, cursor position).
    while (len > 0) {
        ssize_t n = write(master, s, len);
        if (n <= 0) return;
        s += n, len -= static_cast<size_t>(n);
    }
}

std::string Text() {
    std::string all;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            uint32_t ch = cell.chars[0];
            all += ch >= 32 && ch < 127 ? static_cast<char>(ch) : ch == 0 ? ' ' : '?';
        }
    return all;
}

void Dump() {
    std::string t = Text();
    for (int r = 0; r < Rows; ++r) {
        std::string row = t.substr(static_cast<size_t>(r) * Cols, Cols);
        row.erase(row.find_last_not_of(' ') + 1);
        std::printf("| %s\n", row.c_str());
    }
}

bool Running() {
    if (child < 0) return false;
    int raw = 0;
    if (waitpid(child, &raw, WNOHANG) == child) {
        exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        child = -1;
        return false;
    }
    return true;
}

// Reads what has come within `ms`; true when anything came.
bool Pump(int ms) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[8192];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    vterm_input_write(vt, buf, static_cast<size_t>(n));
    return true;
}

int MsSince(Clock::time_point t) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

bool WaitText(const std::string& text) {
    auto start = Clock::now();
    for (;;) {
        while (Pump(0)) {
        }
        if (Text().find(text) != std::string::npos) break;
        if (!Running() || MsSince(start) > StepTimeoutMs) return false;
        Pump(50);
    }
    // The end of the burst: the program is waiting for a key by then.
    while (Pump(100) && MsSince(start) < StepTimeoutMs) {
    }
    return true;
}

void Send(const std::string& bytes) {
    Answer(bytes.data(), bytes.size(), nullptr);
}

bool Key(const std::string& name) {
    if (name == "enter")
        Send("\r");
    else if (name == "esc")
        Send("\x1b");
    else if (name == "f10")
        Send("\x1b[21~");
    else if (name == "ctrl-c")
        Send("\x03");
    else if (name == "down")
        Send("\x1b[B");
    else if (name == "up")
        Send("\x1b[A");
    else
        return false;
    return true;
}

// The sum of the first number after each line of COUNT_FILE that starts with COUNT_KEY (an RPC or
// request counter of the network file system), or -1 where none is named.
long Counter() {
    const char* file = std::getenv("COUNT_FILE");
    const char* key = std::getenv("COUNT_KEY");
    if (!file || !key) return -1;
    std::ifstream in(file);
    std::string line;
    long sum = 0;
    while (std::getline(in, line)) {
        size_t at = line.find(key);
        if (at == std::string::npos || line.find_first_not_of(' ') != at) continue;
        std::istringstream rest(line.substr(at + std::strlen(key)));
        long n = 0;
        if (rest >> n) sum += n;
    }
    return sum;
}

bool Timed(const std::string& what) {
    int quietMs = 500;
    if (const char* q = std::getenv("QUIET_MS")) quietMs = std::atoi(q);
    while (Pump(0)) {
    }
    const size_t at = what.find('@');
    const std::string press = what.substr(0, at), until = at == std::string::npos ? "" : what.substr(at + 1);
    const long before = Counter();
    const auto start = Clock::now();
    if (press.rfind("type:", 0) == 0)
        Send(press.substr(5));
    else if (!Key(press))
        return false;
    auto last = start;
    // A step that works in silence for a while (a save over a slow link) ends at its text, not at
    // the first pause.
    while (!until.empty() && Text().find(until) == std::string::npos) {
        if (!Running() || MsSince(start) > StepTimeoutMs) return false;
        if (Pump(50)) last = Clock::now();
    }
    while (MsSince(start) < StepTimeoutMs) {
        if (Pump(quietMs))
            last = Clock::now();
        else
            break;
    }
    const long after = Counter();
    const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(last - start).count();
    std::printf("TIME %s %ld %ld\n", press.c_str(), ms, before < 0 ? -1 : after - before);
    std::fflush(stdout);
    return true;
}

bool Await(const std::string& path) {
    int limitMs = 600000;
    if (const char* a = std::getenv("AWAIT_MS")) limitMs = std::atoi(a);
    const auto start = Clock::now();
    while (access(path.c_str(), F_OK) != 0) {
        if (MsSince(start) > limitMs) return false;
        Pump(50);  // keeps reading the screen meanwhile
    }
    return true;
}

bool WaitExit() {
    auto start = Clock::now();
    while (Running()) {
        if (MsSince(start) > StepTimeoutMs) return false;
        Pump(20);
    }
    while (Pump(0)) {
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: drive DIR PROGRAM STEP...\n");
        return 2;
    }
    if (const char* ms = std::getenv("STEP_MS")) StepTimeoutMs = std::atoi(ms);
    winsize ws{};
    ws.ws_row = Rows;
    ws.ws_col = Cols;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        std::perror("openpty");
        return 2;
    }
    vt = vterm_new(Rows, Cols);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, Answer, nullptr);
    screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);

    child = fork();
    if (child == 0) {
        close(master);
        if (login_tty(slave) != 0 || chdir(argv[1]) != 0) _exit(127);
        char* args[] = {argv[2], nullptr};
        std::string home = std::string("HOME=") + argv[1];
        char* env[] = {const_cast<char*>("PATH=/bin"), const_cast<char*>("TERM=xterm-256color"),
                       const_cast<char*>("LANG=C.UTF-8"), home.data(), nullptr};
        execve(argv[2], args, env);
        _exit(127);
    }
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    for (int i = 3; i < argc; ++i) {
        std::string step = argv[i];
        size_t colon = step.find(':');
        std::string verb = step.substr(0, colon),
                    arg = colon == std::string::npos ? "" : step.substr(colon + 1);
        bool ok = true;
        if (verb == "wait")
            ok = WaitText(arg);
        else if (verb == "absent")
            ok = Text().find(arg) == std::string::npos;
        else if (verb == "type")
            Send(arg);
        else if (verb == "key")
            ok = Key(arg);
        else if (verb == "mark")
            ok = std::system(("dmsetup message lw 0 mark " + arg).c_str()) == 0;
        else if (verb == "touch") {
            FILE* f = std::fopen(arg.c_str(), "w");
            ok = f && std::fclose(f) == 0;
        } else if (verb == "await")
            ok = Await(arg);
        else if (verb == "settle") {
            const auto start = Clock::now();
            while (Pump(std::atoi(arg.c_str())) && MsSince(start) < StepTimeoutMs) {
            }
        } else if (verb == "show")
            Dump();
        else if (verb == "timed")
            ok = Timed(arg);
        else if (verb == "exit")
            ok = WaitExit();
        else
            ok = false;
        if (!ok) {
            std::printf("step %d (%s) failed%s\n", i - 2, step.c_str(),
                        Running() ? "" : ", the program has ended");
            Dump();
            if (child > 0) kill(child, SIGKILL);
            return 1;
        }
    }
    std::printf("exit=%d\n", exitStatus);
    return 0;
}
