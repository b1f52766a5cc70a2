#include "text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace nu {
namespace {

// Names are compared as DOS compares them: only a to z change case, so a byte of another code
// page is never taken for a letter, whatever the locale.
TEST(Names, UpperCasedAsDosNamesAre) {
    const struct {
        std::string text, upper;
    } cases[] = {
        {"anns.prs", "ANNS.PRS"},
        {"NU2-fig.Cnf", "NU2-FIG.CNF"},
        {"az@[`{", "AZ@[`{"},
        {"\x84\xe9\xff", "\x84\xe9\xff"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AsciiUpper(c.text), c.upper) << c.text;
}

TEST(Numbers, TextForms) {
    EXPECT_EQ(NumText(5), " 5 ");
    EXPECT_EQ(NumText(-5), "-5 ");
    EXPECT_EQ(NumStr(4), " 4");
    EXPECT_EQ(LeadingNumber("  12abc"), 12);
    EXPECT_EQ(LeadingNumber(" 4      "), 4);
    EXPECT_EQ(LeadingNumber("abc"), 0);
    EXPECT_EQ(LeadingNumber("-3"), -3);
    // A tie goes to the even neighbour: 12.5 lies between 12 and 13 and gives 12, while 13.5 gives
    // 14.
    EXPECT_EQ(RoundHalfEven(12.5), 12);
    EXPECT_EQ(RoundHalfEven(13.5), 14);
}

// Header counts, pick-list answers, day values and menu keys are all read by this one rule.
TEST(Numbers, OneReadingForEveryTextThatHoldsANumber) {
    // 400 nines exceed the largest double, so the reading has to stop at DBL_MAX instead of
    // reaching infinity.
    const std::string many(400, '9');
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"  1", 1},     {" 4      ", 4}, {"12AB", 12}, {"1 2", 12},     {"  - 7 ", -7},
        {"+5", 5},      {"12.5", 12.5},  {".5", 0.5},  {"5.", 5},       {"-2.5", -2.5},
        {"1.2.3", 1.2}, {"5-", 5},       {"-", 0},     {".", 0},        {"", 0},
        {"      ", 0},  {"ABC", 0},      {"A1", 0},    {"\r", 0},       {std::string("\0H", 2), 0},
        {"2E1", 2},     {"7D2", 7},      {"0012", 12}, {many, DBL_MAX}, {"-" + many, -DBL_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(Numbers, WholeNumberCutsTheFractionAndStaysRepresentable) {
    EXPECT_EQ(LeadingNumber("12.7"), 12);
    EXPECT_EQ(LeadingNumber("-12.7"), -12);
    EXPECT_EQ(LeadingNumber("-0.5"), 0);
    EXPECT_EQ(LeadingNumber("1234567890123"), 1234567890123L);
    EXPECT_GT(LeadingNumber(std::string(400, '9')), 1000000000000000000L);
    EXPECT_LT(LeadingNumber("-" + std::string(400, '9')), -1000000000000000000L);
}

}  // namespace
}  // namespace nu
