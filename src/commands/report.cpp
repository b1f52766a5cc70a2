/*
 * Turns a year of day records into a self-contained HTML page or a bare SVG picture, for one
 * person or, with an index, for everyone in the directory. ReportCommand reads the arguments and
 * the data file; BuildPage decodes the bytes once into a Year, from which both the charts and the
 * month table are made. Days without records travel as the value None, so lines break there and
 * means leave them out. Names are put through Escape on their way into markup. Pages carry the
 * Generator mark, by which WritePage later tells its own files from the user's.
 */
#include "commands/report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "calendar.h"
#include "commands/output.h"
#include "files/records.h"
#include "platform/disk/user_file.h"
#include "rounding.h"
#include "text.h"

namespace nu {

namespace {

// One line of a chart. The key goes into the markup as it is, so it has to be plain text; the
// label is escaped by Chart.
struct Series {
    const char* key;
    std::string label;
    const char* colour;
    std::vector<double> values;  // by day from 1; < -1e8 where there is no value
    bool ring = false;           // a lone day's point is a ring, so a series it equals still shows
};

// Stands for a day without a value. Tests compare with None / 2, that is -5e8, which lies far
// below the lowest 16-bit value, -32768, and well above None, so no exact comparison of doubles is
// needed.
constexpr double None = -1e9;
// In SVG units. The margins leave a plot 720 - 56 - 12 = 652 wide and 230 - 28 - 30 = 172 high;
// the top margin holds the title and legend, the bottom one the month names.
constexpr int ChartWidth = 720, ChartHeight = 230, Left = 56, Right = 12, Top = 28, Bottom = 30;
const char* const Months[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Marks a page as this command's own, so --output and --all replace nothing else.
constexpr const char* Generator = "nutrona-util report";

// Fit for element text and for quoted attribute values. It must be applied exactly once, since a
// second pass would turn &amp; into &amp;amp;. UTF-8 sequences pass unchanged, as their bytes are
// all above 127.
std::string Escape(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Fixed decimals for coordinates and means: -0.04 is printed as "-0.0" and returned as "0.0".
std::string Num(double v, int decimals = 1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // A mean just below zero rounds to nothing: it is 0, not "-0".
    const std::string text = buf;
    // The comparison text[0] == '-' is 0 or 1 and serves as the offset, so it drops the sign where
    // there is one.
    return text.find_first_not_of("-0.") == std::string::npos ? text.substr(text[0] == '-') : text;
}

// The ticks of a value axis: whole multiples first * step to last * step of a step of 1, 2 or 5
// times a power of ten, the smallest that covers lo to hi in at most nine intervals. A day value
// is a 16-bit number, so the widest range, -32768 to 32767, takes steps of 10000.
struct Ticks {
    // first and last count steps and are not values themselves: step 200 with first 6 and last 15
    // is an axis from 1200 to 3000.
    long step, first, last;
};

// For 1200 to 2900, step 100 would need 17 intervals (12 to 29); step 200 needs 9 (6 to 15) and is
// taken.
Ticks TicksOver(double lo, double hi) {
    // lo is above hi only when the caller found no value at all; the empty chart then gets an axis
    // from 0 to 1.
    if (lo > hi) lo = 0, hi = 1;
    // A flat series needs some height: a constant 70 is shown on an axis from 69 to 71.
    if (lo == hi) lo -= 1, hi += 1;
    for (long power = 1;; power *= 10)
        for (long m : {1L, 2L, 5L}) {
            const long step = m * power;
            const auto first = static_cast<long>(FloorOf(lo / static_cast<double>(step)));
            // Rounds up by negating, rounding down and negating again, so the top tick is at or
            // above hi.
            const auto last = static_cast<long>(-FloorOf(-hi / static_cast<double>(step)));
            // The limit on power ends the loop whatever the range. At least one interval is kept
            // because Chart divides by the distance between the top and bottom ticks.
            if (last - first <= 9 || power > 1000000000L) return {step, first, std::max(last, first + 1)};
        }
}

// Days count from 1, and a day outside the vector has no value. Chart relies on this when it asks
// about day 0 and the day after the last.
bool Has(const std::vector<double>& values, int day) {
    return day >= 1 && day <= static_cast<int>(values.size()) &&
           values[static_cast<size_t>(day - 1)] > None / 2;
}

// Draws one chart in coordinates of its own; yOffset moves the whole group to its place in the
// picture. The series share one axis, and later ones are painted over earlier ones.
std::string Chart(const std::string& id, const std::string& title, int year,
                  const std::vector<Series>& series, int yOffset) {
    const int days = DayOfYear(year, 12, 31);
    // Starts with the bounds crossed, so that without any value they stay crossed and TicksOver
    // can tell.
    double lo = 1e18, hi = -1e18;
    for (const Series& s : series)
        for (double v : s.values)
            if (v > None / 2) lo = std::min(lo, v), hi = std::max(hi, v);
    const Ticks t = TicksOver(lo, hi);
    const double bottom = static_cast<double>(t.first * t.step), top = static_cast<double>(t.last * t.step);
    const double w = ChartWidth - Left - Right, h = ChartHeight - Top - Bottom;
    // A day is a slot of the width and its point sits in the middle: in a common year a slot is
    // 652 / 365 = 1.79 wide, and day 1 lies at 56.9.
    auto x = [&](int day) { return Left + w * (day - 0.5) / days; };
    // SVG counts y downwards, so the top tick lands at 28 and the bottom tick at 200.
    auto y = [&](double v) { return Top + h * (top - v) / (top - bottom); };
    std::string o = "<g id=\"" + id + "\" transform=\"translate(0," + std::to_string(yOffset) + ")\">\n";
    o += "<text class=\"title\" x=\"" + std::to_string(Left) + "\" y=\"16\">" + Escape(title) + "</text>\n";
    o += "<rect class=\"frame\" x=\"" + std::to_string(Left) + "\" y=\"" + std::to_string(Top) +
         "\" width=\"" + Num(w, 0) + "\" height=\"" + Num(h, 0) + "\"/>\n";
    // Loops over whole step counts, so the labels are exact integers and no rounding error builds
    // up.
    for (long k = t.first; k <= t.last; ++k) {
        const double v = static_cast<double>(k * t.step);
        o += "<line class=\"grid\" x1=\"" + std::to_string(Left) + "\" x2=\"" + Num(Left + w, 0) +
             "\" y1=\"" + Num(y(v)) + "\" y2=\"" + Num(y(v)) + "\"/><text class=\"axis\" x=\"" +
             std::to_string(Left - 4) + "\" y=\"" + Num(y(v) + 4) + "\" text-anchor=\"end\">" +
             std::to_string(k * t.step) + "</text>\n";
    }
    for (int m = 1; m <= 12; ++m) {
        const int first = DayOfYear(year, m, 1);
        // Here `last` is the first day of the next month, one past the year's end for December.
        // MonthTable's `last` is the month's own last day.
        const int last = m == 12 ? days + 1 : DayOfYear(year, m + 1, 1);
        // Taking off half a slot puts the line on the left edge of the month's first day. January
        // of a common year starts at 56 and has its name centred at 83.7.
        o += "<line class=\"month-line\" x1=\"" + Num(x(first) - 0.5 * w / days) + "\" x2=\"" +
             Num(x(first) - 0.5 * w / days) + "\" y1=\"" + std::to_string(Top) + "\" y2=\"" +
             Num(Top + h, 0) + "\"/><text class=\"month\" x=\"" +
             Num((x(first) + x(last)) / 2 - 0.5 * w / days) + "\" y=\"" + Num(Top + h + 16, 0) +
             "\" text-anchor=\"middle\">" + Months[m - 1] + "</text>\n";
    }
    // The legend is laid out from the right edge leftwards, so the series are taken in reverse to
    // read in their own order.
    double legendX = Left + w;
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
        // No font can be measured here, so a label is reckoned at 7 units a byte: "Eaten, 7-day
        // mean" has 17, takes 12 + 119 + 18 = 149 and starts at 559.
        legendX -= 12 + 7.0 * static_cast<double>(it->label.size()) + 18;
        o += "<line x1=\"" + Num(legendX) + "\" x2=\"" + Num(legendX + 14) +
             "\" y1=\"12\" y2=\"12\" stroke=\"" + it->colour +
             "\" stroke-width=\"3\"/><text class=\"legend\" x=\"" + Num(legendX + 18) + "\" y=\"16\">" +
             Escape(it->label) + "</text>\n";
    }
    for (const Series& s : series) {
        std::string d, points;
        for (int day = 1; day <= days; ++day) {
            if (!Has(s.values, day)) continue;
            const std::string at = Num(x(day)) + "," + Num(y(s.values[static_cast<size_t>(day - 1)]));
            // A day whose predecessor has no value starts a new piece of the path with M, so no
            // line is drawn across a gap. Days 3, 4 and 6 give M, L, M, and day 6 also gets a
            // point.
            d += std::string(Has(s.values, day - 1) ? "L" : "M") + at + " ";
            // A day with no neighbour has no line to show it: it gets a point of its own.
            if (!Has(s.values, day - 1) && !Has(s.values, day + 1))
                points += "<circle class=\"point\" data-series=\"" + std::string(s.key) + "\" cx=\"" +
                          Num(x(day)) + "\" cy=\"" + Num(y(s.values[static_cast<size_t>(day - 1)])) +
                          (s.ring ? "\" r=\"4\" fill=\"none\" stroke-width=\"1.6\" stroke=\""
                                  : "\" r=\"2.6\" fill=\"") +
                          s.colour + "\"/>\n";
        }
        // The points follow the path so that they are painted on top of it.
        o += "<path class=\"series\" data-series=\"" + std::string(s.key) + "\" d=\"" + d + "\" stroke=\"" +
             s.colour +
             "\" fill=\"none\" stroke-width=\"2.5\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n" +
             points;
    }
    return o + "</g>\n";
}

// Shared by the pages, the index and the bare SVG. The SVG is XML and takes this text unescaped,
// so it must not contain < or &. The rules beginning with "svg" match in both uses, because the
// style of a bare picture sits inside its svg element.
const char* const Style =
    "@page { size: A4; margin: 14mm; }\n"
    "body { font-family: sans-serif; color: #222; margin: 0 auto; max-width: 182mm; }\n"
    "h1 { font-size: 18pt; margin: 0 0 2mm; }\n"
    "p.facts { margin: 0 0 3mm; font-size: 10pt; }\n"
    "p.note { margin: 0 0 4mm; font-size: 9pt; color: #444; }\n"
    "p.running { margin: 6mm 0 0; font-size: 10pt; font-weight: bold; }\n"
    "svg { width: 100%; height: auto; display: block; break-inside: avoid; }\n"
    "svg .title { font: bold 13px sans-serif; fill: #222; }\n"
    "svg .legend, svg .axis, svg .month { font: 11px sans-serif; fill: #444; }\n"
    "svg .frame { fill: #fff; stroke: #999; }\n"
    "svg .grid { stroke: #e4e4e4; }\n"
    "svg .month-line { stroke: #ccc; stroke-dasharray: 2 3; }\n"
    "table { border-collapse: collapse; width: 100%; font-size: 9.5pt; margin-top: 3mm; break-inside: avoid; "
    "}\n"
    "th, td { border-bottom: 1px solid #ddd; padding: 1.2mm 2mm; text-align: right; }\n"
    "th:first-child, td:first-child { text-align: left; }\n"
    "thead th { border-bottom: 2px solid #888; }\n"
    "section.charts, section.months { break-inside: avoid; }\n"
    // Printed, the charts fill the first sheet and the table the second; each names whose it is.
    "@media print { section.months { break-before: page; } p.running { margin-top: 0; } }\n";

// An item's heading: its label's name, and the unit the label names.
std::string Heading(size_t item) {
    // The text comes from the item's label and is not escaped here; Chart and MonthTable do that.
    const std::string unit = ItemUnitOfLabel(ItemLabels[item]);
    return ItemNameOfLabel(ItemLabels[item]) + (unit.empty() ? "" : " (" + unit + ")");
}

// An empty name is a normal case: the heading then says that the person is not listed, and the
// title falls back on the file.
struct Person {
    std::string name;  // UTF-8; empty where the directory lists nobody with this data file
    std::string file;  // the data file's DOS name, UTF-8
};

// The count travels with the text because ReportAll shows it beside the link in the index.
struct Page {
    std::string text;
    long withRecords = 0;
};

// The year's days from a data file, and which of them hold records.
struct Year {
    // record and kept have one entry for each day of the calendar year, with day n at index n - 1.
    int year = 0, days = 0;
    std::vector<DayRecord> record{};
    std::vector<bool> kept{};
    bool record366 = false;  // a common year's file holds records in the leap day's place

    // One item for each day, None on a day without records.
    std::vector<double> Item(size_t index) const {
        // A day that is kept may hold 0 for this item, and that 0 is a real value; None is used
        // only where the whole day has no records.
        std::vector<double> v;
        for (int n = 0; n < days; ++n)
            v.push_back(kept[static_cast<size_t>(n)] ? record[static_cast<size_t>(n)][index] : None);
        return v;
    }
};

// Decodes as many records as the chosen year has days. The file itself has no year in it, so the
// same bytes can be laid on any calendar.
Year ReadYear(const std::string& bytes, int year) {
    Year y;
    y.year = year;
    y.days = DayOfYear(year, 12, 31);
    for (int n = 1; n <= y.days; ++n) {
        y.record.push_back(DecodeDayRecord(RecordOfFile(bytes, n, DayRecordLength)));
        y.kept.push_back(DayHasRecords(y.record.back()));
    }
    // A leap year's last day has a record that a common year's calendar has no day for.
    y.record366 = y.days == 365 && DayHasRecords(DecodeDayRecord(RecordOfFile(bytes, 366, DayRecordLength)));
    return y;
}

// The mean of the last 7 days, over the days among them with records.
std::vector<double> WeekMean(const Year& y, const std::vector<double>& eaten) {
    // With eaten values of 2000 on day 1 and 2600 on day 3 and no records on day 2, day 3 gets
    // 2300 and day 2 gets None.
    std::vector<double> mean;
    for (int n = 0; n < y.days; ++n) {
        double sum = 0;
        int count = 0;
        // n counts from 0, so the window is the day itself and the six before it, cut short at the
        // start of the year; days of the year before are not in the file.
        for (int k = std::max(0, n - 6); k <= n; ++k)
            if (eaten[static_cast<size_t>(k)] > None / 2) sum += eaten[static_cast<size_t>(k)], ++count;
        // The mean is given only for days with records, so its line has the same gaps as the line
        // of the values eaten.
        mean.push_back(y.kept[static_cast<size_t>(n)] && count ? sum / count : None);
    }
    return mean;
}

// The three charts in one picture; a picture of its own, with its style, where `svgOnly`.
std::string Charts(const Year& y, bool svgOnly) {
    // Fetched once, since both the series itself and its weekly mean need it.
    const std::vector<double> eaten = y.Item(CaloriesEatenItem);
    const std::vector<Series> calories = {
        {"eaten", Heading(CaloriesEatenItem), "#c0392b", eaten},
        {"used", Heading(CaloriesUsedItem), "#2471a3", y.Item(CaloriesUsedItem)},
        {"mean", "Eaten, 7-day mean", "#7d3c98", WeekMean(y, eaten), true}};
    const std::vector<Series> weight = {{"weight", Heading(WeightItem), "#1e8449", y.Item(WeightItem)}};
    const std::vector<Series> nutrients = {
        {"protein", Heading(ProteinItem), "#d35400", y.Item(ProteinItem)},
        {"fat", Heading(FatItem), "#b7950b", y.Item(FatItem)},
        {"carbohydrates", Heading(CarbohydratesItem), "#117a65", y.Item(CarbohydratesItem)}};
    // The charts are 230 high with gaps of 10 between them, starting at 0, 240 and 480, which
    // makes 710 in all. Another chart needs both this height and the offsets changed.
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      std::to_string(ChartWidth) + " " + std::to_string(3 * ChartHeight + 20) +
                      "\" role=\"img\">\n";
    // The mark has to stay near the start, since OwnPage looks only at the first 400 bytes. Inside
    // an HTML page the mark, the style and the white ground are left out.
    if (svgOnly)
        svg += std::string("<!-- ") + Generator + " -->\n<style>\n" + Style +
               "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += Chart("calories", "Calories eaten and used per day", y.year, calories, 0);
    svg += Chart("weight", ItemNameOfLabel(ItemLabels[WeightItem]) + " (as entered: its label names no unit)",
                 y.year, weight, ChartHeight + 10);
    svg += Chart("nutrients",
                 ItemNameOfLabel(ItemLabels[ProteinItem]) + ", " + ItemNameOfLabel(ItemLabels[FatItem]) +
                     " and " + ItemNameOfLabel(ItemLabels[CarbohydratesItem]) + " per day",
                 y.year, nutrients, 2 * ChartHeight + 20);
    return svg + "</svg>\n";
}

// The page up to its charts: whose it is, and what its days are.
std::string PageHead(const Person& who, const Year& y, long withRecords) {
    // Escaped here, once; the title below is put together from the raw name and escaped on its
    // own.
    const std::string heading =
        Escape(who.name.empty() ? "(not listed in the personnel directory)" : who.name);
    std::string o =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<meta "
        "name=\"generator\" content=\"" +
        std::string(Generator) + "\">\n<title>" +
        Escape((who.name.empty() ? who.file : who.name) + " " + std::to_string(y.year)) +
        "</title>\n<style>\n" + Style + "</style>\n</head>\n<body>\n<section class=\"charts\">\n";
    o += "<h1>" + heading + "</h1>\n";
    o += "<p class=\"facts\">Data file " + Escape(who.file) + " &middot; year " + std::to_string(y.year) +
         " &middot; " + std::to_string(withRecords) + " of " + std::to_string(y.days) +
         " days with records</p>\n";
    // Tells the reader about data the calendar of a common year would otherwise leave out of
    // sight.
    if (y.record366)
        o += "<p class=\"facts\">Record 366 holds records too, but " + std::to_string(y.year) +
             " has no day 366: a page for a leap year shows it.</p>\n";
    // The shift is one day from March on: day 60 is 1 March in a common year and 29 February in a
    // leap year.
    o += "<p class=\"note\">The data file stores days of the year, not a year: one record for each day, 1 "
         "January being day 1, and no year in it. This page lays those days on the calendar of " +
         std::to_string(y.year) +
         "; a page for any other year shows the same records (from March one day apart where one of the two "
         "years is a leap year). Weight is as entered: its label names no unit.</p>\n";
    return o;
}

// The table of each month's means, over its days with records.
std::string MonthTable(const Year& y) {
    std::string o = "<table>\n<thead><tr><th>Month</th><th>Days with records</th>";
    // The order of the columns. The headings, the sums and the cells all go by position in this
    // list, so an item is added by changing the list and the size 6 wherever it stands.
    const size_t items[6] = {CaloriesEatenItem, CaloriesUsedItem, WeightItem,
                             ProteinItem,       FatItem,          CarbohydratesItem};
    for (size_t k : items) o += "<th>" + Escape(Heading(k)) + "</th>";
    o += "</tr></thead>\n<tbody>\n";
    for (int m = 1; m <= 12; ++m) {
        // Both ends belong to the month: in a common year February runs from 32 to 59.
        const int first = DayOfYear(y.year, m, 1), last = m == 12 ? y.days : DayOfYear(y.year, m + 1, 1) - 1;
        int count = 0;
        double sums[6] = {};
        for (int n = first; n <= last; ++n) {
            // Days without records are left out of the count as well as the sums, so they do not
            // pull a mean down.
            if (!y.kept[static_cast<size_t>(n - 1)]) continue;
            ++count;
            for (int k = 0; k < 6; ++k) sums[k] += y.record[static_cast<size_t>(n - 1)][items[k]];
        }
        o += "<tr class=\"month\"><td>" + std::string(Months[m - 1]) + "</td><td>" + std::to_string(count) +
             "</td>";
        // A month without records shows a dash, which also avoids dividing by zero. Weight keeps
        // one decimal, so 70, 71 and 71 give 70.7; the other items are rounded to whole numbers.
        for (int k = 0; k < 6; ++k)
            o +=
                "<td>" + (count ? Num(sums[k] / count, items[k] == WeightItem ? 1 : 0) : "&ndash;") + "</td>";
        o += "</tr>\n";
    }
    return o + "</tbody>\n</table>\n";
}

Page BuildPage(const Person& who, const std::string& bytes, int year, bool svgOnly) {
    const Year y = ReadYear(bytes, year);
    Page page;
    // Counts days of the chosen calendar, so records in place 366 are not included for a common
    // year; PageHead mentions those separately.
    page.withRecords = std::count(y.kept.begin(), y.kept.end(), true);
    const std::string svg = Charts(y, svgOnly);
    // The bare picture returns before `who` is used, so it does not name the person.
    if (svgOnly) {
        page.text = svg;
        return page;
    }
    // Repeated above the month table because print puts that table on a sheet of its own.
    const std::string whose = Escape(who.name.empty() ? who.file : who.name) + " &middot; data file " +
                              Escape(who.file) + " &middot; year " + std::to_string(year);
    std::string o = PageHead(who, y, page.withRecords);
    // Closes the charts section opened in PageHead and opens the one for the months.
    o += svg + "</section>\n<section class=\"months\">\n<p class=\"running\">" + whose + "</p>\n";
    o += MonthTable(y);
    o += "<p class=\"facts\">Means are over the days with records: a day whose items 2 to "
         "24 are all 0 was never entered, or was set to zero, and counts in none. The days are days of the "
         "year laid on " +
         std::to_string(year) + "'s calendar.</p>\n</section>\n</body>\n</html>\n";
    page.text = o;
    return page;
}

// The name the directory gives the person with this data file.
std::string NameOf(const DataSet& d, const std::string& stem) {
    // The first match wins, so a data file shared by two people is shown under the name listed
    // first. Padding and case are ignored in the comparison.
    for (const PersonEntry& p : d.people)
        if (AsciiUpper(TrimRight(p.record.dataFileName)) == AsciiUpper(stem))
            return FileText(TrimRight(p.record.firstName) + " " + TrimRight(p.record.lastName));
    // An empty name tells PageHead and BuildPage to fall back on other words.
    return "";
}

// Only a page this command wrote is replaced; anything else under the name is the user's.
bool OwnPage(const std::string& old) {
    // The mark as the command writes it, not the name anywhere: a page of the user's may mention it.
    const std::string head = old.substr(0, 400);
    // The whole tag has to match what PageHead and ReportAll write. If Generator or the tag
    // changes, pages written earlier are no longer recognised and will not be replaced.
    if (head.starts_with("<!DOCTYPE html>"))
        return head.find("<meta name=\"generator\" content=\"" + std::string(Generator) + "\">") !=
               std::string::npos;
    // A bare picture has its mark in a comment. A file that begins in neither way, an empty one
    // included, is not taken as the command's own.
    return head.starts_with("<svg ") &&
           head.find("<!-- " + std::string(Generator) + " -->") != std::string::npos;
}

// OwnPage is handed over as the judge of what may already be under that name. A failure is
// reported here, so callers only pass on the status.
bool WritePage(Run& r, const std::string& path, const std::string& text) {
    std::string problem;
    if (WriteUserFile(path, text, OwnPage, problem)) return true;
    Says(r, "could not write " + HostText(path) + ": " + problem);
    return false;
}

// A data file name as a file name of the folder --all writes, and as a link to it.
std::string PageName(const std::string& stem) {
    // In upper case, so that stems differing only in case share one page; ReportAll uses this name
    // to see whether the page is already written.
    return FileText(AsciiUpper(stem)) + ".html";
}

// Percent-encodes byte by byte: "A B.html" becomes "A%20B.html". The loop variable is unsigned
// because std::isalnum must not get a negative value and %02X must give two digits, which just fit
// the buffer with the sign and the final zero.
std::string Href(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// One person's failure does not stop the others: it is noted in that person's index row and makes
// the final status StatusWrong.
int ReportAll(Run& r, DataSet& d, const std::string& folder, int year) {
    // The directory is read before the folder is made, so a directory that cannot be read leaves
    // no empty folder behind.
    if (!Needs(r, d, [&] { return d.ReadPersonnel(); })) return StatusWrong;
    std::string problem;
    if (!MakeUserFolder(folder, problem)) {
        Says(r, "could not use the folder " + HostText(folder) + ": " + problem + "; nothing was written");
        return StatusWrong;
    }
    std::string rows;
    // Holds the names of pages that were really written. If a shared file's page failed for one
    // person, it is tried again for the next.
    std::vector<std::string> written;
    bool allWritten = true;
    for (const PersonEntry& p : d.people) {
        const std::string stem = TrimRight(p.record.dataFileName);
        const std::string who = FileText(TrimRight(p.record.firstName) + " " + TrimRight(p.record.lastName));
        std::string cell;
        const std::string name = PageName(stem);
        // Checked before the name is used to read a data file or write a page.
        if (!IsUsableDataFileName(stem)) {
            cell = "no page: the data file name \"" + Escape(FileText(stem)) + "\" cannot be used";
            Says(r, "no page for " + who + ": the data file name \"" + FileText(stem) + "\" cannot be used");
            allWritten = false;
        } else if (std::find(written.begin(), written.end(), name) != written.end()) {
            // The page is not built twice for a shared data file; the row links to the one already
            // there.
            cell = "<a href=\"" + Href(name) + "\">" + Escape(name) + "</a> (shared)";
        } else {
            std::string bytes;
            if (!Needs(r, d, [&] { return d.ReadPersonData(stem, bytes, PeopleHint); })) {
                cell = "no page: the data file cannot be used (nutrona-util check says why)";
                allWritten = false;
            } else {
                // The page gets its name from NameOf, so for a shared file it shows the first
                // person listed, while the index row below shows this one.
                const Page page =
                    BuildPage({NameOf(d, stem), d.PeopleFile(stem + ".PRS")}, bytes, year, false);
                if (WritePage(r, folder + "/" + name, page.text)) {
                    written.push_back(name);
                    cell = "<a href=\"" + Href(name) + "\">" + Escape(name) + "</a> (" +
                           std::to_string(page.withRecords) +
                           (page.withRecords == 1 ? " day with records)" : " days with records)");
                } else {
                    cell = "no page: it could not be written";
                    allWritten = false;
                }
            }
        }
        // Each person gets a row, with or without a page. The cell is already markup, so it is not
        // escaped again.
        rows += "<tr><td>" + std::to_string(p.number) + "</td><td>" + Escape(who) + "</td><td>" +
                Escape(d.PeopleFile(stem + ".PRS")) + "</td><td>" + cell + "</td></tr>\n";
    }
    std::string index =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<meta "
        "name=\"generator\" content=\"" +
        std::string(Generator) + "\">\n<title>Reports " + std::to_string(year) + "</title>\n<style>\n" +
        Style + "</style>\n</head>\n<body>\n";
    index +=
        "<h1>Reports of " + std::to_string(year) + "</h1>\n<p class=\"facts\">" +
        Escape(d.PeopleFile("DIETPRS.PRS")) + " &middot; " + std::to_string(d.people.size()) +
        (d.people.size() == 1 ? " person" : " people") +
        "</p>\n<table>\n<thead><tr><th>Number</th><th>Name</th><th>Data file</th><th>Page</th></tr></thead>\n"
        "<tbody>\n" +
        rows + "</tbody>\n</table>\n</body>\n</html>\n";
    // The index comes last because its rows tell how each page turned out. It is written even when
    // some pages failed.
    if (!WritePage(r, folder + "/index.html", index)) return StatusWrong;
    return allWritten ? StatusGood : StatusWrong;
}

}  // namespace

// Arguments are checked in full before a data file is read. The page goes to the --output file if
// one is given, otherwise to standard output unless that is a terminal.
int ReportCommand(Run& r, Files& files, Clock& clock, const std::vector<std::string>& args) {
    std::string person, yearText, output, all;
    bool yearGiven = false, svgOnly = false, outputGiven = false, allGiven = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--year") {
            if (i + 1 >= args.size()) return UsageError(r, "--year needs a year, such as 2026");
            yearText = args[++i];
            yearGiven = true;
        } else if (args[i] == "--svg") {
            svgOnly = true;
        } else if (args[i] == "--output") {
            // An empty name is refused here, as for --all, so that a script's unset variable gives
            // a usage message.
            if (i + 1 >= args.size() || args[i + 1].empty())
                return UsageError(r, "--output needs a FILE to write the page to");
            output = args[++i];
            outputGiven = true;
        } else if (args[i] == "--all") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return UsageError(r, "--all needs a DIRECTORY to write the pages to");
            all = args[++i];
            allGiven = true;
        } else if (person.empty() && !args[i].starts_with("-")) {
            person = args[i];
        } else {
            return UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
        }
    }
    // --all settles whose pages are made, where they go and that they are HTML, so the arguments
    // for those choices are refused, not ignored.
    if (allGiven && (!person.empty() || outputGiven || svgOnly))
        return UsageError(
            r, "--all writes every person's page and an index; it takes no PERSON, --output or --svg");
    if (!allGiven && person.empty())
        return UsageError(r, "report needs a PERSON (a data file name or a number), or --all DIRECTORY");
    // This year is the default; YearArgument replaces it when --year is given.
    int status = 0, year = clock.Today().year;
    if (yearGiven && !YearArgument(r, yearText, year, status)) return status;
    if (!allGiven && !PersonArgumentUsable(r, person, status)) return status;

