// Any bytes from the terminal, in any chunks, through each key source: the decoder must not crash,
// must give at most one item per byte, and must be empty once the rest is given up on.
#include <cstdlib>
#include <string_view>

#include "platform/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto source = static_cast<nu::KeySource>(data[0] % 3);
    const size_t chunk = data[1] % 16 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    nu::KeyDecoder decoder(source);
    decoder.SetLocks(data[0] & 8, data[0] & 16);
    decoder.SetHeld(data[0] & 64, false, false);
    if (data[0] & 32) decoder.TrustLockBits();
    size_t items = 0;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        decoder.Feed(bytes.substr(at, chunk));
        while (decoder.Next().kind != nu::Decoded::None)
            if (++items > bytes.size()) std::abort();
    }
    for (int round = 0; round < 64 && decoder.Pending(); ++round) {
        decoder.Expire();
        while (decoder.Next().kind != nu::Decoded::None)
            if (++items > bytes.size()) std::abort();
    }
    if (decoder.Pending()) std::abort();
    return 0;
}
