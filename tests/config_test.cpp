/*
 * Runs the configuration file's reading and writing against real files in a fresh Fixture, whose
 * program state, disk, clock and screen each test sets up and then inspects. The layout underneath
 * is seven records of 68 bytes, 476 in all, of which the first four hold the settings the program
 * loads. Reading tests prepare bytes with build::ConfigFile, call ReadConfig and look at the flags
 * and the Config record; writing tests fill Config, open or read the file, call WriteConfig and
 * compare the bytes left on the disk. Where a saved file is to be read back, ReadConfig follows in
 * the same fixture.
 */
#include "files/config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "builders.h"
#include "fixture.h"
#include "store/config.h"
#include "store/trap.h"

namespace nu::test {
namespace {

const char* const Cnf = "NU2-FIG.CNF";

// Records count from 1, so record 2 is bytes 68 to 135 and its field at byte 50 is file byte 118.
// A file that ends before the record starts makes substr throw, which is why some tests assert the
// size of 476 first.
std::string Record(const std::string& file, int n) {
    return file.substr(static_cast<size_t>(n - 1) * 68, 68);
}

// A configuration whose every field is told apart from the defaults and from the others.
ConfigRecord Sample() {
    ConfigRecord c;
    c.defaultLastName = "SMITH";
    c.defaultFirstName = "ANNA";
    c.defaultPassword = "OWL";
    c.defaultDataFile = "ANNA01";
    c.masterPassword = "HERON";
    c.passwordRequired = "Y";
    c.foodPath = "C:\\DIET\\FOOD\\";
    c.peoplePath = "B:\\PEOPLE\\";
    return c;
}

// Config values that no file holds, to see whether a read took anything from the file.
ConfigRecord Untouched() {
    ConfigRecord c;
    c.defaultLastName = "KEEP-LAST";
    c.masterPassword = "KEEP-PW";
    c.foodPath = "KEEP:\\";
    return c;
}

// Takes the fields one by one, so a failure names the one that differs. The reserved fields are
// not compared here; tests that care about them look at the record bytes or at the field itself.
void ExpectSameConfig(const ConfigRecord& a, const ConfigRecord& b) {
    EXPECT_EQ(a.defaultLastName, b.defaultLastName);
    EXPECT_EQ(a.defaultFirstName, b.defaultFirstName);
    EXPECT_EQ(a.defaultPassword, b.defaultPassword);
    EXPECT_EQ(a.defaultDataFile, b.defaultDataFile);
    EXPECT_EQ(a.masterPassword, b.masterPassword);
    EXPECT_EQ(a.passwordRequired, b.passwordRequired);
    EXPECT_EQ(a.foodPath, b.foodPath);
    EXPECT_EQ(a.peoplePath, b.peoplePath);
}

// Leftovers of an interrupted replacement would sit next to the file.
int EntriesIn(const std::filesystem::path& dir) {
    int n = 0;
    // The iterator passes over "." and ".." and does not go into subfolders. The entry itself is
    // not read, hence maybe_unused.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

// The offset is 50, so a blank (32) is stored as 82. ScramblePassword keeps the length it is
// given, two characters in and two out, while build::Scramble fills up to the eight bytes of the
// stored field; that is why MAGPIE is passed with two blanks behind it.
TEST(Scrambling, EveryCharacterMovesByTheOffsetAndBack) {
    EXPECT_EQ(ScramblePassword("MAGPIE  "), build::Scramble("MAGPIE"));
    EXPECT_EQ(ScramblePassword("AB").size(), 2u);
    EXPECT_EQ(ScramblePassword(" "), std::string(1, static_cast<char>(' ' + 50)));
    bool ok = false;
    EXPECT_EQ(UnscramblePassword(build::Scramble("WREN"), &ok), "WREN    ");
    EXPECT_TRUE(ok);
    // Every code the editors accept survives the round trip.
    std::string all;
    // Codes 32 to 123 are stored as 82 to 173. Those above 127 are negative where char is signed,
    // so both directions have to work on byte values for the round trip to hold.
    for (int c = 32; c <= 123; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(UnscramblePassword(ScramblePassword(all), &ok), all);
    EXPECT_TRUE(ok);
}

// The limit lies exactly at the offset: a stored 49 would come out as -1 and clears ok, a stored
// 50 comes out as 0 and is accepted. One bad byte among eight good ones is enough. The flag starts
// out as the opposite of what is expected, so a call that never sets it fails the test.
TEST(Scrambling, ByteBelowTheOffsetCannotBeUnscrambled) {
    bool ok = true;
    std::string stored = build::Scramble("ABC");
    stored[5] = static_cast<char>(49);
    UnscramblePassword(stored, &ok);
    EXPECT_FALSE(ok);
    UnscramblePassword(std::string(1, static_cast<char>(50)), &ok);
    EXPECT_TRUE(ok);
}

// The fields do not all come back in the same form. Names and passwords keep the blanks of their
// fields, 25 and 8 wide; the password-required mark loses its padding, and a path loses blanks on
// both sides. Code that compares or joins these values depends on which form it gets. The file is
// also still open afterwards, with records of 68 bytes.
TEST(ReadConfig, LoadsACurrentFileInItsInMemoryForms) {
    Fixture f;
    build::Config c;
    c.lastName = "SMITH";
    c.firstName = "ANNA";
    c.password = "OWL";
    c.dataFile = "ANNA01";
    c.masterPassword = "HERON";
    c.passwordRequired = "Y";
    c.foodPath = "  C:\\DIET\\FOOD\\";
    c.peoplePath = "B:\\PEOPLE\\";
    f.write(Cnf, build::ConfigFile(c));

    ReadConfig(f.state, MissingFile::Silent);

    EXPECT_TRUE(f.state.config.ConfigFound);
    EXPECT_EQ(f.state.config.Configured, ConfiguredMark::Configured);
    EXPECT_TRUE(f.state.config.ConfigCurrent);
    const ConfigRecord& got = f.state.config.Config;
    EXPECT_EQ(got.defaultLastName, "SMITH" + std::string(20, ' '));
    EXPECT_EQ(got.defaultFirstName, "ANNA" + std::string(21, ' '));
    EXPECT_EQ(got.defaultPassword, "OWL     ");
    EXPECT_EQ(got.defaultDataFile, "ANNA01  ");
    EXPECT_EQ(got.masterPassword, "HERON   ");
    EXPECT_EQ(got.passwordRequired, "Y");
    EXPECT_EQ(got.foodPath, "C:\\DIET\\FOOD\\");
    EXPECT_EQ(got.peoplePath, "B:\\PEOPLE\\");
    ASSERT_TRUE(f.files.IsOpen());
    EXPECT_EQ(f.files.OpenDosPath(), Cnf);
    EXPECT_EQ(f.files.RecordLength(), 68);
}

// A version passes when the field begins with "VERSION 2.", in capitals and from its first byte;
// what follows the point does not matter. "VERSION 2" fails because padding puts a blank where the
// point should be. A refused version still counts as a file found and configured, so callers need
// ConfigCurrent to know whether Config was loaded.
TEST(ReadConfig, VersionRule) {
    struct Case {
        std::string version;
        bool compatible;
    } cases[] = {
        {"VERSION 2.3A", true}, {"VERSION 2.7B", true},   {"VERSION 2.", true},
        {"VERSION 3.0", false}, {"version 2.3a", false},  {"Version 2.3A", false},
        {"VERSION 2", false},   {" VERSION 2.3A", false}, {"", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("version \"" + k.version + "\"");
        Fixture f;
        build::Config c;
        c.version = k.version;
        c.lastName = "FROMFILE";
        f.write(Cnf, build::ConfigFile(c));
        // Filled with recognisable values before the read, so that a refused file which overwrote
        // even one field would show.
        f.state.config.Config = Untouched();

        ReadConfig(f.state, MissingFile::Silent);

        EXPECT_TRUE(f.state.config.ConfigFound);
        EXPECT_EQ(f.state.config.Configured, ConfiguredMark::Configured);
        EXPECT_EQ(f.state.config.ConfigCurrent, k.compatible);
        if (k.compatible) {
            EXPECT_EQ(f.state.config.Config.defaultLastName, build::Pad("FROMFILE", 25));
        } else {
            ExpectSameConfig(f.state.config.Config, Untouched());
        }
        EXPECT_TRUE(f.files.IsOpen()) << "the file stays open whatever its version";
    }
}

// The mark is searched for as an exact, case-sensitive run of 14 characters. Behind a
// ten-character date and a blank it fills the field to its last byte, 10 + 1 + 14 = 25, so a
// search that stops one short would miss it. Two blanks between the words make it ordinary text.
TEST(ReadConfig, NotConfiguredMarkAnywhereInTheDateField) {
    struct Case {
        std::string dateField;  // bytes 1-25 of record 2
        bool configured;
    } cases[] = {
        {"NOT CONFIGURED", false},
        {"03-15-1991 NOT CONFIGURED", false},
        {"           NOT CONFIGURED", false},
        {"not configured", true},
        {"NOT  CONFIGURED", true},
        {"03-15-1991", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("date field \"" + k.dateField + "\"");
        Fixture f;
        build::Config c;
        c.savedDate = k.dateField;
        c.lastName = "LOADED";
        f.write(Cnf, build::ConfigFile(c));

        ReadConfig(f.state, MissingFile::Silent);

        EXPECT_EQ(f.state.config.Configured,
                  k.configured ? ConfiguredMark::Configured : ConfiguredMark::NotConfigured);
        EXPECT_TRUE(f.state.config.ConfigCurrent);
        // A file marked not configured is loaded all the same.
        EXPECT_EQ(f.state.config.Config.defaultLastName, build::Pad("LOADED", 25));
    }
}

// The 14 bytes go in at 68 + 25 = 93, over the version. The file therefore stops being current,
// yet is not taken as marked: the two flags are decided from separate fields.
TEST(ReadConfig, MarkPastTheDateFieldDoesNotCount) {
    Fixture f;
    std::string bytes = build::ConfigFile({});
    // The version field of record 2 starts at byte 26; a mark there is not in the date field.
    bytes.replace(68 + 25, 14, "NOT CONFIGURED");
    f.write(Cnf, bytes);
    ReadConfig(f.state, MissingFile::Silent);
    EXPECT_EQ(f.state.config.Configured, ConfiguredMark::Configured);
    EXPECT_FALSE(f.state.config.ConfigCurrent);
}

// A missing file says nothing about earlier settings, so Configured and Config must survive,
// whichever mark was there. ConfigCurrent starts as true to prove that the read clears it and does
// not leave it standing from a file seen before.
TEST(ReadConfig, MissingFileLeavesConfiguredAndConfigAlone) {
    for (ConfiguredMark before :
         {ConfiguredMark::Unread, ConfiguredMark::Configured, ConfiguredMark::NotConfigured}) {
        SCOPED_TRACE("Configured before: " + std::to_string(static_cast<int>(before)));
        Fixture f;
        f.state.config.Configured = before;
        f.state.config.ConfigCurrent = true;
        f.state.config.Config = Untouched();

        ReadConfig(f.state, MissingFile::Silent);

        EXPECT_FALSE(f.state.config.ConfigFound);
        EXPECT_FALSE(f.state.config.ConfigCurrent);
        EXPECT_EQ(f.state.config.Configured, before);
        ExpectSameConfig(f.state.config.Config, Untouched());
        EXPECT_FALSE(f.exists(Cnf)) << "looking for the file must not create it";
        EXPECT_FALSE(f.files.IsOpen());
    }
}

TEST(ReadConfig, FindsTheFileWhateverTheCaseOfItsHostName) {
    Fixture f;
    f.write("nu2-fig.cnf", build::ConfigFile({}));
    ReadConfig(f.state, MissingFile::Silent);
    EXPECT_TRUE(f.state.config.ConfigFound);
    EXPECT_TRUE(f.state.config.ConfigCurrent);
    EXPECT_FALSE(f.exists(Cnf)) << "no second file beside the existing one";
}

// Byte 3 of each password field gets the value 20, below the offset: file byte 53 for the person's
// password, 121 for the master password. Config must stay wholly untouched, including when the bad
// byte is in record 2 and record 1 was sound, so nothing may be stored before both passwords have
// been checked.
TEST(ReadConfig, DamagedPasswordMakesTheFileIncompatible) {
    for (int record : {1, 2}) {
        SCOPED_TRACE("password of record " + std::to_string(record));
        Fixture f;
        std::string bytes = build::ConfigFile({});
        bytes[static_cast<size_t>(record - 1) * 68 + 50 + 3] = static_cast<char>(20);
        f.write(Cnf, bytes);
        f.state.config.Config = Untouched();

        ReadConfig(f.state, MissingFile::Silent);

        EXPECT_TRUE(f.state.config.ConfigFound);
        EXPECT_FALSE(f.state.config.ConfigCurrent);
        ExpectSameConfig(f.state.config.Config, Untouched());
    }
}

TEST(ReadConfig, TruncatedFileIsNeverTakenAsCurrent) {
    // The longest cut, 271 bytes, lacks just the last byte of record 4, since 4 * 68 = 272. An
    // empty file still counts as found, unlike a missing one.
    const std::string whole = build::ConfigFile({});
    // Cut inside record 2's version, right after it, inside record 4, and empty.
    for (size_t length : {size_t{0}, size_t{100}, size_t{136}, size_t{250}, size_t{271}}) {
        SCOPED_TRACE("file of " + std::to_string(length) + " bytes");
        Fixture f;
        f.write(Cnf, whole.substr(0, length));
        f.state.config.Config = Untouched();

        ReadConfig(f.state, MissingFile::Silent);

        EXPECT_TRUE(f.state.config.ConfigFound);
        EXPECT_FALSE(f.state.config.ConfigCurrent);
        ExpectSameConfig(f.state.config.Config, Untouched());
        EXPECT_EQ(f.read(Cnf), whole.substr(0, length)) << "reading never changes the file";
    }
}

// The counterpart of the 271-byte cut above: at 272 bytes the file is accepted, because records 5
// to 7 hold nothing the program needs to load.
TEST(ReadConfig, FourRecordsAreEnough) {
    Fixture f;
    build::Config c;
    c.peoplePath = "D:\\P\\";
    f.write(Cnf, build::ConfigFile(c).substr(0, 4 * 68));
    ReadConfig(f.state, MissingFile::Silent);
    EXPECT_TRUE(f.state.config.ConfigCurrent);
    EXPECT_EQ(f.state.config.Config.peoplePath, "D:\\P\\");
}

TEST(WriteConfig, WritesSevenRecordsByteForByte) {
    Fixture f;
    // An empty file is put down first, so opening has something to find and the bytes compared
    // below can only come from the save.
    f.write(Cnf, "");
    f.state.config.Config = Sample();
    f.state.config.Config.reserved6 = "R6";
    f.clock.today = {7, 4, 2003};
    OpenConfigFile(f.state, MissingFile::Ask);
    ASSERT_TRUE(f.files.IsOpen());

    WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);

    build::Config want;
    want.savedDate = "07-04-2003";
    want.lastName = "SMITH";
    want.firstName = "ANNA";
    want.password = "OWL";
    want.dataFile = "ANNA01";
    want.masterPassword = "HERON";
    want.passwordRequired = "Y";
    want.foodPath = "C:\\DIET\\FOOD\\";
    want.peoplePath = "B:\\PEOPLE\\";
    want.reserved6 = "R6";
    EXPECT_EQ(f.read(Cnf), build::ConfigFile(want));
    EXPECT_EQ(f.state.config.Config.defaultPassword, "OWL") << "the in-memory password stays as it was";
    EXPECT_FALSE(f.files.IsOpen());
    EXPECT_EQ(f.text(10, 5, 14), "SAVING CHANGES");
    EXPECT_EQ(f.row(1), "");
}

// The saved date is padded over all 25 bytes of its field, which is what wipes out the mark;
// writing just the ten characters of the date could leave part of it behind. The second read
// confirms that the program now takes the file as configured and current.
TEST(WriteConfig, ConvertsAnOldFileAndRemovesTheMark) {
    Fixture f;
    build::Config old;
    old.version = "VERSION 1.0";
    old.notConfigured = true;
    f.write(Cnf, build::ConfigFile(old));
    ReadConfig(f.state, MissingFile::Silent);
    ASSERT_FALSE(f.state.config.ConfigCurrent);
    f.state.config.Config = Sample();

    WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);

    std::string rec2 = Record(f.read(Cnf), 2);
    EXPECT_EQ(rec2.substr(0, 25), build::Pad("03-15-1991", 25));
    EXPECT_EQ(rec2.substr(25, 25), build::Pad("VERSION 2.3A", 25));
    ReadConfig(f.state, MissingFile::Silent);
    EXPECT_EQ(f.state.config.Configured, ConfiguredMark::Configured);
    EXPECT_TRUE(f.state.config.ConfigCurrent);
}

// No file exists beforehand, so the save has to bring one about. The forms change on the way: the
// food path goes in as "A:" with 60 blanks and comes back as "A:", while the password WREN comes
// back with four blanks added.
TEST(WriteConfig, DefaultsRoundTrip) {
    Fixture f;
    ApplyConfigDefaults(f.state);
    EXPECT_EQ(f.state.config.Config.masterPassword, f.settings.DefaultMasterPassword);
    EXPECT_EQ(f.state.config.Config.foodPath, "A:" + std::string(60, ' '));
    EXPECT_EQ(f.state.config.Config.reserved7, std::string(62, 'A'));
    OpenConfigFile(f.state, MissingFile::Ask);

    WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);

    std::string file = f.read(Cnf);
    ASSERT_EQ(file.size(), 476u);
    EXPECT_EQ(Record(file, 1), build::Pad("NSTRATION", 25) + build::Pad("DEMO", 25) +
                                   build::Scramble("WREN") + build::Pad("DEMO", 8) + "\r\n");
    EXPECT_EQ(Record(file, 2).substr(50, 16), build::Scramble("MAGPIE") + build::Pad("N", 8));
    EXPECT_EQ(Record(file, 3), build::Pad("A:", 62) + "    \r\n");
    for (int n = 5; n <= 7; ++n) EXPECT_EQ(Record(file, n), std::string(62, 'A') + "    \r\n");
    ReadConfig(f.state, MissingFile::Silent);
    EXPECT_EQ(f.state.config.Config.masterPassword, "MAGPIE  ");
    EXPECT_EQ(f.state.config.Config.defaultPassword, "WREN    ");
    EXPECT_EQ(f.state.config.Config.foodPath, "A:");
    EXPECT_EQ(f.state.config.Config.passwordRequired, "N");
}

// Settings may hold a password longer than the field: KESTREL99 has nine characters and is stored
// as KESTREL9. The settings go to the Fixture's constructor, before ApplyConfigDefaults takes the
// passwords from them.
TEST(WriteConfig, DefaultsComeFromTheSettings) {
    Settings settings;
    settings.DefaultMasterPassword = "KESTREL99";
    settings.DefaultPersonPassword = "TIT";
    Fixture f(settings);
    ApplyConfigDefaults(f.state);
    OpenConfigFile(f.state, MissingFile::Ask);
    WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);
    std::string file = f.read(Cnf);
    EXPECT_EQ(Record(file, 2).substr(50, 8), build::Scramble("KESTREL9"));
    EXPECT_EQ(Record(file, 1).substr(50, 8), build::Scramble("TIT"));
}

// Padding has to come before scrambling. A blank then goes out as 82 and reads back as a blank; a
// plain blank, 32, behind the scrambled characters would lie below the offset and make the whole
// file incompatible. An empty password thus becomes eight blanks.
TEST(WriteConfig, ShortPasswordReadsBackPaddedToEight) {
    for (std::string pw : {"    ", "ABCD", ""}) {
        SCOPED_TRACE("password \"" + pw + "\"");
        Fixture f;
        f.state.config.Config = Sample();
        f.state.config.Config.defaultPassword = pw;
        f.state.config.Config.masterPassword = pw;
        OpenConfigFile(f.state, MissingFile::Ask);
        WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);

        std::string file = f.read(Cnf);
        EXPECT_EQ(Record(file, 1).substr(50, 8), build::Scramble(pw));
        EXPECT_EQ(Record(file, 2).substr(50, 8), build::Scramble(pw));
        ReadConfig(f.state, MissingFile::Silent);
        EXPECT_EQ(f.state.config.Config.defaultPassword, build::Pad(pw, 8));
        EXPECT_EQ(f.state.config.Config.masterPassword, build::Pad(pw, 8));
    }
}

TEST(WriteConfig, FieldsAreCutToTheirWidths) {
    Fixture f;
    // 3 + 58 + 1 characters, exactly the width of a path field, so this one must survive whole.
    // The next has 3 + 66 + 1 = 70 and loses its last eight, the closing backslash among them.
    const std::string path62 = "C:\\" + std::string(58, 'P') + "\\";
    const std::string path70 = "D:\\" + std::string(66, 'Q') + "\\";
    ASSERT_EQ(path62.size(), 62u);
    f.state.config.Config = Sample();
    f.state.config.Config.foodPath = path62;
    f.state.config.Config.peoplePath = path70;
    f.state.config.Config.defaultLastName = std::string(30, 'L');
    f.state.config.Config.defaultDataFile = "LONGNAME99";
    f.state.config.Config.masterPassword = "TENLETTERS";
    OpenConfigFile(f.state, MissingFile::Ask);

    WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);

