// Runs inside the console test machine, built static: reads what the real-terminal check needs of
// the Linux console that busybox cannot read. All output is one line, so the serial channel stays simple.
//   probe screen          /dev/vcsa1 in hex: rows, columns, cursor, then character and attribute bytes
//   probe leds            the lock flags of tty1 (KDGKBLED): "caps=0 num=1 scroll=0"
//   probe state           keyboard mode, terminal settings and lock flags of tty1, to compare before and
//   after probe read MS         tty1 in raw mode for MS milliseconds: the bytes typed, in hex
#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const Tty = "/dev/tty1";

void PrintHex(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) std::printf("%02x", p[i]);
}

int OpenTty() {
    int fd = open(Tty, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        std::perror(Tty);
        std::exit(1);
    }
    return fd;
}

int Leds(int fd) {
    char flags = 0;
    if (ioctl(fd, KDGKBLED, &flags) != 0) {
        std::perror("KDGKBLED");
        std::exit(1);
    }
    return flags;
}

long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (!std::strcmp(argv[1], "screen")) {
        static unsigned char buf[4 + 2 * 200 * 100];
        int fd = open("/dev/vcsa1", O_RDONLY);
        if (fd < 0) {
            std::perror("/dev/vcsa1");
            return 1;
        }
        ssize_t n = read(fd, buf, sizeof buf);
        close(fd);
        if (n < 4) return 1;
        PrintHex(buf, static_cast<size_t>(n));
        std::printf("\n");
        return 0;
    }
    int fd = OpenTty();
    if (!std::strcmp(argv[1], "leds")) {
        int f = Leds(fd);
        std::printf("caps=%d num=%d scroll=%d\n", (f & LED_CAP) != 0, (f & LED_NUM) != 0, (f & LED_SCR) != 0);
        return 0;
    }
    if (!std::strcmp(argv[1], "state")) {
        long mode = 0;
        termios t{};
        if (ioctl(fd, KDGKBMODE, &mode) != 0 || tcgetattr(fd, &t) != 0) {
            std::perror("tty1");
            return 1;
        }
        std::printf("kbmode=%ld iflag=%x oflag=%x cflag=%x lflag=%x cc=", mode, t.c_iflag, t.c_oflag,
                    t.c_cflag, t.c_lflag);
        PrintHex(t.c_cc, NCCS);
        std::printf("\n");
        return 0;
    }
    if (!std::strcmp(argv[1], "read") && argc == 3) {
        termios saved{}, raw{};
        tcgetattr(fd, &saved);
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
        tcflush(fd, TCIFLUSH);
        long end = NowMs() + std::atol(argv[2]);
        unsigned char got[256];
        size_t n = 0;
        for (long left; (left = end - NowMs()) > 0 && n < sizeof got;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            ssize_t r = read(fd, got + n, sizeof got - n);
            if (r > 0) n += static_cast<size_t>(r);
        }
        tcsetattr(fd, TCSANOW, &saved);
        std::printf("bytes=");
        PrintHex(got, n);
        std::printf("\n");
        return 0;
    }
    return 2;
}
