// report: one self-contained page of a person's year. Means count only the days with records, the
// page loads nothing from elsewhere, and names from the files cannot become markup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <regex>

#include "builders.h"
#include "command_run.h"
#include "files/person_data.h"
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

// One chart of a page: the part of the SVG between its group's start and end.
std::string ChartOf(const std::string& page, const std::string& id) {
    const size_t from = page.find("<g id=\"" + id + "\"");
    if (from == std::string::npos) return "";
    return page.substr(from, page.find("</g>", from) - from);
}

std::vector<long> TickValues(const std::string& chart) {
    std::vector<long> ticks;
    const std::regex axis("class=\"axis\"[^>]*>(-?[0-9]+)<");
    for (auto it = std::sregex_iterator(chart.begin(), chart.end(), axis); it != std::sregex_iterator(); ++it)
        ticks.push_back(std::stol((*it)[1].str()));
    return ticks;
}

// ANN's year: `days` from 1 January, the rest never entered.
CommandRun ReportOf(Fixture& f, const std::vector<build::Day>& days,
                    const std::vector<std::string>& more = {"--year", "1991"}) {
    WriteHealthyFiles(f);
    f.write(AnnData, build::PersonDataFile(days));
    std::vector<std::string> args = {"report", "ANN"};
    args.insert(args.end(), more.begin(), more.end());
    return RunIn(f, args);
}

build::Day Eating(int16_t weight, int16_t eaten = 1800) {
    build::Day d{};
    d[1] = 2000, d[2] = weight, d[3] = eaten, d[4] = 60, d[5] = 50, d[10] = 200;
    return d;
}

// The value axes take a step of 1, 2 or 5 times a power of ten, at most ten ticks, evenly spaced
// and covering the values, whatever the range a day value can hold.
TEST(Report, AxesTakeAtMostTenTicksOverAnyRangeOfValues) {
    struct Case {
        std::vector<int16_t> weights;
    };
    const std::vector<Case> cases = {
        {{-32768, 32767}}, {{-32768}}, {{32767}}, {{-29000, 160}},    {{157, 163}},     {{160}},
        {{0, 1}},          {{-1, 1}},  {{1, 3}},  {{-32768, -32767}}, {{32766, 32767}}, {{-7, 32000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.weights));
        std::vector<build::Day> days;
        for (int16_t w : c.weights) days.push_back(Eating(w));
        Fixture f;
        CommandRun r = ReportOf(f, days);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string weight = ChartOf(r.out, "weight");
        const std::vector<long> ticks = TickValues(weight);
        ASSERT_GE(ticks.size(), 2u) << weight;
        EXPECT_LE(ticks.size(), 10u);
        const long step = ticks[1] - ticks[0];
        EXPECT_GT(step, 0);
        long unit = step;
        while (unit % 10 == 0) unit /= 10;
        EXPECT_TRUE(unit == 1 || unit == 2 || unit == 5) << step;
        for (size_t k = 1; k < ticks.size(); ++k) EXPECT_EQ(ticks[k] - ticks[k - 1], step);
        EXPECT_EQ(ticks[0] % step, 0);
        // From the lowest up, covering every value.
        EXPECT_LE(ticks.front(), *std::min_element(c.weights.begin(), c.weights.end()));
        EXPECT_GE(ticks.back(), *std::max_element(c.weights.begin(), c.weights.end()));
        size_t grid = 0;
        for (size_t at = weight.find("class=\"grid\""); at != std::string::npos;
             at = weight.find("class=\"grid\"", at + 1))
            ++grid;
        EXPECT_EQ(grid, ticks.size());
    }
}

// Whatever a data file holds, the page stays a page: its charts take at most ten grid lines each,
// and its size stays under a bound set by the days of a year, not by the values. The worst is a
// day with records every other day (each a point of its own) at the widest values.
TEST(Report, ThePageStaysSmallWhateverTheValues) {
    struct Case {
        std::string name;
        std::function<build::Day(int day, std::mt19937& random)> day;  // day from 1; Day{} for none
    };
    auto every = [](int16_t v) {
        build::Day d;
        d.fill(v);
        return d;
    };
    const std::vector<Case> cases = {
        {"every value lowest", [&](int, std::mt19937&) { return every(-32768); }},
        {"every value highest", [&](int, std::mt19937&) { return every(32767); }},
        {"lowest and highest by turns", [&](int n, std::mt19937&) { return every(n % 2 ? -32768 : 32767); }},
        {"every other day, lowest and highest by turns",
         [&](int n, std::mt19937&) { return n % 2 ? every(n % 4 == 1 ? -32768 : 32767) : build::Day{}; }},
        {"one day of calories at -29000 among usual ones",
         [&](int n, std::mt19937&) { return n == 100 ? Eating(160, -29000) : Eating(160); }},
        {"random values",
         [&](int, std::mt19937& random) {
             build::Day d;
             for (int16_t& v : d) v = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
             return d;
         }},
        {"random values on random days",
         [&](int, std::mt19937& random) {
             build::Day d{};
             if (random() % 3 == 0)
                 for (int16_t& v : d) v = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
             return d;
         }},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= (c.name.starts_with("random") ? 10u : 1u); ++seed) {
            SCOPED_TRACE(c.name + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            std::vector<build::Day> days;
            for (int n = 1; n <= 365; ++n) days.push_back(c.day(n, random));
            Fixture f;
            CommandRun r = ReportOf(f, days);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_LT(r.out.size(), 160u * 1024);
            for (const char* chart : {"calories", "weight", "nutrients"})
                EXPECT_LE(TickValues(ChartOf(r.out, chart)).size(), 10u) << chart;
        }
    }
}

