#include "files/format.h"

#include <cstring>

#include "platform/cp437.h"
#include "text.h"

namespace nu {

bool VersionCompatible(const std::string& versionText) {
    // A text shorter than the compared part cannot carry the suite's version.
    return versionText.size() >= 10 && versionText.compare(0, 10, ProgramVersionText, 10) == 0;
}

Refusal FirstRefusal(const Findings& findings) {
    for (const Finding& f : findings)
        if (f.refusal != Refusal::None) return f.refusal;
    return Refusal::None;
}

std::string FindingLine(const Finding& f) {
    return f.file + (f.record > 0 ? " record " + std::to_string(f.record) : "") + ": " + f.text;
}

std::string FileText(const std::string& cp437) {
    std::string out;
    out.reserve(cp437.size());
    // Printable ASCII is its own glyph in the set: most names and texts are nothing else.
    for (char c : cp437) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x20 && byte < 0x7F)
            out += c;
        else
            out += Cp437Glyph(byte);
    }
    return out;
}

std::string QuotedText(const std::string& cp437) {
    return "\"" + FileText(TrimRight(cp437)) + "\"";
}

std::string IncompatibleText(const std::string& versionText) {
    return "version " + QuotedText(versionText) +
           " is not compatible: its first 10 characters must be \"VERSION 2.\"";
}

std::string CountOf(long n, const std::string& singular) {
    return std::to_string(n) + " " + singular + (n == 1 ? "" : "s");
}

}  // namespace nu
