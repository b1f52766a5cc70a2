#include "files/person_data.h"

#include <algorithm>
#include <cctype>

#include "files/config.h"
#include "files/trap.h"
#include "text.h"
#include "ui/date_entry.h"

namespace nu {

void LoadItemLabels(ProgramState& s) {
    static const char* const labels[24] = {
        "Reserved for program: change will not take affect",
        "Calories Used",
        "Current Weight",
        "Calories Eaten",
        "Protein ----------------(G",
        "Fat --------------------(G",
        "Fat saturated ----------(G",
        "Fat mono unsaturated ---(G",
        "Fat poly unsaturated ---(G",
        "Cholesterol ------------(G",
        "Carbohydrates ----------(G",
        "Calcium ----------------(Mg",
        "Phosphorous ------------(Mg",
        "Iron -------------------(Mg",
        "Potassium --------------(Mg",
        "Sodium -----------------(Mg",
        "VIT. A -----------------(IU",
        "VIT. B1 -Thiamine-------(Mg",
        "VIT. B2 --Riboflavin----(Mg",
        "VIT. B3 -Niacine--------(Mg",
        "VIT. C --Ascorbic Acid--(Mg",
        "Fiber **----------------(G",
        "Magnesium **------------(Mg",
        "VIT. D **---------------(IU",
    };
    for (size_t i = 0; i < 24; ++i) s.person.NutrientItemTable[i + 1] = labels[i];
}

bool IsUsableDataFileName(const std::string& stem) {
    if (!IsPlainFileName(stem)) return false;
    // Existing names match without regard to case, so dietprs would be the directory too.
    return !EqualNoCase(stem, "DIETPRS");
}

DataFileOpen OpenPersonDataFile(ProgramState& s) {
    if (!IsUsableDataFileName(s.person.CurrentDataFile)) return DataFileOpen::UnsafeName;
    s.trap.DataPath = s.config.Config.peoplePath;
    s.trap.DataFileName = s.person.CurrentDataFile + ".PRS";
    FindDataFile(s);
    if (s.trap.FileError != 0) return DataFileOpen::NotFound;

    s.files.Close();
    const std::string path = s.config.Config.peoplePath + s.person.CurrentDataFile + ".PRS";
    if (!Trapped(s, [&] { return s.files.OpenRecords(path, DayRecordLength); })) {
        s.files.Close();
        return DataFileOpen::NotFound;
    }
    // A short file has no version record; reading past its end must not pass for a version.
    if (s.files.RecordsInFile() < VersionRecordNumber) return DataFileOpen::Incompatible;
    std::string version;
    bool pastEnd = false;
    if (!Trapped(s, [&] { return s.files.ReadRecord(VersionRecordNumber, version, &pastEnd); }) || pastEnd)
        return DataFileOpen::Incompatible;
    return VersionCompatible(s, DataFileVersionText(version)) ? DataFileOpen::Opened
                                                              : DataFileOpen::Incompatible;
}

std::string DataFileVersionText(const std::string& versionRecord) {
    return PadTo(versionRecord, 12).substr(0, 12);
}

DayRecord DecodeDayRecord(const std::string& bytes) {
    DayRecord r{};
    for (size_t k = 0; k < r.size() && 2 * k + 1 < bytes.size(); ++k) {
        auto lo = static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * k]));
        auto hi = static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * k + 1]));
        r[k] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
    }
    return r;
}

std::string EncodeDayRecord(const DayRecord& r) {
    std::string out;
    out.reserve(DayRecordLength);
    for (int16_t v : r) {
        auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

int DayOfYear(int year, int month, int day) {
    return static_cast<int>(SerialDay(year, month, day) - SerialDay(year, 1, 1)) + 1;
}

std::string DayValueText(int16_t value) {
    if (value == 0) return std::string(DayValueWidth, ' ');
    std::string digits = NumStr(value);
    return std::string(DayValueWidth - std::min<size_t>(digits.size(), DayValueWidth), ' ') + digits;
}

bool ParseDayValue(const std::string& text, int16_t& value) {
    const double x = NumberValue(text);
    if (x < -32768.5 || x > 32767.5) return false;
    long rounded = RoundHalfEven(x);
    if (rounded < -32768 || rounded > 32767) return false;
    value = static_cast<int16_t>(rounded);
    return true;
}

bool FormKeepsDayValue(int16_t value) {
    int16_t back = 0;
    return ParseDayValue(DayValueText(value), back) && back == value;
}

}  // namespace nu
