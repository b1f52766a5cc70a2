#pragma once
// A people directory under PEOPLE\ with hot keys on the dedicated pad, the calendar set to the
// fixed clock's day (15 MAR 1991, day 74) and the item labels loaded, as after start-up.
#include <vector>

#include "builders.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "fixture.h"
#include "shell/hotkeys.h"
#include "ui/date_entry.h"

namespace nu::test {

struct PeopleFixture : Fixture {
    PeopleFixture() {
        state.Config.peoplePath = "PEOPLE\\";
        mkdir("PEOPLE");
        state.EnhancedKeyboard = "Y";
        state.DedicatedArrowPad = "Y";
        DefineHotKeys(state);
        ReadCalendarTables(state);
        LoadItemLabels(state);
        EnterDate(state, state.WorkDay, state.DateParts, "CONVERT", state.WorkDateText);
        state.LastDay = state.WorkDay;
        state.CurrentDateText = state.WorkDateText;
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

}  // namespace nu::test
