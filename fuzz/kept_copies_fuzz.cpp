// Any names in a backup folder and any KEPT.LOG: the listing never ends the run, lists only regular
// files named as copies, newest first; the log written anew holds only sound lines of copies still
// there and reads back the same; a prune never takes the newest copy of a file.
// Input: the folder's names, one a line, then a NUL, then the log's text.
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/disk/kept_log.h"

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

void Check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string names = input.substr(0, nul),
                      log = nul == std::string::npos ? "" : input.substr(nul + 1);
    std::vector<nu::FolderEntry> entries;
    std::set<std::string> present;
    for (size_t at = 0; at <= names.size();) {
        size_t end = names.find('\n', at);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(at, end - at);
        at = end + 1;
        if (name.empty()) continue;
        // Every third name a folder or a link: never a copy.
        entries.push_back({name, entries.size() % 3 != 2, static_cast<long long>(name.size())});
        present.insert(name);
    }

    std::vector<std::string> passedOver;
    const std::vector<nu::KeptCopy> copies = nu::KeptCopiesOf(entries, log, &passedOver);
    const nu::KeptLogText parsed = nu::ParseKeptLog(log);
    std::map<std::string, bool> regular;
    for (const nu::FolderEntry& e : entries) regular[e.name] = regular[e.name] || e.regular;
    for (size_t i = 0; i < copies.size(); ++i) {
        const nu::KeptCopy& c = copies[i];
        Check(regular.count(c.name) && regular[c.name]);
        // The name, or the long name the log gives a short one, is the file and the stamp.
        const auto note = parsed.notes.find(c.name);
        const std::string longName =
            nu::ShortCopyNumber(c.name) >= 0 && note != parsed.notes.end() ? note->second.longName : c.name;
        Check(longName == c.file + "." + c.stamp);
        std::string file, stamp;
        Check(nu::SplitCopyName(longName, file, stamp) && file == c.file && stamp == c.stamp);
        Check(!nu::StampAfter(c.stamp, c.stamp));
        if (i > 0) {
            const nu::KeptCopy& before = copies[i - 1];
            Check(!nu::StampAfter(c.stamp, before.stamp));
            Check(before.stamp != c.stamp || before.name <= c.name);
        }
    }

    // Written anew, the log holds sound lines of copies still there (and the highest short number).
    const std::string compact = nu::CompactKeptLog(log, present);
    const nu::KeptLogText again = nu::ParseKeptLog(compact);
    Check(again.badLines.empty());
    Check(compact.size() <= log.size() + 1);
    Check(nu::CompactKeptLog(compact, present) == compact);
    for (const auto& [name, kept] : again.notes) {
        const auto was = parsed.notes.find(name);
        Check(was != parsed.notes.end() && was->second.why == kept.why &&
              was->second.longName == kept.longName);
    }
    for (const auto& [name, note] : parsed.notes)
        if (present.count(name)) Check(again.notes.count(name) == 1);

    // A prune at any cutoff keeps the newest copy of every file.
    for (const std::string& cutoff :
         {std::string("9999-12-31T235959"),
          copies.empty() ? std::string("0000-01-01T000000") : copies.back().stamp}) {
        std::set<size_t> gone;
        for (size_t i : nu::CopiesToPrune(copies, cutoff)) gone.insert(i);
        std::set<std::string> seen;
        for (size_t i = 0; i < copies.size(); ++i)
            if (seen.insert(Upper(copies[i].file)).second) Check(!gone.count(i));
        for (size_t i : gone) Check(i < copies.size() && copies[i].stamp.compare(0, 17, cutoff, 0, 17) < 0);
    }
    return 0;
}
