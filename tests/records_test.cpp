// A file read whole and cut into records must give every record exactly as the file slot reads it
// from the open file: the commands that need no screen rely on it to see what the screens see.
#include "files/records.h"

#include <gtest/gtest.h>

#include "builders.h"
#include "files/config.h"
#include "fixture.h"
#include "healthy_files.h"
#include "store/config.h"
#include "store/trap.h"

namespace nu::test {
namespace {

TEST(RecordOfFile, GivesWhatTheOpenFileGivesForEverySizeAndRecord) {
    std::string bytes;
    for (int i = 0; i < 150; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
    for (size_t size : {0, 1, 67, 68, 69, 135, 136, 137, 150}) {
        Fixture f;
        const std::string file = bytes.substr(0, size);
        f.write("R.DAT", file);
        ASSERT_TRUE(f.files.OpenRecords("R.DAT", 68).ok());
        EXPECT_EQ(RecordsInBytes(file, 68), f.files.RecordsInFile()) << size;
        for (long n = 1; n <= 4; ++n) {
            std::string fromSlot;
            bool slotPast = false, wholePast = false;
            ASSERT_TRUE(f.files.ReadRecord(n, fromSlot, &slotPast).ok());
            EXPECT_EQ(RecordOfFile(file, n, 68, &wholePast), fromSlot) << size << " record " << n;
            EXPECT_EQ(wholePast, slotPast) << size << " record " << n;
        }
        f.files.Close();
    }
}

// ReadConfig and the decoder of a whole file take the same fields, and refuse the same files.
TEST(DecodeConfigFile, AgreesWithReadConfig) {
    const std::string healthy = build::ConfigFile(HealthyConfig());
    std::string badPassword = healthy;
    badPassword[68 + 50] = '\x10';
    build::Config old = HealthyConfig();
    old.version = "VERSION 3.0";
    build::Config marked = HealthyConfig();
    marked.notConfigured = true;
    for (const std::string& file : {healthy, healthy.substr(0, 271), healthy.substr(0, 272), badPassword,
                                    build::ConfigFile(old), build::ConfigFile(marked), std::string()}) {
        Fixture f;
        f.write(Cnf, file);
        ReadConfig(f.state, MissingFile::Silent);
        f.files.Close();
        const ConfigContents c = DecodeConfigFile(file);
        SCOPED_TRACE(file.size());
        EXPECT_EQ(c.Usable(), f.state.config.ConfigCurrent);
        EXPECT_EQ(c.configured, f.state.config.Configured == ConfiguredMark::Configured);
        if (!c.Usable()) continue;
        const ConfigRecord& a = c.values;
        const ConfigRecord& b = f.state.config.Config;
        EXPECT_EQ(a.masterPassword, b.masterPassword);
        EXPECT_EQ(a.defaultPassword, b.defaultPassword);
        EXPECT_EQ(a.defaultLastName, b.defaultLastName);
        EXPECT_EQ(a.defaultFirstName, b.defaultFirstName);
        EXPECT_EQ(a.defaultDataFile, b.defaultDataFile);
        EXPECT_EQ(a.passwordRequired, b.passwordRequired);
        EXPECT_EQ(a.foodPath, b.foodPath);
        EXPECT_EQ(a.peoplePath, b.peoplePath);
    }
}

}  // namespace
}  // namespace nu::test
