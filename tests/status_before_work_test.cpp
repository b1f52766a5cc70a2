// The status texts the screens print before they go to the disk reach the terminal before the
// disk work starts: every file operation first hands the screen to whoever shows it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/config.h"
#include "fixture.h"
#include "healthy_files.h"
#include "shell/shell.h"
#include "store/config.h"
#include "store/trap.h"

namespace nu::test {
namespace {

std::string Shown(const TextScreen& s) {
    std::string all;
    for (int r = 1; r <= TextScreen::Rows; ++r) all += s.RowText(r) + "\n";
    return all;
}

TEST(StatusBeforeWork, EachStatusTextIsOnTheScreenHandedOutBeforeTheDiskWork) {
    struct Case {
        const char* status;
        std::function<void(Fixture&)> run;
    };
    const Case cases[] = {
        {"Checking Configuration File", [](Fixture& f) { StartUp(f.state); }},
        {"SAVING CHANGES",
         [](Fixture& f) {
             OpenConfigFile(f.state, MissingFile::Ask);
             WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Fixture f;
        WriteHealthyFiles(f);
        std::vector<std::string> handedOut;
        f.files.BeforeWork([&] { handedOut.push_back(Shown(f.screen)); });
        try {
            c.run(f);
        } catch (const KeysExhausted&) {
        }
        ASSERT_FALSE(handedOut.empty()) << "no file operation handed the screen out first";
        size_t first = 0;
        while (first < handedOut.size() && handedOut[first].find(c.status) == std::string::npos) ++first;
        EXPECT_LT(first, handedOut.size()) << "never handed out with the status text; last:\n"
                                           << handedOut.back();
        // The screen that is left at the end has moved on; the status was seen on the way.
    }
}

}  // namespace
}  // namespace nu::test
