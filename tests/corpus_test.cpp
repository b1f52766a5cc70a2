// Damaged shared files: for each of the configuration, the personnel directory, a person data file
// and the food directory, every kind of damage a copied or half-written file shows, run through
// every menu option that reads that file. Each run must end (back at the menu, or the fatal error
// report for a file the system refuses to read), say what is wrong, and leave every file as it was
// unless the user asked for the change.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "builders.h"
#include "commands/data_set.h"
#include "fixture.h"
#include "healthy_files.h"
#include "program_run.h"

namespace nu::test {
namespace {

using build::Day;

// One damaged file. `message` is what the readers of that file show; empty means the file must be
// taken as sound (none of the reader's refusals shows).
struct Damage {
    std::string name;
    std::function<void(Fixture&)> apply;
    std::string message;
    bool fatal = false;  // the system refuses the file: the fatal error report ends the run
    std::map<std::string, std::string> byOperation = {};  // where one option says it otherwise
    bool sound = true;  // taken as a sound file: the options get past reading it
    // Whether check finds a refusal: the screens refuse what is not sound, except a file they use
    // that holds nothing to work on (a directory that lists nobody, a configuration not configured).
    std::optional<bool> checkRefuses = std::nullopt;
};

Damage UsedButEmpty(Damage d) {
    d.checkRefuses = false;
    return d;
}

Damage Bytes(std::string name, const std::string& path, std::string bytes, std::string message) {
    bool sound = message.empty();
    return {std::move(name),
            [path, bytes](Fixture& f) { f.write(path, bytes); },
            std::move(message),
            false,
            {},
            sound};
}

Damage Refused(Damage d) {
    d.sound = false;
    return d;
}

Damage AsDirectory(const std::string& path, std::string message) {
    return {"a directory in its place",
            [path](Fixture& f) {
                std::filesystem::remove(f.host(path));
                f.mkdir(path);
                f.write(path + "/INSIDE.TXT", "not the file");
            },
            std::move(message),
            false,
            {},
            false};
}

// A file the system will not let us read. Tests may run as root, where a mode of 000 stops nothing,
// so there the refusal comes from the files layer's test switch, from the check that precedes every
// opening on, after the `checksBefore` checks of other files.
Damage Unreadable(const std::string& path, int checksBefore) {
    return {"a file that cannot be read",
            [path, checksBefore](Fixture& f) {
                if (::geteuid() == 0)
                    f.files.InjectFault(FileOp::TestOpen, EACCES, checksBefore, -1);
                else
                    ::chmod(f.host(path).c_str(), 0);
            },
            "",
            true,
            {},
            false};
}

std::string Cut(const std::string& bytes, size_t size) {
    return bytes.substr(0, size);
}

// What a menu option may change in the files when the user asked for it.
using Allowed = std::function<bool(const std::string& path, const Tree& before, const Tree& after)>;

struct Operation {
    std::string name;
    std::vector<KeyItem> keys;
    bool opens = true;     // opens the damaged file: one the system refuses ends the run
    bool messages = true;  // shows what the file's readers say about it
    Allowed allowed = nullptr;
    std::string reached = "";  // shown when the file is sound: the option got past reading it
};

// The configuration was saved whole: seven records of the current version, and whatever the old
// file held past them kept.
bool ConfigSavedWhole(const std::string& path, const Tree& before, const Tree& after) {
    if (path != Cnf || !after.count(Cnf)) return false;
    const std::string old = At(before, Cnf), now = At(after, Cnf);
    const size_t whole = 7 * 68;
    if (now.size() != std::max(whole, old.size())) return false;
    if (old.size() > whole && now.substr(whole) != old.substr(whole)) return false;
    for (size_t r = 0; r < 7; ++r)
        if (now.substr(r * 68 + 66, 2) != "\r\n") return false;
    return now.substr(68 + 25, 12) == build::Version;
}

// A new, empty food directory over the old one: only the header's count and version change.
bool FoodHeaderRenewed(const std::string& path, const Tree& before, const Tree& after) {
    if (path != Catty) return false;
    const std::string old = At(before, Catty), now = At(after, Catty);
    if (now.size() != std::max<size_t>(36, old.size())) return false;
    if (now.substr(0, 34) != build::Pad("  1", 8) + build::Pad(build::Version, 26)) return false;
    if (old.size() >= 36 && now.substr(34) != old.substr(34)) return false;
    return true;
}

// What check says of the damaged file: whether it finds a refusal, and the words it quotes the
// screens saying for the first one.
struct CheckVerdict {
    bool refuses = false;
    std::string quoted;
};

CheckVerdict CheckOf(const Damage& d, const std::string& path) {
    Fixture f;
    WriteHealthyFiles(f);
    d.apply(f);
    DataSet data(f.files);
    data.ReadAll();
    std::string dos = path;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    CheckVerdict v;
    for (const Finding& finding : data.findings) {
        if (finding.file != dos || finding.refusal == Refusal::None || v.refuses) continue;
        v.refuses = true;
        const size_t says = finding.text.find("the screens ");
        const size_t open = says == std::string::npos ? says : finding.text.find('"', says);
        if (open != std::string::npos && finding.text.back() == '"')
            v.quoted = finding.text.substr(open + 1, finding.text.size() - open - 2);
    }
    return v;
}

void RunCorpus(const std::vector<Damage>& damages, const std::vector<Operation>& ops,
               const std::vector<std::string>& refusals, const std::string& path) {
    int runs = 0;
    for (const Damage& d : damages) {
        // Check and the screens take each file alike: the same refusal, in the same words. A fault
        // injected by count of calls meets other calls in check, so it is left to the screens.
        const bool injected = d.fatal && ::geteuid() == 0;
        const CheckVerdict check = injected ? CheckVerdict{} : CheckOf(d, path);
        if (!injected) {
            SCOPED_TRACE(d.name + " / check");
            EXPECT_EQ(check.refuses, d.checkRefuses.value_or(!d.sound));
        }
        bool quotedShown = false, anyMessages = false;
        for (const Operation& op : ops) {
            SCOPED_TRACE(d.name + " / " + op.name);
            Fixture f;
            WriteHealthyFiles(f);
            d.apply(f);
            const Tree before = Snapshot(f.dir.path());
            RunResult r = RunProgram(f, op.keys);
            ++runs;
            ASSERT_FALSE(r.hung) << "still waiting after " << DecliningKeyboard::MaxDeclines << " declines\n"
                                 << f.dump();
            if (d.fatal && op.opens) {
                EXPECT_TRUE(r.Fatal(doserr::PermissionDenied)) << r.exit.status << " " << r.exit.message;
            } else {
                EXPECT_TRUE(r.Completed())
                    << "exit " << r.exit.status << " " << r.exit.message << " back at menu " << r.backAtMenu;
                auto said = d.byOperation.find(op.name);
                const std::string& message = said == d.byOperation.end() ? d.message : said->second;
                if (op.messages && !message.empty()) {
                    EXPECT_TRUE(r.Saw(message)) << "missing: " << message;
                }
                if (op.messages && d.sound) {
                    for (const auto& refusal : refusals)
                        EXPECT_FALSE(r.Saw(refusal)) << "refused: " << refusal;
                }
                if (op.messages && !op.reached.empty() && said == d.byOperation.end()) {
                    EXPECT_EQ(r.Saw(op.reached), d.sound) << "reached: " << op.reached;
                }
                if (op.messages) {
                    anyMessages = true;
                    quotedShown = quotedShown || (!check.quoted.empty() && r.Saw(check.quoted));
                }
            }
            const Tree after = Snapshot(f.dir.path());
            for (const std::string& changed : Changed(before, after))
                EXPECT_TRUE(IsFaithfulBackup(changed, before, after) ||
                            (op.allowed && op.allowed(changed, before, after)))
                    << changed << " changed";
        }
        if (!check.quoted.empty() && anyMessages) {
            EXPECT_TRUE(quotedShown) << d.name << ": check says the screens show \"" << check.quoted << "\"";
        }
    }
    ::testing::Test::RecordProperty("runs", runs);
}

// ---------------------------------------------------------------------------------------------
// NU2-FIG.CNF

const std::string PeopleShort = "Personnel file is shorter than its count";
const std::string ConfigGateMissing = "You do not have a configuration file on this directory";
const std::string ConfigGateOld = "You have a configuration file, but it is not the current version.";

std::vector<Damage> ConfigDamages() {
    const std::string healthy = build::ConfigFile(HealthyConfig());
    std::vector<Damage> d;
    d.push_back(Bytes("empty file", Cnf, "", ConfigGateOld));
    // Records 1 to 4 are read: a file cut anywhere in them is no usable configuration; one cut in
    // records 5 to 7 is.
    for (size_t size :
         {1, 25, 50, 58, 66, 67, 68 + 25, 68 + 50, 68 + 58, 68 + 66, 136 + 30, 136 + 62, 204 + 61, 271})
        d.push_back(Bytes("cut at byte " + std::to_string(size), Cnf, Cut(healthy, size), ConfigGateOld));
    for (size_t size : {272, 340, 475})
        d.push_back(Bytes("cut at byte " + std::to_string(size), Cnf, Cut(healthy, size), ""));
    for (const char* version : {"VERSION 3.0", "version 2.3a", "VERSION 2", "", "\x01\x02VERSION 2.3A"}) {
        build::Config c = HealthyConfig();
        c.version = version;
        d.push_back(
            Bytes(std::string("version '") + version + "'", Cnf, build::ConfigFile(c), ConfigGateOld));
    }
    {
        build::Config c = HealthyConfig();
        c.version = "VERSION 2.0 OLD";
        d.push_back(Bytes("an older 2.x version", Cnf, build::ConfigFile(c), ""));
    }
    {
        std::string bytes = healthy;
        bytes[68 + 50] = '\x10';  // master password byte below the offset
        d.push_back(Bytes("master password byte below the offset", Cnf, bytes, ConfigGateOld));
        bytes = healthy;
        bytes[50 + 3] = '\x00';
        d.push_back(Bytes("person password byte below the offset", Cnf, bytes, ConfigGateOld));
    }
    {
        build::Config c = HealthyConfig();
        c.lastName = "\x1b[2J\x1b]0;owned\x07";
        c.firstName = "\xff\x80\x9b\x0d\x0a\x7f";
        c.dataFile = "\x1b[31m";
        d.push_back(Bytes("control bytes and bytes above 127 in the names", Cnf, build::ConfigFile(c), ""));
    }
    for (const char* file : {"..\\..\\X", "C:\\ETC", "/ETC/PW"}) {
        build::Config c = HealthyConfig();
        c.dataFile = file;
        d.push_back(Bytes(std::string("default data file '") + file + "'", Cnf, build::ConfigFile(c), ""));
    }
    // Paths climb no higher than the drive's root, and an unmapped drive is the current directory:
    // each of these still finds the people directory under the current directory.
    for (const char* path :
         {"..\\..\\..\\..\\..\\..\\..\\PEOPLE\\", "Z:\\PEOPLE\\", "\\.\\PEOPLE\\..\\PEOPLE\\"}) {
        build::Config c = HealthyConfig();
        c.peoplePath = path;
        d.push_back(Bytes(std::string("people path '") + path + "'", Cnf, build::ConfigFile(c), ""));
    }
    {
        build::Config c = HealthyConfig();
        c.notConfigured = true;
        d.push_back(UsedButEmpty(Bytes("marked not configured", Cnf, build::ConfigFile(c),
                                       "You MUST configure the program first")));
    }
    {
        std::string bytes = healthy;
        for (size_t r = 0; r < 7; ++r) bytes[r * 68 + 66] = ' ';  // line ends lost in a text-mode copy
        bytes += std::string(900 << 10, '\x1a');  // and padding after them, near the most the program reads
        d.push_back(Bytes("line ends lost and 900 KiB behind the records", Cnf, bytes, ""));
    }
    d.push_back(AsDirectory(Cnf, ConfigGateMissing));
    d.push_back(Unreadable(Cnf, 0));
    return d;
}

TEST(DamagedConfiguration, EveryOptionEndsWithItsMessageAndSavesOnlyWhenAsked) {
    const std::vector<Operation> ops = {
        // Options 1, 4 and 9 are open whatever the configuration; the others pass its gate first.
        {"start-up and the menu", {}, true, false},
        {"option 1, no sub-operation", {"1", "2", key::Enter, "4"}, true, false},
        {"option 2 declined",
         {"2", "2", key::Enter, "N"},
         true,
         true,
         nullptr,
         "Are you sure you want me to remove"},
        {"option 4, saved with F10", {"4", key::F10}, true, false, ConfigSavedWhole},
        {"option 5", {"5", key::Enter}, true, true, ConfigSavedWhole, "Put disk that you want an updated"},
        {"option 6, people", {"6", "1"}, true, true, nullptr, "Bytes free"},
        {"option 7.1 declined", {"7", "1", "N"}, true, true, nullptr, "Overwrite it?"},
        {"option 8, first person", {"8", "2", key::Enter}, true, true, ConfigSavedWhole, "Select new person"},
        {"option 9 without the central menu", {"9"}, true, false},
    };
    RunCorpus(ConfigDamages(), ops, {ConfigGateMissing, ConfigGateOld}, Cnf);
}

// ---------------------------------------------------------------------------------------------
// DIETPRS.PRS

const std::string PeopleOld = "Incompatible Version of Personnel File";
const std::string PeopleUnreachable = "Unable to open personnel file. Aborting";
const std::string Nobody = "No one to select ";

std::vector<Damage> PersonnelDamages() {
    const std::string healthy = build::PersonnelFile(People);
    std::vector<Damage> d;
    d.push_back(Bytes("empty file", Directory, "", PeopleOld));
    for (size_t size : {3, 25, 34, 35, 50, 58})
        d.push_back(
            Bytes("header cut at byte " + std::to_string(size), Directory, Cut(healthy, size), PeopleOld));
    // A record with all its fields is whole, its line end or not; one cut inside them is missing,
    // and the directory counts a person it does not hold.
    for (size_t size : {66, 67})
        d.push_back(
            Bytes("header cut at byte " + std::to_string(size), Directory, Cut(healthy, size), PeopleShort));
    for (size_t size : {10, 25, 50, 58})
        d.push_back(Bytes("last person cut at byte " + std::to_string(size), Directory,
                          Cut(healthy, 68 * 2 + size), PeopleShort));
    for (size_t size : {66, 67})
        d.push_back(Bytes("last person cut at byte " + std::to_string(size), Directory,
                          Cut(healthy, 68 * 2 + size), ""));
    {
        std::string bytes = healthy;
        bytes.replace(68 + 66, 2, "\0\0");
        d.push_back(Bytes("a person's line end overwritten", Directory, bytes, ""));
    }
    struct CountCase {
        const char* field;
        std::string message;
    };
    for (const CountCase& c :
         {CountCase{"", Nobody}, CountCase{"-5", Nobody}, CountCase{"  0", Nobody}, CountCase{"ABC", Nobody},
          CountCase{"  1", Nobody}, CountCase{"99999", "Personnel file counts 99998 people"},
          CountCase{"2147483648000", "at most 100 can be used"},
          CountCase{"  102", "Personnel file counts 101 people"}, CountCase{"  9", PeopleShort},
          CountCase{"101", PeopleShort}}) {
        std::string bytes = build::PersonnelHeader(c.field) + healthy.substr(68);
        Damage damage = Bytes(std::string("count '") + c.field + "'", Directory, bytes, c.message);
        d.push_back(c.message == Nobody ? UsedButEmpty(damage) : damage);
    }
    for (const char* version : {"VERSION 3.0", "version 2.3a", "VERSION 2", "\xff\xfe"})
        d.push_back(Bytes(std::string("version '") + version + "'", Directory,
                          build::PersonnelFile(People, version), PeopleOld));
    d.push_back(Bytes("version 2.0", Directory, build::PersonnelFile(People, "VERSION 2.0"), ""));
    {
        std::string bytes = healthy;
        for (size_t i = 0; i < 8; ++i) bytes[68 + 50 + i] = static_cast<char>(i);  // below the offset
        d.push_back(Bytes("password bytes below the offset", Directory, bytes, ""));
    }
    d.push_back(Bytes(
        "control bytes and bytes above 127 in names", Directory,
        build::PersonnelFile({{"\x1b[2J\x07", "\xff\x80\x9b", "", "ANN"}, {"BO\r\n", "\x7f\x00X", "", "BO"}}),
        ""));
    // Names that would lead out of the people directory, or onto the directory file itself: removal
    // refuses them before it deletes anything.
    for (const char* file :
         {"..\\ANN", "C:ANN", "/ETC/PW", ".", "..", "A\\B", "ANN\x1b", "DIETPRS", "dietprs"}) {
        Damage damage =
            Bytes(std::string("data file name '") + file + "'", Directory,
                  build::PersonnelFile({{"ANN", "SMITH", "", file}, {"BO", "BROWN", "", "BO"}}), "");
        damage.byOperation["option 2 declined"] = "The data file name \"" + std::string(file) + "\" is ";
        d.push_back(damage);
    }
    d.push_back(Bytes("900 KiB behind the records", Directory, healthy + std::string(900 << 10, '\xee'), ""));
    d.push_back(AsDirectory(Directory, PeopleUnreachable));
    d.push_back(
        Refused({"the people directory missing",
                 [](Fixture& f) { std::filesystem::remove_all(f.host("PEOPLE")); }, PeopleUnreachable}));
    d.push_back(Refused({"a file in place of the people directory",
                         [](Fixture& f) {
                             std::filesystem::remove_all(f.host("PEOPLE"));
                             f.write("PEOPLE", "a file");
                         },
                         PeopleUnreachable}));
    d.push_back(Unreadable(Directory, 1));  // the configuration is opened first, at start-up
    return d;
}

TEST(DamagedPersonnelDirectory, EveryOptionEndsWithItsMessageAndChangesNothing) {
    const std::vector<Operation> ops = {
        {"option 1, no sub-operation",
         {"1", "2", key::Enter, "4"},
         true,
         true,
         nullptr,
         "Change data on an individual"},
        {"option 2 declined",
         {"2", "2", key::Enter, "N"},
         true,
         true,
         nullptr,
         "Are you sure you want me to remove"},
        {"option 8, first person", {"8", "2", key::Enter}, true, true, ConfigSavedWhole},
        {"option 6, people", {"6", "1"}, false, false},
        {"option 7.2 declined", {"7", "2", "N"}, true, false},
    };
    RunCorpus(PersonnelDamages(), ops,
              {PeopleOld, PeopleUnreachable, "INVALID PERSONNEL FILE", "at most 100 can be used", Nobody},
              Directory);
}

// ---------------------------------------------------------------------------------------------
// CATTY.DAT

const std::string FoodOld = "INCOMPATIBLE VERSION OF food dir DATA FILE";
const std::string FoodUnreachable = "Unable to open food directory";
const std::string FoodShort = "FOOD DIRECTORY IS SHORTER THAN ITS COUNT";
const std::string NoCategories = "No food Categories to remove ";

std::vector<Damage> FoodDamages() {
    const std::string healthy = build::FoodFile(Categories);
    std::vector<Damage> d;
    d.push_back(Bytes("empty file", Catty, "", FoodOld));
    // The version needs bytes 9 to 18; a header cut after them is sound but counts missing records.
    for (size_t size : {4, 8, 12, 17})
        d.push_back(Bytes("header cut at byte " + std::to_string(size), Catty, Cut(healthy, size), FoodOld));
    for (size_t size : {18, 20, 34, 35})
        d.push_back(
            Bytes("header cut at byte " + std::to_string(size), Catty, Cut(healthy, size), FoodShort));
    for (size_t size : {4, 8, 20, 34, 35})
        d.push_back(Bytes("last category cut at byte " + std::to_string(size), Catty, Cut(healthy, 72 + size),
                          FoodShort));
    struct CountCase {
        const char* field;
        std::string message;
    };
    for (const CountCase& c :
         {CountCase{"", NoCategories}, CountCase{"-3", NoCategories}, CountCase{"ABC", NoCategories},
          CountCase{"  1", NoCategories}, CountCase{"99999", "FOOD DIRECTORY HAS MORE THAN 100 CATEGORIES"},
          CountCase{"9999999999", "FOOD DIRECTORY HAS MORE THAN 100 CATEGORIES"}, CountCase{"  9", FoodShort},
          CountCase{" 2", ""}}) {
        std::string bytes = build::FoodHeader(c.field) + healthy.substr(36);
        Damage damage = Bytes(std::string("count '") + c.field + "'", Catty, bytes, c.message);
        d.push_back(c.message == NoCategories ? UsedButEmpty(damage) : damage);
    }
    for (const char* version : {"VERSION 3.0", "version 2.3a", "VERSION 2", "\x80\x81"})
        d.push_back(Bytes(std::string("version '") + version + "'", Catty,
                          build::FoodFile(Categories, version), FoodOld));
    d.push_back(Bytes("control bytes and bytes above 127 in names", Catty,
                      build::FoodFile({{"FRUIT", "\x1b[2J\x1b]52;c;AAAA\x07"}, {"VEG", "\xff\x9b\x80\r\n"}}),
                      ""));
    for (const char* stem : {"..\\FRUI", "C:FRUIT", "/ETC", ".", "..", "\x1b[A", "CATTY", "catty"}) {
        Damage damage = Bytes(std::string("file stem '") + stem + "'", Catty,
                              build::FoodFile({{stem, "FRUITS"}, {"VEG", "VEGETABLES"}}), "");
        damage.byOperation["option 3 declined"] = "Will not remove FRUITS";
        d.push_back(damage);
    }
    d.push_back(Bytes("900 KiB behind the records", Catty, healthy + std::string(900 << 10, '\x00'), ""));
    d.push_back(AsDirectory(Catty, FoodUnreachable));
    d.push_back(Refused({"the food directory missing",
                         [](Fixture& f) { std::filesystem::remove_all(f.host("FOOD")); }, FoodUnreachable}));
    d.push_back(Unreadable(Catty, 1));
    return d;
}

TEST(DamagedFoodDirectory, EveryOptionEndsWithItsMessageAndChangesOnlyWhatWasAsked) {
    const std::vector<Operation> ops = {
        {"option 3 declined",
         {"3", "2", key::Enter, "N"},
         true,
         true,
         nullptr,
         "Are you sure you want me to remove"},
        // A new directory is the user's request; only an incompatible or missing one is renewed
        // without the question.
        {"option 7.3 declined", {"7", "3", "N"}, true, false, FoodHeaderRenewed},
        {"option 6, food", {"6", "2"}, false, false},
    };
    RunCorpus(FoodDamages(), ops,
              {FoodOld, FoodUnreachable, FoodShort, "MORE THAN 100 CATEGORIES", NoCategories}, Catty);
}

// ---------------------------------------------------------------------------------------------
// A person data file (ANN.PRS)

const std::string DayForm = "Reserved for program: change will not take affect";

// Zeroing today alone: items 2 to 24 of record 74 become 0, every other byte stays.
bool TodayZeroed(const std::string& path, const Tree& before, const Tree& after) {
    if (path != AnnData) return false;
    std::string expected = At(before, AnnData);
    if (expected.size() < Today * 60) return false;
    for (size_t i = (Today - 1) * 60 + 2; i < (Today - 1) * 60 + 48; ++i) expected[i] = '\0';
    return At(after, AnnData) == expected;
}

std::vector<Damage> PersonDataDamages() {
    const std::string healthy = AnnDays();
    const std::string notFound = "I was not able to find the data file for ";
    std::vector<Damage> d;
    // Without a whole version record of this version the day form never opens; removal still may.
    d.push_back(Refused(Bytes("empty file", AnnData, "", "")));
    for (size_t size : {60, 60 * Today, 60 * 371, 60 * 371 + 10, 60 * 372 - 1})
        d.push_back(Refused(Bytes("cut at byte " + std::to_string(size), AnnData, Cut(healthy, size), "")));
    for (const std::string& version :
         std::vector<std::string>{"VERSION 3.0", "version 2.3a", "VERSION 2", std::string(12, '\0')})
        d.push_back(
            Refused(Bytes("version '" + version + "'", AnnData, build::PersonDataFile({}, version), "")));
    d.push_back(
        Bytes("version 2.0", AnnData, healthy.substr(0, 371 * 60) + build::Pad("VERSION 2.0", 60), ""));
    {
        std::vector<Day> days(Today);
        days[Today - 1].fill(-32768);
        days[Today - 1][1] = 32767;
        d.push_back(Bytes("the extreme values in every field", AnnData, build::PersonDataFile(days), ""));
    }
    d.push_back(
        Bytes("a thousand records and a tail", AnnData, healthy + std::string(60 * 628 + 7, '\x7f'), ""));
    d.push_back(Bytes("one stray byte", AnnData, healthy + "x", ""));
    d.push_back(Bytes("400 records", AnnData, healthy + std::string(60 * 28, '\0'), ""));
    Damage dir = AsDirectory(AnnData, "");
    dir.byOperation["option 2 declined"] = notFound;
    d.push_back(dir);
    Damage missing = Refused({"missing", [](Fixture& f) { std::filesystem::remove(f.host(AnnData)); }, ""});
    missing.byOperation["option 2 declined"] = notFound;
    d.push_back(missing);
    d.push_back(Unreadable(AnnData, 2));  // after the configuration and the personnel directory
    return d;
}

TEST(DamagedPersonDataFile, EveryOptionEndsAndChangesOnlyTheDayAskedFor) {
    const std::vector<Operation> ops = {
        // F10 without an edit writes the day back as it was read: the file must not change.
        {"option 1.2, today unchanged",
         {"1", "2", key::Enter, "2", key::Enter, key::F10, "N"},
         true,
         true,
         nullptr,
         "Reserved for program: change will not take affect"},
        {"option 1.3, today zeroed",
         {"1", "2", key::Enter, "3", key::Enter, key::Enter},
         true,
         false,
         TodayZeroed},
        {"option 2 declined", {"2", "2", key::Enter, "N"}, true, true},
    };
    RunCorpus(PersonDataDamages(), ops, {}, AnnData);
}

}  // namespace
}  // namespace nu::test
