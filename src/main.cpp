// Placeholder until the terminal platform is wired in.
#include <cstdio>
int main() {
    std::fputs("nutrona-util: not built yet\n", stderr);
    return 2;
}
