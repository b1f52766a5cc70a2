/*
 * Converts a person's data file between stored bytes, numbers and form text, and checks it.
 * ValidatePersonData has ValidatePersonDataShape judge the size and version first, and looks at
 * the days only if that gives no refusal. Days are 30 little-endian 16-bit fields, which
 * DecodeDayRecord and EncodeDayRecord turn into a DayRecord and back. For typed values,
 * IsDayValueText judges the form of the text, while ParseDayValue reads the number it begins with
 * and checks the range.
 */
#include "files/person_data.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "files/config.h"
#include "files/records.h"
#include "platform/disk/dos_path.h"
#include "text.h"

namespace nu {

// ItemNameOfLabel and ItemUnitOfLabel parse these texts, so their punctuation matters: the
// parenthesis stays open because the unit is compared with everything after it. The order matches
// the indices of a DayRecord.
const std::array<const char*, 24> ItemLabels = {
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

// Dashes and asterisks turn into blanks, and a blank is dropped at the start or after another
// blank. "VIT. B1 -Thiamine-------(Mg" thus gives "VIT. B1 Thiamine". A label without "(" is taken
// whole, since substr accepts npos as a length.
std::string ItemNameOfLabel(const std::string& label) {
    std::string name;
    for (char c : label.substr(0, label.find('('))) {
        if (c == '-' || c == '*') c = ' ';
        if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
        name += c;
    }
    return TrimRight(name);
}

std::string ItemUnitOfLabel(const std::string& label) {
    const size_t open = label.rfind('(');
    if (open == std::string::npos) return "";
    const std::string unit = label.substr(open + 1);
    if (unit == "G") return "g";
    if (unit == "Mg") return "mg";
    if (unit == "IU") return "IU";
    return "";
}

bool IsUsableDataFileName(const std::string& stem) {
    if (!IsPlainFileName(stem)) return false;
    // Existing names match without regard to case, so dietprs would be the directory too.
    return !EqualNoCase(stem, "DIETPRS");
}

Findings ValidatePersonDataShape(size_t fileSize, const std::string& versionRecord, const std::string& file) {
    Findings out;
    const long records = static_cast<long>(fileSize / DayRecordLength);
    // 372 records of 60 bytes need 22320 bytes. Below that there is no version record to judge, so
    // the check ends here.
    if (records < VersionRecordNumber) {
        out.push_back({file, 0,
                       "holds " + CountOf(records, "whole record") +
                           "; without record 372, the version record, the program takes it as incompatible",
                       Refusal::Incomplete});
        return out;
    }
    const std::string version = DataFileVersionText(versionRecord);
    if (!VersionCompatible(version)) {
        out.push_back({file, VersionRecordNumber,
                       IncompatibleText(version) + "; options 1.2 and 1.3 leave the file alone",
                       Refusal::Incompatible});
        return out;
    }
    // What lies past the version record is no day of the suite's: copied or appended by mistake.
    const size_t stray = fileSize % DayRecordLength;
    // This finding and the next carry no refusal, so the file stays usable. A file of 22330 bytes
    // gets only the second, for its 10 stray bytes.
    if (records > VersionRecordNumber)
        out.push_back({file, 0,
                       "holds " + CountOf(records, "whole record") +
                           "; a data file has 372, and records 373 to " + std::to_string(records) +
                           " are no day of the year"});
    if (stray != 0)
        out.push_back({file, 0,
                       "ends in " + CountOf(static_cast<long>(stray), "byte") +
                           " past its last whole record, which belong to no record"});
    return out;
}

Findings ValidatePersonData(const std::string& fileBytes, const std::string& file) {
    // Without a whole record 372 an empty text is passed on, which the shape check does not look
    // at because it returns on the size first.
    const bool hasVersion = fileBytes.size() / DayRecordLength >= VersionRecordNumber;
    Findings out = ValidatePersonDataShape(
        fileBytes.size(), hasVersion ? RecordOfFile(fileBytes, VersionRecordNumber, DayRecordLength) : "",
        file);
    if (FirstRefusal(out) != Refusal::None) return out;
    // Read in place: `check` asks this of every day of every person, and a record copied out and
    // decoded for each day was most of its time. Bytes past the end read as 0, as a record does.
    // The form's rule is judged without its text, so where it keeps every value a field can hold
    // the compiler is left with no work here at all.
    const auto byteAt = [&](size_t at) {
        return at < fileBytes.size() ? static_cast<uint16_t>(static_cast<unsigned char>(fileBytes[at])) : 0;
    };
    // Records 367 to 371 lie between the last day and the version record and are not judged.
    for (long n = 1; n <= 366; ++n) {
        const size_t base = static_cast<size_t>(n - 1) * DayRecordLength;
        for (size_t i = 2; i <= ItemLabels.size(); ++i) {
            // Item i takes two bytes, low byte first: item 2 is at bytes 2 and 3 of its record,
            // item 24 at bytes 46 and 47.
            const size_t at = base + 2 * (i - 1);
            const auto value =
                static_cast<int16_t>(static_cast<uint16_t>(byteAt(at) | (byteAt(at + 1) << 8)));
            if (!FormKeepsDayValue(value))
                out.push_back({file, n,
                               "item " + std::to_string(i) + " (" + TrimRight(ItemLabels[i - 1]) +
                                   ") holds " + std::to_string(value) +
                                   ", which the day items form would refuse"});
        }
    }
    return out;
}

// Padding makes an empty or short record give 12 characters, which then fail the version rule
// instead of making a shorter text.
std::string DataFileVersionText(const std::string& versionRecord) {
    return PadTo(versionRecord, 12).substr(0, 12);
}

// Fields start at 0 and stay so where the bytes run out; a lone last byte is ignored, so 59 bytes
// leave field 30 at 0.
DayRecord DecodeDayRecord(const std::string& bytes) {
    DayRecord r{};
    for (size_t k = 0; k < r.size() && 2 * k + 1 < bytes.size(); ++k) {
        // The cast through unsigned char prevents sign extension, which would spoil the other
        // byte: FE FF must come out as -2.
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
        // Made unsigned so that the shift and mask work on the plain bit pattern; 300 is written
        // as 2C 01.
        auto u = static_cast<uint16_t>(v);
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

bool DayHasRecords(const DayRecord& day) {
    for (size_t i = FirstFormItem; i <= LastFormItem; ++i)
        if (day[i] != 0) return true;
    return false;
}

std::string DayValueText(int16_t value) {
    if (value == 0) return std::string(DayValueWidth, ' ');
    std::string digits = NumStr(value);
    // The min keeps the unsigned subtraction from wrapping if the text were wider than the field.
    // -32768 fills all 6 places.
    return std::string(DayValueWidth - std::min<size_t>(digits.size(), DayValueWidth), ' ') + digits;
}

bool IsDayValueText(const std::string& text) {
    size_t i = 0, digits = 0;
    // Moves i past blanks before looking, so each test below relies on at() having put i on the
    // character it returned. This is what lets blanks stand anywhere, as in "- 1 2".
    auto at = [&]() -> char {
        while (i < text.size() && text[i] == ' ') ++i;
        return i < text.size() ? text[i] : '\0';
    };
    if (at() == '-' || at() == '+') ++i;
    for (; at() >= '0' && at() <= '9'; ++i) ++digits;
    if (at() == '.')
        for (++i; at() >= '0' && at() <= '9'; ++i) ++digits;
    // Reaching the end without a digit means a blank text, which passes, or a lone sign or point,
    // which does not.
    if (i == text.size() && digits == 0) return text.find_first_not_of(' ') == std::string::npos;
    // "3." passes with one digit; "12x" fails because i stops at the x.
    return digits > 0 && i == text.size();
}

bool ParseDayValue(const std::string& text, int16_t& value) {
    const double x = NumberValue(text);
    // Tested before rounding, so that a huge number does not reach the conversion to long. The
    // halves are let through: 32767.5 rounds to the even 32768 and is refused below, while
    // -32768.5 rounds to -32768 and is kept. On refusal, value is left as it was.
    if (x < -32768.5 || x > 32767.5) return false;
    long rounded = RoundHalfEven(x);
    if (rounded < DayValueLowest || rounded > DayValueHighest) return false;
    value = static_cast<int16_t>(rounded);
    return true;
}

}  // namespace nu
