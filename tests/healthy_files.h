#pragma once
// A small, sound set of the suite's files: the configuration in the current directory, two people
// with their data files under PEOPLE, two food categories with their files under FOOD.
#include <string>
#include <vector>

#include "builders.h"
#include "fixture.h"

namespace nu::test {

inline const std::string Cnf = "NU2-FIG.CNF";
inline const std::string Directory = "PEOPLE/DIETPRS.PRS";
inline const std::string AnnData = "PEOPLE/ANN.PRS";
inline const std::string Catty = "FOOD/CATTY.DAT";
inline constexpr int Today = 74;  // 15 March 1991, the fixture's date

inline build::Config HealthyConfig() {
    build::Config c;
    c.peoplePath = "PEOPLE\\";
    c.foodPath = "FOOD\\";
    c.savedDate = "01-02-1990";  // before the fixture's date, so a save shows
    // The default person is one the directory lists.
    c.lastName = "SMITH";
    c.firstName = "ANN";
    c.password = "ROSE";
    c.dataFile = "ANN";
    return c;
}

inline const std::vector<build::Person> People = {{"ANN", "SMITH", "ROSE", "ANN"}, {"BO", "BROWN", "", "BO"}};
inline const std::vector<build::Category> Categories = {{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES"}};

inline std::string AnnDays() {
    std::vector<build::Day> days(Today);
    days[0] = build::Day{3, 1500, 140, 1700, 40, 30};
    days[Today - 1] = build::Day{9, 2100, 161, 1900, 55, -5, 12, 0, 0, 0, 250, 800, 0, 0,
                                 0, 0,    0,   0,    0,  0,  0,  0, 0, 0, 77,  78,  79};
    return build::PersonDataFile(days);
}

inline void WriteHealthyFiles(Fixture& f) {
    f.write(Cnf, build::ConfigFile(HealthyConfig()));
    f.write(Directory, build::PersonnelFile(People));
    f.write(AnnData, AnnDays());
    f.write("PEOPLE/ANN.ALL", "records of ann kept by the other programs");
    f.write("PEOPLE/BO.PRS", build::PersonDataFile());
    f.write(Catty, build::FoodFile(Categories));
    f.write("FOOD/FRUIT.DAT", "fruit foods");
    f.write("FOOD/VEG.DAT", "vegetable foods");
}

}  // namespace nu::test
