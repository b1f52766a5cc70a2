#pragma once
// A large, sound data set: a configured configuration, a personnel directory of N people (at most
// 100, what the directory can list) each with a year of days, and a food directory of 20
// categories with their files. Days vary as kept records do: some never entered (all zero), some
// values negative, the reserved item and the other programs' fields in use.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "builders.h"

namespace nu::build {

inline std::string Numbered(const char* prefix, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%03d", prefix, n);
    return buf;
}

// Every file of the set: its path below the set's folder and its bytes.
inline std::vector<std::pair<std::string, std::string>> PeopleSetFiles(int count) {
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

    std::vector<std::pair<std::string, std::string>> files = {
        {"NU2-FIG.CNF", ConfigFile(cnf)},
        {"PEOPLE/DIETPRS.PRS", PersonnelFile(people)},
        {"FOOD/CATTY.DAT", FoodFile(categories)},
    };
    for (int k = 1; k <= count; ++k) {
        std::vector<Day> days;
        for (int n = 1; n <= 366; ++n) {
            if ((n + k) % 9 == 0) {
                days.push_back(Day{});
                continue;
            }
            Day d{static_cast<int16_t>(n % 7 == 0 ? k % 5 : 0),
                  static_cast<int16_t>(2000 + (k * 37 + n * 11) % 600),
                  static_cast<int16_t>(150 + k % 40 - (n % 30) / 10),
                  static_cast<int16_t>(1700 + (k * 13 + n * 29) % 900),
                  static_cast<int16_t>(40 + (k + n) % 50),
                  static_cast<int16_t>(50 + (k * 3 + n) % 40),
                  static_cast<int16_t>(20)};
            d[10] = static_cast<int16_t>(200 + (k + 2 * n) % 150);  // carbohydrates
            d[16] = static_cast<int16_t>(n % 13 == 0 ? -3 : 4000);  // a negative value now and then
            d[25] = static_cast<int16_t>(n % 5);                    // a field of the other programs
            days.push_back(d);
        }
        const std::string stem = people[static_cast<size_t>(k - 1)].dataFile;
        files.push_back({"PEOPLE/" + stem + ".PRS", PersonDataFile(days)});
        files.push_back({"PEOPLE/" + stem + ".ALL", std::string(120, '\0')});
    }
    for (const auto& c : categories) files.push_back({"FOOD/" + c.fileStem + ".DAT", c.categoryName + CrLf});
    return files;
}

}  // namespace nu::build