    DataSet d(files);
    if (!Needs(r, d, [&] { return d.ReadConfiguration(); })) return StatusWrong;
    if (allGiven) return ReportAll(r, d, all, year);
    std::string stem, bytes;
    if (!DataFileOfPerson(r, d, person, stem)) return StatusWrong;
    if (!Needs(r, d, [&] { return d.ReadPersonData(stem, bytes, PeopleHint); })) return StatusWrong;
    // The directory is needed just for the name on the page. Where it lists nobody, NameOf gives
    // an empty name and the page is still made.
    if (d.people.empty()) d.ReadPersonnel();
    const Page page = BuildPage({NameOf(d, stem), d.PeopleFile(stem + ".PRS")}, bytes, year, svgOnly);
    // Comes before the terminal check, since a page sent to a file does not touch the terminal.
    if (outputGiven) return WritePage(r, output, page.text) ? StatusGood : StatusWrong;
    // Markup on a terminal is of no use to anyone: say where a browser can have the page.
    if (r.out.Terminal()) {
        // Repeats the arguments as given, so the suggested commands make the same page; --year is
        // added only if it was typed.
        const std::string again = "nutrona-util report " + HostText(person) +
                                  (yearGiven ? " --year " + std::to_string(year) : "") +
                                  (svgOnly ? " --svg" : "");
        const std::string file = HostText(AsciiUpper(person)) + (svgOnly ? ".svg" : ".html");
        Says(r, std::string("the page is ") + (svgOnly ? "SVG" : "HTML") +
                    " for a browser, so it is not written to the terminal; write it to a file:\n  " + again +
                    " > " + file + "\n  " + again + " --output " + file);
        // Counts as a usage error, as no page was delivered.
        return StatusUsage;
    }
    r.out << page.text;
    return StatusGood;
}

}  // namespace nu