    std::string file = f.read(Cnf);
    ASSERT_EQ(file.size(), 476u);
    EXPECT_EQ(Record(file, 1).substr(0, 25), std::string(25, 'L'));
    // The data file name is the last field of record 1, so a name that was not cut to eight would
    // run over the line end.
    EXPECT_EQ(Record(file, 1).substr(58, 10), "LONGNAME\r\n");
    EXPECT_EQ(Record(file, 2).substr(50, 8), build::Scramble("TENLETTE"));
    EXPECT_EQ(Record(file, 3), path62 + "    \r\n");
    EXPECT_EQ(Record(file, 4), path70.substr(0, 62) + "    \r\n");
    ReadConfig(f.state, MissingFile::Silent);
    EXPECT_EQ(f.state.config.Config.foodPath, path62);
    EXPECT_EQ(f.state.config.Config.peoplePath, path70.substr(0, 62));
}

// The tail is not text alone: it has a line end and control bytes in it, and must come back
// unaltered behind byte 476. The mode 0640 is set before the save because replacing a file can
// easily leave the new one with default permissions.
TEST(WriteConfig, KeepsBytesPastRecordSevenAndThePermissions) {
    Fixture f;
    const std::string extra = "RECORD 8 OF ANOTHER PROGRAM\r\n\x01\x02";
    f.write(Cnf, build::ConfigFile({}) + extra);
    ::chmod(f.host(Cnf).c_str(), 0640);
    ReadConfig(f.state, MissingFile::Silent);
    f.state.config.Config.peoplePath = "E:\\NEW\\";

    WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);

    std::string file = f.read(Cnf);
    ASSERT_EQ(file.size(), 476 + extra.size());
    EXPECT_EQ(file.substr(476), extra);
    EXPECT_EQ(Record(file, 4), build::Pad("E:\\NEW\\", 62) + "    \r\n");
    struct stat st {};
    ASSERT_EQ(::stat(f.host(Cnf).c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// 150 bytes are two whole records and 14 bytes of the third, so the save has to complete a broken
// record as well as add the missing ones.
TEST(WriteConfig, LengthensAShortFile) {
    Fixture f;
    f.write(Cnf, build::ConfigFile({}).substr(0, 150));
    f.state.config.Config = Sample();
    OpenConfigFile(f.state, MissingFile::Ask);
    WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);
    EXPECT_EQ(f.read(Cnf).size(), 476u);
}

// Whatever step fails, the old file must remain byte for byte, its tail included. A full disk or
// an I/O error ends the program with status 1; running out of file handles (EMFILE) brings up the
// dialogue, and after "x" WriteConfig returns with the file closed.
TEST(WriteConfig, FailedSaveLeavesTheOldFile) {
    struct Case {
        FileOp op;
        int hostErrno;
        bool fatal;  // otherwise the disk dialogue comes up and the user gives up
    } cases[] = {
        // The disk fills up before, while and after the new contents go out.
        {FileOp::Replace, ENOSPC, true},
        {FileOp::Write, ENOSPC, true},
        {FileOp::Sync, EIO, true},
        {FileOp::Write, EMFILE, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("operation " + std::to_string(static_cast<int>(k.op)) + ", " +
                     std::strerror(k.hostErrno));
        Fixture f;
        const std::string before = build::ConfigFile({}) + "TAIL";
        f.write(Cnf, before);
        ReadConfig(f.state, MissingFile::Silent);
        f.state.config.Config = Sample();
        const int entries = EntriesIn(f.dir.path());
        // Set only after the read and the count of entries, so the fault meets the save and not
        // the preparation.
        f.files.InjectFault(k.op, k.hostErrno);

        if (k.fatal) {
            ProgramExit e =
                ExpectExit([&] { WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead); });
            EXPECT_EQ(e.status, 1);
        } else {
            f.keys({"x"});
            WriteConfig(f.state, MissingFile::Ask, f.state.config.ConfigAsRead);
            EXPECT_EQ(f.row(2), "According to the configuration data, you are looking for") << f.dump();
            EXPECT_FALSE(f.files.IsOpen());
        }

        EXPECT_EQ(f.read(Cnf), before);
        EXPECT_EQ(EntriesIn(f.dir.path()), entries) << "no half-written file left beside it";
    }
}

// With Ask the missing file brings up a dialogue that takes a key, so "x" is queued before the
// call; the Silent reads above queue none. Giving up leaves ConfigFound false, as a silent miss
// does.
TEST(ReadConfig, DialogueWhenAMissingFileIsNotSilent) {
    Fixture f;
    f.keys({"x"});
    ReadConfig(f.state, MissingFile::Ask);
    EXPECT_FALSE(f.state.config.ConfigFound);
    EXPECT_EQ(f.row(2), "NU2-FIG.CNF is not on this disk");
}

}  // namespace
}  // namespace nu::test
