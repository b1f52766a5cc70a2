// Any text as the settings file: parsing must not crash; a refusal names the file and its line, and
// when the refused line sets a password, the message does not repeat the value given.
#include <cstdlib>
#include <string>

#include "files/settings_file.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    nu::Settings settings;
    std::string error;
    if (nu::ParseSettings(text, "NUTRUTIL.INI", "/fuzz/cwd", settings, error)) return 0;
    const std::string prefix = "NUTRUTIL.INI line ";
    if (error.compare(0, prefix.size(), prefix) != 0) std::abort();
    const long lineNo = std::strtol(error.c_str() + prefix.size(), nullptr, 10);
    // The refused line.
    size_t pos = 0;
    for (long n = 1; n < lineNo && pos != std::string::npos; ++n) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    if (pos == std::string::npos) std::abort();
    const std::string line = text.substr(pos, text.find('\n', pos) - pos);
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return 0;
    const std::string key = Upper(Trim(line.substr(0, eq)));
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    if (key != "DEFAULTMASTERPASSWORD" && key != "DEFAULTPERSONPASSWORD") return 0;
    // A refusal of the value itself (not of the key as written, which the message may quote):
    // what it says besides the setting's own name.
    std::string said = error.substr(error.find(':') + 2);
    if (said.rfind("DefaultMasterPassword", 0) != 0 && said.rfind("DefaultPersonPassword", 0) != 0) return 0;
    for (const char* name : {"DefaultMasterPassword", "DefaultPersonPassword"})
        for (size_t at; (at = said.find(name)) != std::string::npos;)
            said.erase(at, std::string(name).size());
    if (value.size() >= 4 && said.find(value) != std::string::npos) std::abort();
    return 0;
}
