// Writes a large, sound data set for measuring the commands: a configured configuration, a
// personnel directory of N people (at most 100, what the directory can list) each with a year of
// days, and a food directory of 20 categories with their files.
//   nutrona-people-set DIRECTORY [PEOPLE]   (default 100 people)
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "builders.h"

namespace {

using namespace nu::build;

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        std::fprintf(stderr, "nutrona-people-set: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return static_cast<bool>(out);
}

bool MakeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "nutrona-people-set: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

std::string Numbered(const char* prefix, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%03d", prefix, n);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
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
    Config cnf;
    cnf.foodPath = "A:\\FOOD\\";
    cnf.peoplePath = "A:\\PEOPLE\\";
    std::vector<Person> people;
    for (int k = 1; k <= count; ++k)
        people.push_back({Numbered("FIRST", k), Numbered("LAST", k), "PW", Numbered("P", k)});
    // The default person is one the directory lists.
    if (count > 0) {
        cnf.firstName = people[0].firstName;
        cnf.lastName = people[0].lastName;
        cnf.password = people[0].password;
        cnf.dataFile = people[0].dataFile;
    }
    std::vector<Category> categories;
    for (int k = 1; k <= 20; ++k) categories.push_back({Numbered("CAT", k), Numbered("CATEGORY ", k)});

    bool ok = MakeDir(dir) && MakeDir(dir + "/FOOD") && MakeDir(dir + "/PEOPLE") &&
              WriteFile(dir + "/NU2-FIG.CNF", ConfigFile(cnf)) &&
              WriteFile(dir + "/PEOPLE/DIETPRS.PRS", PersonnelFile(people)) &&
              WriteFile(dir + "/FOOD/CATTY.DAT", FoodFile(categories));
    for (int k = 1; ok && k <= count; ++k) {
        std::vector<Day> days;
        for (int n = 1; n <= 366; ++n)
            days.push_back(Day{0, static_cast<int16_t>(2000 + k + n), static_cast<int16_t>(150 + k % 40),
                               static_cast<int16_t>(1900 + n), 60, 70, 20});
        ok = WriteFile(dir + "/PEOPLE/" + people[static_cast<size_t>(k - 1)].dataFile + ".PRS",
                       PersonDataFile(days)) &&
             WriteFile(dir + "/PEOPLE/" + people[static_cast<size_t>(k - 1)].dataFile + ".ALL",
                       std::string(120, '\0'));
    }
    for (const auto& c : categories)
        ok = ok && WriteFile(dir + "/FOOD/" + c.fileStem + ".DAT", c.categoryName + CrLf);
    if (!ok) return 1;
    std::printf("%d people written to %s\n", count, dir.c_str());
    return 0;
}
