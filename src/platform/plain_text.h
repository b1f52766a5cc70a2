#pragma once
// Text from files and settings on its way to standard error, where a terminal would act on it.
#include <string>
#include <string_view>

namespace nu {

// Control bytes (0x00-0x1F, 0x7F), C1 controls (0x80-0x9F, raw or UTF-8 encoded) and bytes that are
// no valid UTF-8 come out as \xHH; valid UTF-8 text stays as it is.
std::string EscapeControls(std::string_view text);

}  // namespace nu
