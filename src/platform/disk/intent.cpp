/*
 * Writes and reads the record that lets a broken-off change be finished or undone, and judges
 * which state a file was left in. EncodeIntent lays out text lines, then the old bytes by length,
 * then a digest line over all before it. DecodeIntent checks that last line first and only then
 * parses, in the same fixed order. JudgeIntent compares what stands on the disk with the two
 * states the record describes.
 */
#include "platform/disk/intent.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "platform/disk/save.h"

namespace nu {

namespace {

std::string Hex(uint64_t v) {
    // The width is fixed at 16 digits plus the ending zero; SealLength (4 + 16 + 1) counts on it.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
    return buf;
}

constexpr size_t SealLength = 21;  // "end " + 16 hex digits + "\n"

// A newline is refused because names stand on lines of their own in the record.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && name.find('\n') == std::string::npos;
}

bool SameAs(bool exists, const std::string& bytes, bool wantExists, size_t size, uint64_t hash) {
    if (exists != wantExists) return false;
    // Two absent files are the same, whatever size and hash say.
    return !exists || (bytes.size() == size && Digest(bytes) == hash);
}

}  // namespace

uint64_t Digest(const std::string& bytes) {
    // The sum wraps modulo 2^64 by design of unsigned arithmetic. The result is stored in records,
    // so other constants would make records already on disk fail their seal.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string EncodeIntent(const Intent& in) {
    std::string text = "NUTRONA INTENT 1\nname " + in.name + "\nhow " + (in.inPlace ? "in-place" : "swap") +
                       "\nold " + (in.oldExisted ? "1 " : "0 ") + std::to_string(in.oldBytes.size()) + " " +
                       Hex(Digest(in.oldBytes)) + "\nnew " + std::to_string(in.newSize) + " " +
                       Hex(in.newHash) + "\n";
    for (const std::string& g : in.gone) text += "gone " + g + "\n";
    text += "data\n" + in.oldBytes + "\n";
    return text + "end " + Hex(Digest(text)) + "\n";
}

bool DecodeIntent(const std::string& text, Intent& out) {
    if (text.size() < SealLength) return false;
    const std::string body = text.substr(0, text.size() - SealLength);
    if (text.compare(body.size(), SealLength, "end " + Hex(Digest(body)) + "\n") != 0) return false;
    size_t at = 0;
    auto line = [&](std::string& l) {
        const size_t nl = body.find('\n', at);
        if (nl == std::string::npos) return false;
        l = body.substr(at, nl - at);
        at = nl + 1;
        return true;
    };
    std::string l, oldHash;
    unsigned long long oldSize = 0, newSize = 0;
    char hashText[17] = {};
    int oldFlag = 0;
    if (!line(l) || l != "NUTRONA INTENT 1") return false;
    if (!line(l) || l.rfind("name ", 0) != 0) return false;
    out.name = l.substr(5);
    if (!line(l) || (l != "how swap" && l != "how in-place")) return false;
    out.inPlace = l == "how in-place";
    if (!line(l) || std::sscanf(l.c_str(), "old %d %llu %16s", &oldFlag, &oldSize, hashText) != 3)
        return false;
    oldHash = hashText;
    if (!line(l) || std::sscanf(l.c_str(), "new %llu %16s", &newSize, hashText) != 2) return false;
    out.newHash = std::strtoull(hashText, nullptr, 16);
    out.newSize = static_cast<size_t>(newSize);
    out.gone.clear();
    // When the lines run out, `l` keeps its last value, which is not "data", so the test below
    // refuses the record.
    while (line(l) && l.rfind("gone ", 0) == 0) {
        out.gone.push_back(l.substr(5));
        if (!PlainName(out.gone.back())) return false;
    }
    if (l != "data") return false;
    // The old bytes may hold newlines, so they are taken by length: they and one closing newline
    // must fill the body exactly.
    if (oldSize > MaxKeptBytes || at + oldSize + 1 != body.size()) return false;
    out.oldBytes = body.substr(at, static_cast<size_t>(oldSize));
    out.oldExisted = oldFlag == 1;
    // `out` is already filled in here, so after a false result its contents mean nothing.
    return PlainName(out.name) && Hex(Digest(out.oldBytes)) == oldHash;
}

IntentVerdict JudgeIntent(const Intent& in, bool exists, const std::string& found) {
    // New is asked first: where old and new bytes are equal, the change counts as made.
    if (SameAs(exists, found, true, in.newSize, in.newHash)) return IntentVerdict::New;
    if (SameAs(exists, found, in.oldExisted, in.oldBytes.size(), Digest(in.oldBytes)))
        return IntentVerdict::Old;
    return IntentVerdict::Neither;
}

}  // namespace nu
