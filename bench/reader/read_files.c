/* The other side of the `check` figure: reads the files named on its command line whole, as any
 * reader of them must (open, read to the end, close), and nothing more. A small C program, started
 * the way the program is, so the figure compares the work and not the start of a process.
 * usage: nutrona-bench-reader FILE... */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static char buf[1 << 16];
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        int fd = open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            perror(argv[i]);
            status = 1;
            continue;
        }
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    }
    return status;
}
