/*
 * Cuts fixed-length records out of a file already held in memory and counts the whole ones,
 * treating a record length below 1 as zero.
 */
#include "files/records.h"

namespace nu {

std::string RecordOfFile(const std::string& fileBytes, long n, int recordLength, bool* pastEnd) {
    const size_t length = recordLength > 0 ? static_cast<size_t>(recordLength) : 0;
    std::string out(length, '\0');
    bool past = n < 1;
    if (n >= 1) {
        const size_t from = static_cast<size_t>(n - 1) * length;
        if (from < fileBytes.size()) fileBytes.copy(out.data(), length, from);
        // A partly held record also counts: record 2 of 68 bytes in a 100-byte file ends at 136.
        past = from + length > fileBytes.size();
    }
    if (pastEnd) *pastEnd = past;
    return out;
}

long RecordsInBytes(const std::string& fileBytes, int recordLength) {
    return recordLength > 0 ? static_cast<long>(fileBytes.size() / static_cast<size_t>(recordLength)) : 0;
}

}  // namespace nu
