#pragma once
// A people directory under PEOPLE\ with hot keys on the dedicated pad, the calendar set to the
// fixed clock's day (15 MAR 1991, day 74) and the item labels loaded, as after start-up.
#include <vector>

#include "builders.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "fixture.h"
#include "ops/operations.h"
#include "store/person_data.h"
#include "ui/date_entry.h"
#include "ui/hotkeys.h"

namespace nu::test {

struct PeopleFixture : Fixture {
    PeopleFixture() {
        state.config.Config.peoplePath = "PEOPLE\\";
        mkdir("PEOPLE");
        state.keys.EnhancedKeyboard = true;
        state.keys.DedicatedArrowPad = true;
        DefineHotKeys(state);
        ReadCalendarTables(state);
        LoadItemLabels(state);
        EnterDate(state, state.calendar.WorkDay, state.calendar.DateParts, "CONVERT",
                  state.calendar.WorkDateText);
        state.menu.LastDay = state.calendar.WorkDay;
        state.menu.CurrentDateText = state.calendar.WorkDateText;
    }

    std::string directory(const std::vector<build::Person>& people) {
        std::string bytes = build::PersonnelFile(people);
        write("PEOPLE/DIETPRS.PRS", bytes);
        return bytes;
    }
    std::string directoryBytes() const { return read("PEOPLE/DIETPRS.PRS"); }
    static std::string record(const std::string& file, int n, int length) {
        return file.substr(static_cast<size_t>((n - 1) * length), static_cast<size_t>(length));
    }
    static std::string replaced(std::string file, int n, int length, const std::string& rec) {
        file.replace(static_cast<size_t>((n - 1) * length), static_cast<size_t>(length), rec);
        return file;
    }
};

// Every field of every day distinct, so a test sees which record and which field was written.
inline build::Day Distinct(int n) {
    build::Day d{};
    for (int k = 1; k <= 30; ++k) d[static_cast<size_t>(k - 1)] = static_cast<int16_t>((n % 50) * 100 + k);
    d[2] = static_cast<int16_t>(-n);  // field 3 negative
    return d;
}

struct Individual : PeopleFixture {
    Individual() {
        dir = directory({{"ANN", "SMITH", "PW", "ANN"}, {"BO", "BROWN", "", "BO"}});
        std::vector<build::Day> days;
        for (int n = 1; n <= 366; ++n) days.push_back(Distinct(n));
        data = build::PersonDataFile(days);
        write("PEOPLE/ANN.PRS", data);
    }
    std::string dataBytes() const { return read("PEOPLE/ANN.PRS"); }
    std::string dir, data;
};

inline const std::vector<KeyItem> ChooseAnn = {"2", key::Enter};

inline void RunOption1(Individual& f, std::initializer_list<KeyItem> keys) {
    for (const auto& k : ChooseAnn) f.keys({k});
    f.keys(keys);
    ChangeIndividual(f.state);
    EXPECT_TRUE(f.keyboard.queue.empty());
}

}  // namespace nu::test
