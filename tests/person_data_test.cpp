/*
 * Checks how day values turn into text and back, how the 30 fields of a day are packed into a
 * record, which record a date belongs to, and which data files may be opened. The conversions run
 * from tables of cases and need no files. The open tests set the people path and the current data
 * file name in the state, call OpenPersonDataFile, and then look at the disk, because a check of
 * the version must neither create nor alter a file.
 */
#include "files/person_data.h"

#include "builders.h"
#include "fixture.h"
#include "store/person_data.h"
#include "store/trap.h"

namespace nu::test {
namespace {

TEST(DayValueText, RightJustifiedInSixWithZeroAsBlanks) {
    struct Case {
        int16_t value;
        std::string text;
    };
    // -32768 fills the whole width, so the longest value still fits without being cut. The six
    // blanks for 0 read back as 0 in ParseDayValue.
    for (const Case& c : {Case{0, "      "}, Case{5, "     5"}, Case{-5, "    -5"}, Case{1234, "  1234"},
                          Case{32767, " 32767"}, Case{-32768, "-32768"}}) {
        EXPECT_EQ(DayValueText(c.value), c.text) << c.value;
    }
}

TEST(ParseDayValue, LeadingNumberRoundedHalfToEven) {
    struct Case {
        std::string text;
        bool fits;
        int16_t value;
    };
    // 12.5 and 13.5 are both ties and go to the even neighbours 12 and 14. Blanks are dropped
    // first, so "1 2" is 12, and reading ends where the number does: "1.2.3" is read as 1.2 and
    // gives 1. 32767.5 would round to 32768, which int16_t cannot hold, so it is refused.
    for (const Case& c :
         {Case{"12.5", true, 12}, Case{"13.5", true, 14}, Case{"1 2", true, 12}, Case{"-7", true, -7},
          Case{"ABC", true, 0}, Case{"      ", true, 0}, Case{"  - 7 ", true, -7}, Case{"5-", true, 5},
          Case{"1.2.3", true, 1}, Case{"0.5", true, 0}, Case{"-2.5", true, -2}, Case{"12AB", true, 12},
          Case{"32767", true, 32767}, Case{"-32768", true, -32768}, Case{"99999", false, 0},
          Case{"32768", false, 0}, Case{"-32769", false, 0}, Case{"32767.5", false, 0}}) {
        // 4321 is a value that no case yields, so an untouched v can be told from one set to 0.
        int16_t v = 4321;
        EXPECT_EQ(ParseDayValue(c.text, v), c.fits) << c.text;
        EXPECT_EQ(v, c.fits ? c.value : 4321) << c.text;  // a refused value leaves the field alone
    }
}

// The form's rule for what a day value may hold, which import days reads its cells by too.
TEST(IsDayValueText, BlanksAnywhereASignDigitsAndAFraction) {
    struct Case {
        const char* text;
        bool number;
    };
    // Stricter than ParseDayValue, which takes 12 from "12AB" and 1 from "1.2.3". A sign or a
    // point needs a digit with it, while text with nothing but blanks passes; a tab is not a
    // blank.
    for (const Case& c : {Case{"12", true}, Case{"1 2", true}, Case{" - 2 .5 ", true}, Case{"+7", true},
                          Case{"7.", true}, Case{".5", true}, Case{"", true}, Case{"   ", true},
                          Case{"-", false}, Case{".", false}, Case{"1-2", false}, Case{"12a", false},
                          Case{"1.2.3", false}, Case{"--1", false}, Case{"\t1", false}, Case{"1e3", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsDayValueText(c.text), c.number);
    }
}

// A day with records: one of items 2 to 24 is not 0, whatever the reserved item 1 and fields 25 to
// 30 hold.
TEST(DayHasRecords, OnlyItemsTwoToTwentyFourCount) {
    // The index counts from 0, so item 2 is day[1] and item 24 is day[23]. The value -1 shows that
    // a negative entry counts as a record too.
    for (size_t i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        DayRecord day{};
        day[i] = -1;
        EXPECT_EQ(DayHasRecords(day), i >= 1 && i <= 23);
    }
    EXPECT_FALSE(DayHasRecords(DayRecord{}));
}

TEST(DayRecord, FieldsAreSignedLittleEndian) {
    build::Day fields{};
    // The ramp runs from -16665 to 15554 with a different value in each field, so two swapped
    // fields would show.
    for (int k = 0; k < 30; ++k) fields[static_cast<size_t>(k)] = static_cast<int16_t>((k - 15) * 1111);
    fields[1] = -5;
    fields[2] = -32768;
    const std::string bytes = build::DayRecord(fields);
    ASSERT_EQ(bytes.size(), 60u);
    // Field 1 takes bytes 2 and 3; -5 is FFFB, stored low byte first.
    EXPECT_EQ(bytes.substr(2, 2), std::string("\xFB\xFF", 2));
    DayRecord r = DecodeDayRecord(bytes);
    for (size_t k = 0; k < 30; ++k) EXPECT_EQ(r[k], fields[k]) << k;
    EXPECT_EQ(EncodeDayRecord(r), bytes);
}

TEST(DayOfYear, RecordOfADateCountsWithinItsOwnYear) {
    struct Case {
        int year, month, day, record;
    };
    // 1 March is 31 + 28 + 1 = 60 in 1991 but 61 in 1992, so record 60 means a different date in a
    // leap year. 2000 is a leap year as well.
    for (const Case& c : {Case{1990, 1, 1, 1}, Case{1990, 12, 31, 365}, Case{1992, 12, 31, 366},
                          Case{1992, 2, 29, 60}, Case{1991, 3, 1, 60}, Case{1992, 3, 1, 61},
                          Case{2000, 3, 1, 61}, Case{1991, 3, 15, 74}, Case{1992, 3, 15, 75}}) {
        EXPECT_EQ(DayOfYear(c.year, c.month, c.day), c.record) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(LoadItemLabels, EveryLabelEndsBeforeTheValueFrame) {
    Fixture f;
    LoadItemLabels(f.state);
    EXPECT_EQ(f.state.person.NutrientItemTable[1], "Reserved for program: change will not take affect");
    EXPECT_EQ(f.state.person.NutrientItemTable[24], "VIT. D **---------------(IU");
    for (size_t i = 1; i <= 24; ++i) {
        EXPECT_FALSE(f.state.person.NutrientItemTable[i].empty()) << i;
        EXPECT_LE(f.state.person.NutrientItemTable[i].size(), 58u) << i;  // the frame starts in column 59
    }
}

struct DataFiles : Fixture {
    DataFiles() {
        state.config.Config.peoplePath = "PEOPLE\\";
        mkdir("PEOPLE");
    }
};

TEST(OpenPersonDataFile, VersionInRecord372Decides) {
    struct Case {
        std::string bytes;
        DataFileOpen result;
    };
    const std::string compatible = build::PersonDataFile({}, "VERSION 2.0");
    // Record 372 begins at byte 371 * 60 = 22260. The version is compared with its case, so
    // "version 2.3A" fails although "VERSION 2.0" passes.
    for (const Case& c :
         {Case{build::PersonDataFile(), DataFileOpen::Opened}, Case{compatible, DataFileOpen::Opened},
          Case{build::PersonDataFile({}, "VERSION 3.0"), DataFileOpen::Incompatible},
          Case{build::PersonDataFile({}, "version 2.3A"), DataFileOpen::Incompatible},
          // 371 records and the version text alone: no whole record 372
          Case{compatible.substr(0, 371 * 60 + 12), DataFileOpen::Incompatible},
          Case{compatible.substr(0, 371 * 60), DataFileOpen::Incompatible},
          Case{"", DataFileOpen::Incompatible}}) {
        DataFiles f;
        f.write("PEOPLE/ANN.PRS", c.bytes);
        f.state.person.CurrentDataFile = "ANN";
        EXPECT_EQ(OpenPersonDataFile(f.state, MissingFile::Silent), c.result) << c.bytes.size();
        EXPECT_EQ(f.read("PEOPLE/ANN.PRS"), c.bytes);
    }
}

TEST(OpenPersonDataFile, MissingFileIsNotFoundAndNotCreated) {
    DataFiles f;
    f.state.person.CurrentDataFile = "ANN";
    EXPECT_EQ(OpenPersonDataFile(f.state, MissingFile::Silent), DataFileOpen::NotFound);
    EXPECT_FALSE(f.exists("PEOPLE/ANN.PRS"));
    EXPECT_FALSE(f.files.IsOpen());
}

TEST(OpenPersonDataFile, NameThatIsNotAPlainFileNameOpensNothing) {
    for (const std::string name :
         {"..\\OUT", "../OUT", "A:OUT", "..", ".", "", "SUB\\ANN", "C\x01", "DIETPRS", "DietPrs"}) {
        DataFiles f;
        // The planted files are valid data files, so only the name itself can be the reason for
        // refusing them.
        const std::string outside = build::PersonDataFile();
        f.write("OUT.PRS", outside);
        f.write("PEOPLE/SUB/ANN.PRS", outside);
        f.write("PEOPLE/DIETPRS.PRS", outside);
        f.state.person.CurrentDataFile = name;
        EXPECT_EQ(OpenPersonDataFile(f.state, MissingFile::Silent), DataFileOpen::UnsafeName) << name;
        EXPECT_FALSE(f.files.IsOpen()) << name;
        EXPECT_EQ(f.read("OUT.PRS"), outside);
        EXPECT_EQ(f.read("PEOPLE/DIETPRS.PRS"), outside);
        // An empty name would lead to the path PEOPLE/.PRS.
        EXPECT_FALSE(f.exists("PEOPLE/.PRS")) << name;
    }
}

}  // namespace
}  // namespace nu::test