// Record 366 is a day only of a leap year's calendar: a common year's page, which has no day for it,
// says that it holds records rather than pass over them.
TEST(Report, Record366WithRecordsIsNamedWhereTheYearHasNoDayForIt) {
    struct Case {
        std::string name, year;
        bool record366;
        std::string facts;  // how the page counts the days
        bool named;         // whether it says record 366 is left out
    };
    const std::vector<Case> cases = {
        {"a common year, record 366 with records", "1991", true, "2 of 365 days with records", true},
        {"a leap year, record 366 with records", "1992", true, "3 of 366 days with records", false},
        {"a common year, record 366 empty", "1991", false, "2 of 365 days with records", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<build::Day> days(366);
        days[0] = Eating(160), days[99] = Eating(161);
        if (c.record366) days[365] = Eating(162);
        Fixture f;
        CommandRun r = ReportOf(f, days, {"--year", c.year});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.facts), std::string::npos);
        const std::string left = "Record 366 holds records too, but " + c.year +
                                 " has no day 366: a page for a leap year shows it.";
        EXPECT_EQ(r.out.find(left) != std::string::npos, c.named) << left;
    }
}

// A day with records shows in every chart: on a line where a neighbouring day has records too, as
// a point of its own where neither has.
TEST(Report, EveryDayWithRecordsIsDrawn) {
    struct Case {
        std::string name;
        std::vector<int> kept;  // days with records
        std::vector<int> lone;  // those with no neighbour
    };
    const std::vector<Case> cases = {
        {"one day alone", {150}, {150}},
        {"every ninth day", {3, 12, 21, 30, 39}, {3, 12, 21, 30, 39}},
        {"two days side by side and one apart", {10, 11, 13}, {13}},
        {"the first and the last day of the year", {1, 365}, {1, 365}},
        {"a run of three", {40, 41, 42}, {}},
    };
    const std::regex coordinate("[ML]([0-9.]+),");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<build::Day> days(365);
        for (int n : c.kept) days[static_cast<size_t>(n - 1)] = Eating(static_cast<int16_t>(150 + n % 7));
        Fixture f;
        CommandRun r = ReportOf(f, days);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char* series : {"eaten", "used", "mean", "weight", "protein", "fat", "carbohydrates"}) {
            SCOPED_TRACE(series);
            const std::regex path(std::string("data-series=\"") + series + "\" d=\"([^\"]*)\"");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(r.out, m, path));
            const std::string d = m[1].str();
            size_t drawn = 0;
            for (auto it = std::sregex_iterator(d.begin(), d.end(), coordinate); it != std::sregex_iterator();
                 ++it)
                ++drawn;
            EXPECT_EQ(drawn, c.kept.size()) << d;
            const std::string point = std::string("class=\"point\" data-series=\"") + series + "\"";
            size_t points = 0;
            for (size_t at = r.out.find(point); at != std::string::npos; at = r.out.find(point, at + 1))
                ++points;
            EXPECT_EQ(points, c.lone.size());
        }
    }
}

TEST(ItemLabels, NameTheirUnitAtTheirEnd) {
    // Items 1 to 4 name none; then grams, milligrams and international units as each label ends.
    const std::vector<std::string> units = {"",   "",   "",   "",   "g",  "g",  "g",  "g",
                                            "g",  "g",  "g",  "mg", "mg", "mg", "mg", "mg",
                                            "IU", "mg", "mg", "mg", "mg", "g",  "mg", "IU"};
    for (size_t i = 0; i < ItemLabels.size(); ++i)
        EXPECT_EQ(ItemUnitOfLabel(ItemLabels[i]), units[i]) << ItemLabels[i];
    EXPECT_EQ(ItemNameOfLabel(ItemLabels[20]), "VIT. C Ascorbic Acid");
    EXPECT_EQ(ItemNameOfLabel(ItemLabels[21]), "Fiber");
    EXPECT_EQ(ItemNameOfLabel(ItemLabels[1]), "Calories Used");
}

