#include "commands/report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "calendar.h"
#include "commands/output.h"
#include "files/records.h"
#include "text.h"

namespace nu {

namespace {

struct Series {
    const char* key;
    const char* label;
    const char* colour;
    std::vector<double> values;  // by day from 1; < -1e8 where there is no value
};

constexpr double None = -1e9;
constexpr int ChartWidth = 720, ChartHeight = 230, Left = 56, Right = 12, Top = 28, Bottom = 30;
const char* const Months[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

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

std::string Num(double v, int decimals = 1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string Chart(const std::string& id, const std::string& title, int year,
                  const std::vector<Series>& series, int yOffset) {
    const int days = DayOfYear(year, 12, 31);
    double lo = 1e18, hi = -1e18;
    for (const Series& s : series)
        for (double v : s.values)
            if (v > None / 2) lo = std::min(lo, v), hi = std::max(hi, v);
    if (lo > hi) lo = 0, hi = 1;
    if (lo == hi) lo -= 1, hi += 1;
    double step = 1;
    for (const double m :
         {1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0})
        if ((hi - lo) / m <= 6) {
            step = m;
            break;
        }
    lo = FloorOf(lo / step) * step;
    hi = -FloorOf(-hi / step) * step;
    const double w = ChartWidth - Left - Right, h = ChartHeight - Top - Bottom;
    auto x = [&](int day) { return Left + w * (day - 0.5) / days; };
    auto y = [&](double v) { return Top + h * (hi - v) / (hi - lo); };
    std::string o = "<g id=\"" + id + "\" transform=\"translate(0," + std::to_string(yOffset) + ")\">\n";
    o += "<text class=\"title\" x=\"" + std::to_string(Left) + "\" y=\"16\">" + Escape(title) + "</text>\n";
    o += "<rect class=\"frame\" x=\"" + std::to_string(Left) + "\" y=\"" + std::to_string(Top) +
         "\" width=\"" + Num(w, 0) + "\" height=\"" + Num(h, 0) + "\"/>\n";
    for (double v = lo; v <= hi + step / 2; v += step)
        o += "<line class=\"grid\" x1=\"" + std::to_string(Left) + "\" x2=\"" + Num(Left + w, 0) +
             "\" y1=\"" + Num(y(v)) + "\" y2=\"" + Num(y(v)) + "\"/><text class=\"axis\" x=\"" +
             std::to_string(Left - 4) + "\" y=\"" + Num(y(v) + 4) + "\" text-anchor=\"end\">" + Num(v, 0) +
             "</text>\n";
    for (int m = 1; m <= 12; ++m) {
        const int first = DayOfYear(year, m, 1);
        const int last = m == 12 ? days + 1 : DayOfYear(year, m + 1, 1);
        o += "<line class=\"month-line\" x1=\"" + Num(x(first) - 0.5 * w / days) + "\" x2=\"" +
             Num(x(first) - 0.5 * w / days) + "\" y1=\"" + std::to_string(Top) + "\" y2=\"" +
             Num(Top + h, 0) + "\"/><text class=\"month\" x=\"" +
             Num((x(first) + x(last)) / 2 - 0.5 * w / days) + "\" y=\"" + Num(Top + h + 16, 0) +
             "\" text-anchor=\"middle\">" + Months[m - 1] + "</text>\n";
    }
    double legendX = Left + w;
    for (auto it = series.rbegin(); it != series.rend(); ++it) {
        legendX -= 12 + 7.0 * static_cast<double>(std::string(it->label).size()) + 18;
        o += "<line x1=\"" + Num(legendX) + "\" x2=\"" + Num(legendX + 14) +
             "\" y1=\"12\" y2=\"12\" stroke=\"" + it->colour +
             "\" stroke-width=\"3\"/><text class=\"legend\" x=\"" + Num(legendX + 18) + "\" y=\"16\">" +
             Escape(it->label) + "</text>\n";
    }
    for (const Series& s : series) {
        std::string d;
        bool pen = false;
        for (int day = 1; day <= days; ++day) {
            const double v = s.values[static_cast<size_t>(day - 1)];
            if (v < None / 2) {
                pen = false;
                continue;
            }
            d += std::string(pen ? "L" : "M") + Num(x(day)) + "," + Num(y(v)) + " ";
            pen = true;
        }
        // A lone day is a dot, so a day between gaps still shows.
        o += "<path class=\"series\" data-series=\"" + std::string(s.key) + "\" d=\"" + d + "\" stroke=\"" +
             s.colour +
             "\" fill=\"none\" stroke-width=\"2.5\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n";
    }
    return o + "</g>\n";
}

const char* const Style =
    "@page { size: A4; margin: 14mm; }\n"
    "body { font-family: sans-serif; color: #222; margin: 0 auto; max-width: 182mm; }\n"
    "h1 { font-size: 18pt; margin: 0 0 2mm; }\n"
    "p.facts { margin: 0 0 4mm; font-size: 10pt; }\n"
    "svg { width: 100%; height: auto; display: block; break-inside: avoid; }\n"
    "svg .title { font: bold 13px sans-serif; fill: #222; }\n"
    "svg .legend, svg .axis, svg .month { font: 11px sans-serif; fill: #444; }\n"
    "svg .frame { fill: #fff; stroke: #999; }\n"
    "svg .grid { stroke: #e4e4e4; }\n"
    "svg .month-line { stroke: #ccc; stroke-dasharray: 2 3; }\n"
    "table { border-collapse: collapse; width: 100%; font-size: 9.5pt; margin-top: 5mm; break-inside: avoid; "
    "}\n"
    "th, td { border-bottom: 1px solid #ddd; padding: 1.2mm 2mm; text-align: right; }\n"
    "th:first-child, td:first-child { text-align: left; }\n"
    "thead th { border-bottom: 2px solid #888; }\n";

}  // namespace

int ReportCommand(Run& r, Files& files, Clock& clock, const std::vector<std::string>& args) {
    std::string person, yearText;
    bool yearGiven = false, svgOnly = false;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--year") {
            if (i + 1 >= args.size()) return UsageError(r, "--year needs a year, such as 2026");
            yearText = args[++i];
            yearGiven = true;
        } else if (args[i] == "--svg") {
            svgOnly = true;
        } else if (person.empty() && !args[i].starts_with("-")) {
            person = args[i];
        } else {
            return UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
        }
    }
    if (person.empty()) return UsageError(r, "report needs a PERSON: a data file name or a number");
    int status = 0, year = clock.Today().year;
    if (yearGiven && !YearArgument(r, yearText, year, status)) return status;
    if (!PersonArgumentUsable(r, person, status)) return status;

