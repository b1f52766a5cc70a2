/*
 * Builds, decodes and checks the fixed-width records of the food directory. The decoders pad a
 * record to 36 bytes before slicing it, and the validators work on what they return. ValidateFood
 * takes the header first, stops if that draws a refusal, and otherwise walks records 2 up to the
 * header's count. That count includes the header itself, so a directory of n categories stores n +
 * 1.
 */
#include "files/food.h"

#include <cctype>
#include <vector>

#include "calendar.h"
#include "files/config.h"
#include "files/records.h"
#include "platform/disk/dos_path.h"
#include "text.h"

namespace nu {

namespace {}  // namespace

// An empty directory starts at 1, not 0. The fields are 8, 26 and 2 wide, which makes up the 36
// bytes.
std::string NewFoodHeader(const std::string& reserved) {
    return PadTo("  1", FoodStemWidth) + PadTo(ProgramVersionText, FoodNameWidth) +
           PadTo(reserved, FoodReservedWidth);
}

std::string FoodCountField(int count) {
    return PadTo(NumStr(count), FoodStemWidth);
}

// The field put in is as wide as the 8 bytes taken out, so the version text and reserved bytes
// keep their offsets.
std::string FoodHeaderWithCount(const std::string& header, int count) {
    return PadTo(header, FoodRecordLength).replace(0, FoodStemWidth, FoodCountField(count));
}

// Without the padding, substr would throw on a record shorter than 8 bytes. The count is kept as
// text too, so that ValidateFoodHeader can tell a 0 from a field without digits.
FoodHeader DecodeFoodHeader(const std::string& record) {
    std::string b = PadTo(record, FoodRecordLength);
    return FoodHeader{LeadingNumber(b.substr(0, FoodStemWidth)), b.substr(0, FoodStemWidth),
                      b.substr(FoodStemWidth, FoodNameWidth)};
}

FoodCategoryEntry DecodeFoodRecord(const std::string& record) {
    std::string b = PadTo(record, FoodRecordLength);
    return {b.substr(0, FoodStemWidth), b.substr(FoodStemWidth, FoodNameWidth)};
}

// Expects the stem already trimmed: "catty" becomes "CATTY.DAT" and is refused, but blanks before
// the extension would defeat the comparison.
bool IsUsableFoodStem(const std::string& stem) {
    if (!IsPlainFileName(stem)) return false;
    return AsciiUpper(stem + ".DAT") != FoodDirectoryFileName;
}

namespace {

bool HasDigit(const std::string& text) {
    return text.find_first_of("0123456789") != std::string::npos;
}

std::string Refused(const std::string& message) {
    return "; the screens refuse the directory: \"" + message + "\"";
}

}  // namespace

Findings ValidateFoodHeader(const std::string& header, size_t fileSize, const std::string& file) {
    Findings out;
    const FoodHeader h = DecodeFoodHeader(header);
    if (!VersionCompatible(h.versionText)) {
        out.push_back({file, 1, IncompatibleText(h.versionText) + Refused(FoodIncompatibleMessage),
                       Refusal::Incompatible});
        return out;
    }
    // The division drops a partial last record: 100 bytes hold 2 whole records.
    const long count = h.recordCount, records = static_cast<long>(fileSize / FoodRecordLength);
    const std::string named = "the count " + std::to_string(count);
    // One finding at most comes from this chain, tested in this order: a count of 500 in a short
    // file is reported as too large, not as short. A count below 1 carries no refusal. A count of
    // 5 in 144 bytes (4 records) is refused.
    if (count < 1)
        out.push_back({file, 1,
                       (HasDigit(h.countText) ? named + " is below 1"
                                              : "the count " + QuotedText(h.countText) + " is not a number") +
                           "; the screens list no category"});
    else if (count > FoodTableLast)
        out.push_back({file, 1,
                       named + " names " + std::to_string(count - 1) +
                           " categories; at most 100 can be used, so the screens refuse the directory: \"" +
                           FoodTooLargeMessage + "\"",
                       Refusal::TooLarge});
    else if (count > records)
        // Listing, and on removal moving, records that are not there would lose categories.
        out.push_back({file, 1,
                       named + " names records up to " + std::to_string(count) + ", but the file holds " +
                           CountOf(records, "whole record") + Refused(FoodShortMessage),
                       Refusal::ShorterThanCount});
    return out;
}

Findings ValidateFoodRecord(long k, const std::string& record, const std::string& file) {
    Findings out;
    const FoodCategoryEntry c = DecodeFoodRecord(record);
    const std::string stem = TrimRight(c.fileStem);
    const std::string who = FileText(TrimRight(c.categoryName));
    if (stem.empty())
        out.push_back({file, k, who + " has no file name; option 3 will not remove it"});
    else if (!IsUsableFoodStem(stem))
        out.push_back(
            {file, k,
             "the file name " + QuotedText(stem) + " of " + who +
                 (IsPlainFileName(stem) ? " is the food directory's own name" : " is not a plain file name") +
                 "; option 3 will not remove it"});
    return out;
}

Findings ValidateFood(const std::string& fileBytes, const std::string& file) {
    const std::string header = RecordOfFile(fileBytes, 1, FoodRecordLength);
    Findings out = ValidateFoodHeader(header, fileBytes.size(), file);
    if (FirstRefusal(out) != Refusal::None) return out;
    const long count = DecodeFoodHeader(header).recordCount;
    // A count of 1 or less skips the loop. A larger one has passed the header check, so each
    // record read here lies inside the file.
    for (long k = 2; k <= count; ++k) {
        const Findings more = ValidateFoodRecord(k, RecordOfFile(fileBytes, k, FoodRecordLength), file);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

std::string FoodRefusalMessage(FoodDirectoryRead why) {
    switch (why) {
        case FoodDirectoryRead::Incompatible:
            return FoodIncompatibleMessage;
        case FoodDirectoryRead::TooLarge:
            return FoodTooLargeMessage;
        case FoodDirectoryRead::Damaged:
            return FoodShortMessage;
        default:
            return "";
    }
}

}  // namespace nu