// The units are the labels' own; each printed sheet says whose year it is; the page says the file
// holds days of the year, not a year.
TEST(Report, UnitsAndWhoseYearOnEverySheet) {
    std::vector<build::Day> days(33);
    days[0] = Eating(160), days[1] = Eating(161);
    // February's calories eaten, -1 and 0, have a mean of -0.5, which rounds to 0.
    days[31] = Eating(160, -1), days[32] = Eating(160, 0);
    Fixture f;
    CommandRun r = ReportOf(f, days);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& page = r.out;
    EXPECT_NE(page.find("<th>Protein (g)</th><th>Fat (g)</th><th>Carbohydrates (g)</th>"), std::string::npos);
    EXPECT_NE(page.find("<th>Calories Eaten</th><th>Calories Used</th><th>Current Weight</th>"),
              std::string::npos);
    EXPECT_NE(ChartOf(page, "weight").find("Current Weight (as entered: its label names no unit)"),
              std::string::npos);
    EXPECT_NE(ChartOf(page, "nutrients").find(">Protein (g)</text>"), std::string::npos);
    // Both sheets: the charts under the name and the facts, the table under a line of its own.
    const size_t months = page.find("<section class=\"months\">");
    ASSERT_NE(months, std::string::npos);
    EXPECT_NE(
        page.find("<p class=\"running\">ANN SMITH &middot; data file PEOPLE\\ANN.PRS &middot; year 1991</p>",
                  months),
        std::string::npos);
    EXPECT_NE(
        page.find("<h1>ANN SMITH</h1>\n<p class=\"facts\">Data file PEOPLE\\ANN.PRS &middot; year 1991"),
        std::string::npos);
    EXPECT_NE(page.find("section.months { break-before: page; }"), std::string::npos);
    EXPECT_NE(page.find("The data file stores days of the year, not a year"), std::string::npos);
    // A mean that rounds to nothing is 0, never "-0".
    EXPECT_NE(page.find("<tr class=\"month\"><td>FEB</td><td>2</td><td>0</td><td>2000</td><td>160.0</td>"),
              std::string::npos)
        << page.substr(page.find("<tbody>"), 400);
    EXPECT_EQ(page.find(">-0<"), std::string::npos);
    EXPECT_EQ(page.find(">-0.0<"), std::string::npos);
}

