// Writes a small, plausible data set for trying the program: a configured, current
// configuration, a personnel directory of three people with their data files, and a food
// directory with four categories and their category files.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "builders.h"

namespace {

using namespace nu::build;

// Replaces whatever the file held. A failure is reported here with its path, so callers need only
// pass the false on.
bool WriteFile(const std::string& path, const std::string& bytes, bool executable = false) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a write that fails only at that point, as on
    // a full disk, is still noticed.
    out.close();
    if (!out) {
        std::fprintf(stderr, "nutrona-demo-data: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    if (executable) ::chmod(path.c_str(), 0755);
    return true;
}

bool MakeDir(const std::string& path) {
    // A directory that is already there counts as success, so the tool can be run again over an
    // earlier data set.
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "nutrona-demo-data: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

// A year of days up to today, with a person's habits and a little day-to-day variation.
std::vector<Day> Days(int calories, int weight, int seed, int upToDay) {
    std::vector<Day> days;
    for (int n = 1; n <= upToDay; ++n) {
        // The variation repeats exactly for the same day and seed. For n = 1 and seed 1 it is 48 %
        // 17 - 8 = 14 - 8 = 6.
        int v = (n * 37 + seed * 11) % 17 - 8;  // -8..8
        // Starts with all 30 fields at zero; those not set below stay so.
        Day d{};
        d[1] = static_cast<int16_t>(calories + 10 * v);        // calories used
        // Whole-number division takes off one unit every 40 days, and v / 4 adds between -2 and 2.
        d[2] = static_cast<int16_t>(weight - n / 40 + v / 4);  // current weight
        d[3] = static_cast<int16_t>(calories - 150 + 12 * v);  // calories eaten
        const int base[] = {70,   65,   20,   25, 15, 0,  250, 800, 1000, 12,
                            3000, 2300, 5000, 1,  1,  15, 60,  20,  300,  400};
        // Fills d[4] to d[23], varying each base by up to a fifth. Multiplying before dividing
        // matters, since v / 40 alone would be 0. The largest value is 5000 + 5000 * 8 / 40 =
        // 6000, well within int16_t.
        for (int i = 0; i < 20; ++i)
            d[static_cast<size_t>(4 + i)] = static_cast<int16_t>(base[i] + base[i] * v / 40);
        d[24] = static_cast<int16_t>(seed);  // fields 25-30 belong to the suite's other programs
        d[25] = static_cast<int16_t>(n);
        days.push_back(d);
    }
    return days;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* Usage = "usage: nutrona-demo-data DIRECTORY\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "%s"
            "Writes a demo NUTRONA data set into DIRECTORY (created when missing): a configuration,\n"
            "three people with a year of days each, four food categories and a stand-in NUTR.EXE.\n"
            "Start nutrona-util in DIRECTORY to try it.\n",
            Usage);
        return 0;
    }
    if (argc != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    std::string dir = argv[1];
    // A mistyped option must not become a directory of that name.
    if (dir.empty() || dir.front() == '-') {
        std::fprintf(stderr, "nutrona-demo-data: \"%s\" is not a directory name (it starts with '-')\n%s",
                     dir.c_str(), Usage);
        return 2;
    }
    // SOURCE_DATE_EPOCH fixes "today", so a picture made from the demo data is the same every run.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // An empty variable counts as unset. The given time is read as UTC, so the date does not shift
    // with the machine's time zone, while the clock's time is taken as local.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
        now = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
        gmtime_r(&now, &tm);
    } else {
        localtime_r(&now, &tm);
    }
    char date[40];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    // tm_yday counts from 0, so January 1 gives 1 and February 1 gives 32. The highest value, 366,
    // still fits the 371 day records of a data file.
    int today = tm.tm_yday + 1;

    Config cnf;
    cnf.savedDate = date;
    cnf.foodPath = "A:\\FOOD\\";
    cnf.peoplePath = "A:\\PEOPLE\\";
    // Name, password and data file repeat ANN SMITH's entry in people below; change them together,
    // or the configuration no longer matches her personnel record.
    cnf.firstName = "ANN";
    cnf.lastName = "SMITH";
    cnf.password = "ROBIN";
    cnf.dataFile = "ANNS";

    const std::vector<Person> people = {
        {"DEMO", "NSTRATION", "WREN", "DEMO"},
        {"ANN", "SMITH", "ROBIN", "ANNS"},
        {"JOHN", "DOE", "HERON", "JDOE"},
    };
    const std::vector<Category> categories = {
        {"FRUIT", "FRUITS"},
        {"VEG", "VEGETABLES"},
        {"GRAIN", "GRAINS AND CEREALS"},
        {"DAIRY", "DAIRY PRODUCTS"},
    };

    // The order matters: && makes the directories before the files inside them and stops at the
    // first failure.
    bool ok = MakeDir(dir) && MakeDir(dir + "/FOOD") && MakeDir(dir + "/PEOPLE") &&
              WriteFile(dir + "/NU2-FIG.CNF", ConfigFile(cnf)) &&
              WriteFile(dir + "/PEOPLE/DIETPRS.PRS", PersonnelFile(people)) &&
              WriteFile(dir + "/FOOD/CATTY.DAT", FoodFile(categories)) &&
              WriteFile(dir + "/NUTR.EXE",
                        "#!/bin/sh\necho 'The central menu of the NUTRONA suite would start here.'\n", true);
    int seed = 1;
    for (const auto& p : people) {
        // Seeds 1 to 3 give the three people different figures: 2150, 2300 and 2450 calories, and
        // starting weights of 155, 170 and 185.
        ok = ok && WriteFile(dir + "/PEOPLE/" + p.dataFile + ".PRS",
                             PersonDataFile(Days(2000 + 150 * seed, 140 + 15 * seed, seed, today)));
        ok = ok && WriteFile(dir + "/PEOPLE/" + p.dataFile + ".ALL", std::string(120, '\0'));
        ++seed;
    }
    // The file name comes from the same fileStem that was written to CATTY.DAT, so the entry and
    // its file agree.
    for (const auto& c : categories)
        ok = ok && WriteFile(dir + "/FOOD/" + c.fileStem + ".DAT", Pad(c.categoryName, 40) + CrLf);
    // The step that failed has already printed its message, so only the status is left to set.
    if (!ok) return 1;
    std::printf("Demo data written to %s\n", dir.c_str());
    return 0;
}