    DataSet d(files);
    if (!Needs(r, d, [&] { return d.ReadConfiguration(); })) return StatusWrong;
    std::string stem, bytes;
    if (!DataFileOfPerson(r, d, person, stem)) return StatusWrong;
    if (!Needs(r, d, [&] { return d.ReadPersonData(stem, bytes, PeopleHint); })) return StatusWrong;
    // The name, where the directory lists someone with this data file.
    std::string name;
    if (d.people.empty()) d.ReadPersonnel();
    for (const PersonEntry& p : d.people) {
        std::string a = TrimRight(p.record.dataFileName), b = stem;
        for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (a == b) {
            name = FileText(TrimRight(p.record.firstName) + " " + TrimRight(p.record.lastName));
            break;
        }
    }

    const int days = DayOfYear(year, 12, 31);
    std::vector<DayRecord> record;
    std::vector<bool> kept;
    for (int n = 1; n <= days; ++n) {
        record.push_back(DecodeDayRecord(RecordOfFile(bytes, n, DayRecordLength)));
        kept.push_back(DayHasRecords(record.back()));
    }
    const long withRecords = std::count(kept.begin(), kept.end(), true);
    auto item = [&](size_t index) {
        std::vector<double> v;
        for (int n = 0; n < days; ++n)
            v.push_back(kept[static_cast<size_t>(n)] ? record[static_cast<size_t>(n)][index] : None);
        return v;
    };
    // The mean of the last 7 days, over the days among them with records.
    std::vector<double> eaten = item(3), mean;
    for (int n = 0; n < days; ++n) {
        double sum = 0;
        int count = 0;
        for (int k = std::max(0, n - 6); k <= n; ++k)
            if (eaten[static_cast<size_t>(k)] > None / 2) sum += eaten[static_cast<size_t>(k)], ++count;
        mean.push_back(kept[static_cast<size_t>(n)] && count ? sum / count : None);
    }
    const std::vector<Series> calories = {{"eaten", "Calories eaten", "#c0392b", eaten},
                                          {"used", "Calories used", "#2471a3", item(1)},
                                          {"mean", "Eaten, 7-day mean", "#7d3c98", mean}};
    const std::vector<Series> weight = {{"weight", "Weight", "#1e8449", item(2)}};
    const std::vector<Series> nutrients = {{"protein", "Protein (g)", "#d35400", item(4)},
                                           {"fat", "Fat (g)", "#b7950b", item(5)},
                                           {"carbohydrates", "Carbohydrates (g)", "#117a65", item(10)}};
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      std::to_string(ChartWidth) + " " + std::to_string(3 * ChartHeight + 20) +
                      "\" role=\"img\">\n";
    if (svgOnly)
        svg += std::string("<style>\n") + Style +
               "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg += Chart("calories", "Calories eaten and used per day", year, calories, 0);
    svg += Chart("weight", "Weight", year, weight, ChartHeight + 10);
    svg += Chart("nutrients", "Protein, fat and carbohydrates (g)", year, nutrients, 2 * ChartHeight + 20);
    svg += "</svg>\n";
    if (svgOnly) {
        r.out << svg;
        return StatusGood;
    }

