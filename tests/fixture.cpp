/*
 * Gives each test a fresh temporary directory, a queue of scripted keys, and helpers that move
 * file and screen contents between test and program. That directory is the program's current one,
 * so the relative paths given here and the files the program opens meet there. Keys must be queued
 * by the time the program asks, since a request on an empty queue throws.
 */
#include "fixture.h"

#include <cstdlib>
#include <sstream>

namespace nu::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nutrona-test-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

TempDir::~TempDir() {
    // A test may have taken rights from the directory, which would block its removal; errors go to
    // ec because a destructor must not throw.
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
}

Fixture::Fixture() : Fixture(Settings{}) {}

// The environment variable is process-wide, so the fixture built last decides it for the whole
// test program.
Fixture::Fixture(Settings s)
    : settings(std::move(s)),
      files(settings.hostDirs, dir.path().string()),
      state(screen, keyboard, files, clock, process, settings) {
    // The commands read the user's own settings file: the test's, never the machine's.
    ::setenv("XDG_CONFIG_HOME", (dir.path() / UserConfig).c_str(), 1);
}

void Fixture::keys(const std::vector<KeyItem>& items) {
    for (const auto& item : items) {
        if (const auto* text = std::get_if<std::string>(&item)) {
            for (char c : *text) keyboard.queue.push_back(key::Char(c));
        } else {
            keyboard.queue.push_back(std::get<KeyEvent>(item));
        }
    }
}

void Fixture::write(const std::string& relPath, const std::string& bytes) {
    auto p = host(relPath);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string; exists tells the two apart.
std::string Fixture::read(const std::string& relPath) const {
    std::ifstream in(host(relPath), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Fixture::exists(const std::string& relPath) const {
    return std::filesystem::exists(host(relPath));
}

void Fixture::mkdir(const std::string& relPath) const {
    std::filesystem::create_directories(host(relPath));
}

std::string Fixture::row(int r) const {
    std::string t = screen.RowText(r);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

std::string Fixture::dump() const {
    std::string out;
    for (int r = 1; r <= TextScreen::Rows; ++r) {
        char label[16];  // room for any int: -Og cannot see that r stays small
        std::snprintf(label, sizeof label, "%2d|", r);
        out += label + screen.RowText(r) + "|\n";
    }
    return out;
}

}  // namespace nu::test
