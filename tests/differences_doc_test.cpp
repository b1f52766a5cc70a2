// docs/differences.md is the one list of what a user meets that the DOS program did otherwise; the
// manual page repeats its entries. Each entry names the tests that show it, so a list that names a
// test nobody wrote, or a manual page that drifts from the list, fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace nu::test {
namespace {

std::string ReadSource(const std::string& path) {
    std::ifstream in(std::string(NU_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string WithoutTrailingStop(std::string title) {
    while (!title.empty() && (title.back() == '.' || title.back() == ',')) title.pop_back();
    return title;
}

struct Entry {
    std::string title;
    std::vector<std::string> tests;
};

// An entry is a list item that starts with its title in bold; the tests it names are the
// backquoted Suite.Name words up to the next entry.
std::vector<Entry> ListEntries(const std::string& page) {
    std::vector<Entry> entries;
    const std::regex title(R"(^- \*\*([^*]+)\*\*)");
    const std::regex test(R"(`([A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*)\.([A-Z][A-Za-z0-9]*[a-z][A-Za-z0-9]*)`)");
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, title)) entries.push_back({WithoutTrailingStop(m[1].str()), {}});
        if (entries.empty()) continue;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), test); it != std::sregex_iterator();
             ++it)
            entries.back().tests.push_back((*it)[1].str() + "." + (*it)[2].str());
    }
    return entries;
}

std::vector<std::string> ManualEntries(const std::string& man) {
    std::vector<std::string> titles;
    const size_t from = man.find(".SH DIFFERENCES FROM THE DOS PROGRAM\n");
    if (from == std::string::npos) return titles;
    const size_t to = man.find("\n.SH ", from + 1);
    std::istringstream in(man.substr(from, to == std::string::npos ? std::string::npos : to - from));
    std::string previous;
    const std::regex bold(R"re(^\.B "([^"]+)"$)re");
    for (std::string line; std::getline(in, line); previous = line) {
        std::smatch m;
        if (previous == ".TP" && std::regex_match(line, m, bold))
            titles.push_back(WithoutTrailingStop(m[1].str()));
    }
    return titles;
}

std::set<std::string> TestsInTheTree() {
    std::set<std::string> names;
    const std::regex test(R"(\bTEST(?:_F|_P)?\(\s*([A-Za-z0-9_]+),\s*([A-Za-z0-9_]+)\))");
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(std::string(NU_SOURCE_DIR) + "/tests")) {
        if (e.path().extension() != ".cpp") continue;
        const std::string text = ReadSource(std::filesystem::relative(e.path(), NU_SOURCE_DIR).string());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), test); it != std::sregex_iterator();
             ++it)
            names.insert((*it)[1].str() + "." + (*it)[2].str());
    }
    return names;
}

TEST(DifferencesList, EveryEntryNamesTestsThatExistAndTheManualPageListsTheSame) {
    const std::vector<Entry> entries = ListEntries(ReadSource("docs/differences.md"));
    ASSERT_GE(entries.size(), 4u) << "docs/differences.md lists no entries";
    const std::set<std::string> tests = TestsInTheTree();
    ASSERT_TRUE(tests.count("DifferencesList.EveryEntryNamesTestsThatExistAndTheManualPageListsTheSame"));
    std::vector<std::string> titles;
    for (const Entry& e : entries) {
        titles.push_back(e.title);
        EXPECT_FALSE(e.tests.empty()) << "an entry that names no test: " << e.title;
        for (const std::string& t : e.tests) EXPECT_TRUE(tests.count(t)) << e.title << ": no test " << t;
    }
    EXPECT_EQ(ManualEntries(ReadSource("man/nutrona-util.1")), titles)
        << "the manual page's DIFFERENCES FROM THE DOS PROGRAM and docs/differences.md list other entries";
}

}  // namespace
}  // namespace nu::test