    const std::string file = d.PeopleFile(stem + ".PRS");
    std::string o = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                    Escape((name.empty() ? file : name) + " " + std::to_string(year)) +
                    "</title>\n<style>\n" + Style + "</style>\n</head>\n<body>\n";
    o += "<h1>" + Escape(name.empty() ? "(not listed in the personnel directory)" : name) + "</h1>\n";
    o += "<p class=\"facts\">Data file " + Escape(file) + " &middot; year " + std::to_string(year) +
         " &middot; " + std::to_string(withRecords) + " of " + std::to_string(days) +
         " days with records</p>\n";
    o += svg;
    o += "<table>\n<thead><tr><th>Month</th><th>Days with records</th><th>Calories eaten</th><th>Calories "
         "used</th>"
         "<th>Weight</th><th>Protein (g)</th><th>Fat (g)</th><th>Carbohydrates "
         "(g)</th></tr></thead>\n<tbody>\n";
    for (int m = 1; m <= 12; ++m) {
        const int first = DayOfYear(year, m, 1), last = m == 12 ? days : DayOfYear(year, m + 1, 1) - 1;
        int count = 0;
        double sums[6] = {};
        const size_t items[6] = {3, 1, 2, 4, 5, 10};
        for (int n = first; n <= last; ++n) {
            if (!kept[static_cast<size_t>(n - 1)]) continue;
            ++count;
            for (int k = 0; k < 6; ++k) sums[k] += record[static_cast<size_t>(n - 1)][items[k]];
        }
        o += "<tr class=\"month\"><td>" + std::string(Months[m - 1]) + "</td><td>" + std::to_string(count) +
             "</td>";
        for (int k = 0; k < 6; ++k)
            o += "<td>" + (count ? Num(sums[k] / count, k == 2 ? 1 : 0) : "&ndash;") + "</td>";
        o += "</tr>\n";
    }
    o +=
        "</tbody>\n</table>\n<p class=\"facts\">Means are over the days with records: a day whose items 2 to "
        "24 are all 0 was never entered, or was set to zero, and counts in none.</p>\n</body>\n</html>\n";
    r.out << o;
    return StatusGood;
}

}  // namespace nu
