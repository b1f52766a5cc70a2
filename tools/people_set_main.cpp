// Writes a large, sound data set for measuring the commands (see people_set.h).
//   nutrona-people-set DIRECTORY [PEOPLE]   (default 100 people)
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "people_set.h"

namespace {

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a write that fails only at the flush is also
    // reported.
    out.close();
    if (!out)
        std::fprintf(stderr, "nutrona-people-set: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return static_cast<bool>(out);
}

// An entry that already exists counts as success, so a set can be written again into the same
// folder. Parent folders are not created.
bool MakeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "nutrona-people-set: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // A first argument starting with a dash gets the usage text instead of becoming a folder name.
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: nutrona-people-set DIRECTORY [PEOPLE]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int count = argc == 3 ? std::atoi(argv[2]) : 100;
    if (count < 0 || count > 100) {
        std::fprintf(stderr, "nutrona-people-set: PEOPLE must be 0 to 100\n");
        return 2;
    }
    // The outer folder must come first, since mkdir makes a single level.
    bool ok = MakeDir(dir) && MakeDir(dir + "/FOOD") && MakeDir(dir + "/PEOPLE");
    // After the first failure the remaining files are skipped, so only one error is printed.
    for (const auto& [path, bytes] : nu::build::PeopleSetFiles(count))
        ok = ok && WriteFile(dir + "/" + path, bytes);
    if (!ok) return 1;
    std::printf("%d people written to %s\n", count, dir.c_str());
    return 0;
}
