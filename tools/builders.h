#pragma once
// Record builders for the suite's shared files, from field values. The demo data generator writes
// its data set with them, and tests build their fixtures with them, so a fixture reads as the
// record it writes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nu::build {

inline constexpr int Offset = 50;  // the suite's password offset
inline const std::string CrLf = "\r\n";
inline const std::string Version = "VERSION 2.3A";

inline std::string Pad(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

inline std::string Scramble(const std::string& text) {
    std::string out = Pad(text, 8);
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) + Offset);
    return out;
}

struct Config {
    std::string savedDate = "03-15-1991";
    std::string version = Version;
    std::string masterPassword = "MAGPIE";
    std::string passwordRequired = "N";
    std::string lastName = "NSTRATION", firstName = "DEMO", password = "WREN", dataFile = "DEMO";
    std::string foodPath = "A:\\", peoplePath = "A:\\";
    std::string reserved5, reserved6, reserved7;
    bool notConfigured = false;  // "NOT CONFIGURED" in place of the save date
};

// Records 1 to 7 of NU2-FIG.CNF, 476 bytes.
inline std::string ConfigFile(const Config& c) {
    std::string tail = "    " + CrLf;
    std::string r;
    r += Pad(c.lastName, 25) + Pad(c.firstName, 25) + Scramble(c.password) + Pad(c.dataFile, 8) + CrLf;
    r += Pad(c.notConfigured ? "NOT CONFIGURED" : c.savedDate, 25) + Pad(c.version, 25) +
         Scramble(c.masterPassword) + Pad(c.passwordRequired, 8) + CrLf;
    for (const auto* p : {&c.foodPath, &c.peoplePath, &c.reserved5, &c.reserved6, &c.reserved7})
        r += Pad(*p, 62) + tail;
    return r;
}

struct Person {
    std::string firstName, lastName, password, dataFile;
};

inline std::string PersonnelHeader(const std::string& count, const std::string& version = Version,
                                   const std::string& bytes51to66 = std::string(16, ' ')) {
    return Pad(count, 25) + Pad(version, 25) + Pad(bytes51to66, 16) + CrLf;
}

inline std::string PersonnelRecord(const Person& p) {
    return Pad(p.lastName, 25) + Pad(p.firstName, 25) + Scramble(p.password) + Pad(p.dataFile, 8) + CrLf;
}

// A whole directory: header with the count "  n" (n = people + 1), then the people.
inline std::string PersonnelFile(const std::vector<Person>& people, const std::string& version = Version) {
    std::string out = PersonnelHeader("  " + std::to_string(people.size() + 1), version);
    for (const auto& p : people) out += PersonnelRecord(p);
    return out;
}

using Day = std::array<int16_t, 30>;

inline std::string DayRecord(const Day& fields) {
    std::string out;
    for (int16_t v : fields) {
        auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

// A person data file of 372 records: days from `days` (record n = days[n-1]) and zero after, the
// version text in record 372.
inline std::string PersonDataFile(const std::vector<Day>& days = {}, const std::string& version = Version) {
    std::string out;
    for (int n = 1; n <= 371; ++n) out += DayRecord(n <= static_cast<int>(days.size()) ? days[n - 1] : Day{});
    out += Pad(version, 60);
    return out;
}

struct Category {
    std::string fileStem, categoryName;
    std::string reserved = "  ";
};

inline std::string FoodRecord(const Category& c) {
    return Pad(c.fileStem, 8) + Pad(c.categoryName, 26) + Pad(c.reserved, 2);
}

inline std::string FoodHeader(const std::string& count, const std::string& version = Version,
                              const std::string& reserved = "  ") {
    return Pad(count, 8) + Pad(version, 26) + Pad(reserved, 2);
}

inline std::string FoodFile(const std::vector<Category>& cats, const std::string& version = Version) {
    std::string out = FoodHeader("  " + std::to_string(cats.size() + 1), version);
    for (const auto& c : cats) out += FoodRecord(c);
    return out;
}

}  // namespace nu::build
