// report: one self-contained page of a person's year. Means count only the days with records, the
// page loads nothing from elsewhere, and names from the files cannot become markup.
#include <gtest/gtest.h>

#include <regex>

#include "builders.h"
#include "command_run.h"
#include "healthy_files.h"

namespace nu::test {
namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Report, APageOfChartsAndMonthlyMeansOverTheDaysWithRecords) {
    Fixture f;
    WriteHealthyFiles(f);
    // ANN: 1 January (eaten 1700) and 15 March (eaten 1900); in March also 20 March, eaten 2100.
    std::vector<build::Day> days(79);
    days[0] = build::Day{3, 1500, 140, 1700, 40, 30};
    days[73] = build::Day{9, 2100, 161, 1900, 55, -5};
    days[78] = build::Day{0, 2300, 159, 2100, 45, 5};
    f.write(AnnData, build::PersonDataFile(days));
    f.write(Directory, build::PersonnelFile({{"ANN <b>", "SMITH & CO", "ROSE", "ANN"}, People[1]}));
    CommandRun r = RunIn(f, {"report", "ANN", "--year", "1991"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& page = r.out;
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find("<h1>ANN &lt;b&gt; SMITH &amp; CO</h1>"), std::string::npos);
    EXPECT_NE(page.find("Data file PEOPLE\\ANN.PRS &middot; year 1991 &middot; 3 of 365 days with records"),
              std::string::npos);
    // Three charts: 3, 1 and 3 series, each with its twelve months.
    EXPECT_EQ(Count(page, "class=\"series\""), 7u);
    EXPECT_EQ(Count(page, "class=\"month\" x="), 36u);
    // Only the days with records are drawn: eaten has three points.
    const std::regex eaten("data-series=\"eaten\" d=\"([^\"]*)\"");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, eaten));
    EXPECT_EQ(Count(m[1].str(), ","), 3u);
    // The table: twelve months; March's means are over its two days with records, not 31.
    EXPECT_EQ(Count(page, "<tr class=\"month\">"), 12u);
    EXPECT_NE(
        page.find(
            "<tr class=\"month\"><td>MAR</td><td>2</td><td>2000</td><td>2200</td><td>160.0</td><td>50</td>"
            "<td>0</td>"),
        std::string::npos)
        << page;
    EXPECT_NE(page.find("<tr class=\"month\"><td>FEB</td><td>0</td><td>&ndash;</td>"), std::string::npos);
    // Self-contained: no script, no link, no image or font from elsewhere; laid out for A4.
    for (const char* outside : {"<script", "<link", "<img", "url(", "@import", "src="})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.find("@page { size: A4;"), std::string::npos);
}

// A day with records is one whose items 2 to 24 are not all 0. Option 1.3 zeroes items 2 to 24 and
// keeps the reserved item and fields 25 to 30, so a zeroed day, whatever those hold, counts in no
// mean, no count and no chart.
TEST(Report, ADayWhoseFormItemsAreAllZeroHoldsNoRecords) {
    struct Case {
        std::string name;
        build::Day zeroed;
    };
    build::Day reservedKept{}, othersKept{}, allKept{};
    reservedKept[0] = 3;
    othersKept[24] = 77;
    othersKept[29] = -1;
    allKept = othersKept;
    allKept[0] = 9;
    for (const Case& c : {Case{"never entered", build::Day{}}, Case{"the reserved item kept", reservedKept},
                          Case{"the other programs' fields kept", othersKept}, Case{"both kept", allKept}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        // January: weights 170, 170, 165, then two zeroed days.
        std::vector<build::Day> days(5);
        for (size_t n = 0; n < 3; ++n)
            days[n] = build::Day{0, 2000, n < 2 ? int16_t{170} : int16_t{165}, 1800};
        days[3] = days[4] = c.zeroed;
        f.write(AnnData, build::PersonDataFile(days));
        CommandRun r = RunIn(f, {"report", "ANN", "--year", "1991"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("&middot; 3 of 365 days with records</p>"), std::string::npos);
        EXPECT_NE(
            r.out.find("<tr class=\"month\"><td>JAN</td><td>3</td><td>1800</td><td>2000</td><td>168.3</td>"),
            std::string::npos)
            << r.out.substr(r.out.find("<tbody>"), 300);
        // The weight chart draws three points, not five, and none at 0.
        const std::regex weight("data-series=\"weight\" d=\"([^\"]*)\"");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, weight));
        EXPECT_EQ(Count(m[1].str(), ","), 3u) << m[1].str();
    }
}

TEST(Report, ByNumberTheSameAndUsageErrors) {
    Fixture f;
    WriteHealthyFiles(f);
    EXPECT_EQ(RunIn(f, {"report", "2", "--year", "1991"}).out,
              RunIn(f, {"report", "ANN", "--year", "1991"}).out);
    EXPECT_EQ(RunIn(f, {"report"}).status, 2);
    EXPECT_EQ(RunIn(f, {"report", "ANN", "--year", "91"}).status, 2);
    CommandRun missing = RunIn(f, {"report", "NOBODY"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("export people lists"), std::string::npos);
}

}  // namespace
}  // namespace nu::test