// --output writes the page to a file, and replaces only a page the command wrote: a file of the
// user's, a link or a folder under the name is left as it is.
TEST(Report, OutputWritesThePageAndReplacesOnlyItsOwn) {
    Fixture f;
    WriteHealthyFiles(f);
    const std::string page = RunIn(f, {"report", "ANN", "--year", "1991"}).out;
    CommandRun first = RunIn(f, {"report", "ANN", "--year", "1991", "--output", f.host("ann.html").string()});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(f.read("ann.html"), page);
    // Again, for another year: its own page is replaced.
    CommandRun again = RunIn(f, {"report", "ANN", "--year", "1992", "--output", f.host("ann.html").string()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(f.read("ann.html"), RunIn(f, {"report", "ANN", "--year", "1992"}).out);
    // The charts alone are a page of its own too.
    EXPECT_EQ(RunIn(f, {"report", "ANN", "--svg", "--output", f.host("ann.svg").string()}).status, 0);
    EXPECT_EQ(RunIn(f, {"report", "ANN", "--svg", "--output", f.host("ann.svg").string()}).status, 0);
    EXPECT_EQ(f.read("ann.svg"), RunIn(f, {"report", "ANN", "--svg"}).out);

    struct Case {
        std::string name;
        std::function<void(Fixture&)> apply;
    };
    const std::vector<Case> cases = {
        {"the user's own file",
         [](Fixture& g) { g.write("out.html", "<!DOCTYPE html>\nnotes of the clinic\n"); }},
        {"the user's own page about the command",
         [](Fixture& g) {
             g.write("out.html", "<!DOCTYPE html>\n<title>How we use nutrona-util report</title>\n");
         }},
        {"the user's own picture about the command",
         [](Fixture& g) { g.write("out.html", "<svg ><text>nutrona-util report, by hand</text></svg>\n"); }},
        {"the data file itself",
         [](Fixture& g) { std::filesystem::copy_file(g.host(AnnData), g.host("out.html")); }},
        {"a link to the data file",
         [](Fixture& g) { std::filesystem::create_symlink(g.host(AnnData), g.host("out.html")); }},
        {"a link to a page of its own",
         [](Fixture& g) {
             RunIn(g, {"report", "ANN", "--output", g.host("own.html").string()});
             std::filesystem::create_symlink(g.host("own.html"), g.host("out.html"));
         }},
        {"a folder", [](Fixture& g) { std::filesystem::create_directory(g.host("out.html")); }},
        {"a FIFO", [](Fixture& g) { ASSERT_EQ(::mkfifo(g.host("out.html").c_str(), 0644), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture g;
        WriteHealthyFiles(g);
        c.apply(g);
        const std::string data = g.read(AnnData);
        const std::string own = g.exists("own.html") ? g.read("own.html") : "";
        const auto before = std::filesystem::symlink_status(g.host("out.html")).type();
        const std::string old =
            std::filesystem::is_regular_file(std::filesystem::symlink_status(g.host("out.html")))
                ? g.read("out.html")
                : "";
        CommandRun r = RunIn(g, {"report", "ANN", "--output", g.host("out.html").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("nutrona-util report: could not write <dir>/out.html: ")) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::filesystem::symlink_status(g.host("out.html")).type(), before);
        if (!old.empty()) {
            EXPECT_EQ(g.read("out.html"), old);
        }
        EXPECT_EQ(g.read(AnnData), data);
        if (!own.empty()) {
            EXPECT_EQ(g.read("own.html"), own);
        }
    }
}

// --all writes one page per person and an index that links them; a person whose page cannot be
// made is listed with the reason, and the status says something was wrong.
TEST(Report, AllWritesAPagePerPersonAndAnIndex) {
    Fixture f;
    WriteHealthyFiles(f);
    CommandRun r = RunIn(f, {"report", "--all", f.host("pages").string(), "--year", "1991"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(f.read("pages/ANN.html"), RunIn(f, {"report", "ANN", "--year", "1991"}).out);
    EXPECT_EQ(f.read("pages/BO.html"), RunIn(f, {"report", "BO", "--year", "1991"}).out);
    const std::string index = f.read("pages/index.html");
    EXPECT_NE(index.find("<td>2</td><td>ANN SMITH</td><td>PEOPLE\\ANN.PRS</td><td><a href=\"ANN.html\">"),
              std::string::npos)
        << index;
    EXPECT_NE(index.find("<td>3</td><td>BO BROWN</td><td>PEOPLE\\BO.PRS</td><td><a href=\"BO.html\">"),
              std::string::npos);
    // Once more: the command's own pages are replaced.
    EXPECT_EQ(RunIn(f, {"report", "--all", f.host("pages").string(), "--year", "1992"}).status, 0);
    EXPECT_EQ(f.read("pages/ANN.html"), RunIn(f, {"report", "ANN", "--year", "1992"}).out);

    // BO's data file is gone, CY names one that leads elsewhere, DI shares ANN's; a page of the
    // user's stands where ANN's would go.
    Fixture g;
    WriteHealthyFiles(g);
    std::filesystem::remove(g.host("PEOPLE/BO.PRS"));
    g.write(Directory,
            build::PersonnelFile({People[0], People[1], {"CY", "X", "", "..\\CY"}, {"DI", "Y", "", "ANN"}}));
    g.write("pages/ANN.html", "my notes");
    CommandRun partial = RunIn(g, {"report", "--all", g.host("pages").string()});
    EXPECT_EQ(partial.status, 1);
    EXPECT_EQ(g.read("pages/ANN.html"), "my notes");
    EXPECT_FALSE(g.exists("pages/BO.html"));
    const std::string listed = g.read("pages/index.html");
    EXPECT_NE(partial.err.find("could not write <dir>/pages/ANN.html"), std::string::npos) << partial.err;
    EXPECT_NE(partial.err.find("PEOPLE\\BO.PRS: not found"), std::string::npos) << partial.err;
    EXPECT_NE(partial.err.find("no page for CY X"), std::string::npos) << partial.err;
    for (const char* who : {"ANN SMITH", "BO BROWN", "CY X", "DI Y"})
        EXPECT_NE(listed.find(who), std::string::npos) << who;
    EXPECT_EQ(listed.find("href=\"BO.html\""), std::string::npos);

    // A file where the folder should be is refused and nothing is written.
    Fixture h;
    WriteHealthyFiles(h);
    h.write("pages", "a file");
    CommandRun refused = RunIn(h, {"report", "--all", h.host("pages").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(h.read("pages"), "a file");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"report", "ANN", "--all", "x"},
                                               {"report", "--all"},
                                               {"report", "--all", "x", "--output", "y"},
                                               {"report", "ANN", "--output"}})
        EXPECT_EQ(RunIn(h, args).status, 2) << ::testing::PrintToString(args);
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
