// Where copies may be kept: beneath the folder of the NUTRUTIL.INI that names the backup folder,
// or in a folder that already is one of the program's own; the user's own settings file may name
// any folder. A data folder copied from someone else leads no copy into ~/.bashrc.d.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "command_run.h"
#include "files/settings_file.h"
#include "healthy_files.h"
#include "program_run.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

// HOME for one test: a folder of its own, outside the data folder, as ~ in the settings.
class Home {
  public:
    explicit Home(Fixture&) {
        if (const char* was = std::getenv("HOME")) old_ = was;
        ::setenv("HOME", dir_.path().c_str(), 1);
    }
    ~Home() {
        if (old_.empty())
            ::unsetenv("HOME");
        else
            ::setenv("HOME", old_.c_str(), 1);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    fs::path operator/(const std::string& name) const { return dir_.path() / name; }
    std::string path() const { return dir_.path().string(); }

  private:
    TempDir dir_;
    std::string old_;
};

// What the folder holds, names and bytes; "<none>" where it is not there.
std::map<std::string, std::string> Held(const fs::path& folder) {
    std::map<std::string, std::string> out;
    if (!fs::exists(fs::symlink_status(folder))) return {{"<none>", ""}};
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string bytes;
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        out[fs::relative(e.path(), folder).string()] = bytes;
    }
    return out;
}

// A harmless import: one value of day 2 changed in a table of ANN's days.
CommandRun ImportOneValue(Fixture& f) {
    std::vector<std::string> rows = CsvRows(RunIn(f, {"export", "days", "ANN", "--year", "1991"}).out);
    auto cells = [](const std::string& row) {
        std::vector<std::string> out(1);
        for (char c : row) {
            if (c == ',')
                out.emplace_back();
            else
                out.back().push_back(c);
        }
        return out;
    };
    const std::vector<std::string> header = cells(rows[0]);
    const size_t column = std::find(header.begin(), header.end(), "calories_used") - header.begin();
    std::vector<std::string> day2 = cells(rows[2]);
    EXPECT_LT(column, day2.size());
    day2[column] = "2400";
    std::string table = rows[0] + "\r\n", joined;
    for (size_t i = 0; i < day2.size(); ++i) joined += (i ? "," : "") + day2[i];
    table += joined + "\r\n";
    f.write("table.csv", table);
    return RunIn(f, {"import", "days", "ANN", f.host("table.csv").string()});
}

// The screens' option 1.3 on today, with the settings of the fixture's NUTRUTIL.INI.
RunResult ZeroToday(Fixture& f) {
    std::string error;
    Settings s;
    EXPECT_TRUE(LoadUserSettings(UserSettingsFile(), s, error)) << error;
    EXPECT_TRUE(LoadSettings(f.dir.path().string(), s, error)) << error;
    f.settings = s;
    return RunProgram(f, {"1", "2", key::Enter, "3", key::Enter, key::Enter});
}

TEST(BackupPlace, AForeignDataFolderLeadsNoCopyIntoTheShellsStartUp) {
    struct Attack {
        std::string what, setting;
        std::function<void(Fixture&, const Home&)> plant;
        bool there = true;  // whether the folder named stands there (restore lists it only then)
    };
    const std::vector<Attack> attacks = {
        {"a folder of the user's own, there already", "BackupFolder = ~/.bashrc.d\n",
         [](Fixture&, const Home& home) {
             fs::create_directory(home / ".bashrc.d");
             fs::permissions(home / ".bashrc.d", fs::perms::owner_all);
             std::ofstream(home / ".bashrc.d" / "aliases") << "alias ll='ls -l'\n";
         }},
        {"a folder to be made", "BackupFolder = ~/.bashrc.d\n", [](Fixture&, const Home&) {}, false},
        {"a folder to be made in one there already", "BackupFolder = ~/.bashrc.d/nutrona\n",
         [](Fixture&, const Home& home) { fs::create_directory(home / ".bashrc.d"); }, false},
        {"a link in the data folder, followed below it", "BackupFolder = copies/kept\n",
         [](Fixture& f, const Home& home) {
             fs::create_directory(home / ".bashrc.d");
             fs::create_directory_symlink(home / ".bashrc.d", f.host("copies"));
         }},
        {"an absolute path", "BackupFolder = " + std::string("/tmp/..") + "/HOME/.bashrc.d\n",
         [](Fixture&, const Home& home) { fs::create_directory(home / ".bashrc.d"); }},
    };
    for (const Attack& a : attacks) {
        for (const std::string writer : {"import days", "option 1.3", "restore"}) {
            SCOPED_TRACE(a.what + " / " + writer);
            Fixture f;
            WriteHealthyFiles(f);
            Home home(f);
            a.plant(f, home);
            std::string setting = a.setting;
            if (const size_t at = setting.find("/HOME"); at != std::string::npos)
                setting.replace(at, 5, home.path());
            f.write("NUTRUTIL.INI", setting);
            const auto startUp = Held(home / ".bashrc.d");
            const std::string ann = f.read(AnnData);
            std::string said;
            if (writer == "import days") {
                CommandRun r = ImportOneValue(f);
                EXPECT_EQ(r.status, 1) << r.out;
                said = r.err;
            } else if (writer == "restore") {
                // Nothing to take from there: the copy of the file it replaces would go there.
                CommandRun r = RunIn(f, {"restore", "ANN.PRS"});
                EXPECT_NE(r.status, 0) << r.out;
                said = r.err;
            } else {
                RunResult r = ZeroToday(f);
                EXPECT_TRUE(r.Completed()) << r.exit.message;
                EXPECT_TRUE(r.Saw("No backup could be kept of")) << r.transcript;
                said = r.transcript;
            }
            // restore says why only where there is a folder to list: one not there holds no copy.
            if (writer != "restore" || a.there) {
                EXPECT_NE(said.find(a.what.starts_with("a link") ? "is not a folder" : "lies outside"),
                          std::string::npos)
                    << said;
            }
            EXPECT_EQ(Held(home / ".bashrc.d"), startUp);
            EXPECT_EQ(f.read(AnnData), ann) << "nothing was changed";
        }
    }
}

// Beneath the settings file's own folder a backup folder is made; elsewhere one is used only when
// it is already the program's own.
TEST(BackupPlace, ElsewhereOnlyAFolderThatIsAlreadyTheProgramsOwn) {
    struct Case {
        std::string what, setting;
        std::function<void(const Home&)> plant;
        bool used;
        std::string said;  // the refusal's reason
    };
    auto own = [](fs::perms mode, bool log) {
        return [mode, log](const Home& home) {
            fs::create_directory(home / "kept");
            if (log) std::ofstream(home / "kept" / "KEPT.LOG") << "";
            fs::permissions(home / "kept", mode);
        };
    };
    const std::vector<Case> cases = {
        {"beneath, made", "BackupFolder = deep/er/copies\n", [](const Home&) {}, true, ""},
        {"beneath through ..", "BackupFolder = x/../copies\n", [](const Home&) {}, true, ""},
        {"elsewhere, the program's own", "BackupFolder = ~/kept\n", own(fs::perms::owner_all, true), true,
         ""},
        {"elsewhere, without its log", "BackupFolder = ~/kept\n", own(fs::perms::owner_all, false), false,
         "holds no KEPT.LOG"},
        {"elsewhere, others may write it", "BackupFolder = ~/kept\n",
         own(fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec, true), false,
         "may be written by anyone"},
        {"elsewhere, a link to the program's own", "BackupFolder = ~/link\n",
         [&](const Home& home) {
             own(fs::perms::owner_all, true)(home);
             fs::create_directory_symlink(home / "kept", home / "link");
         },
         false, "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteHealthyFiles(f);
        Home home(f);
        c.plant(home);
        f.write("NUTRUTIL.INI", c.setting);
        CommandRun r = ImportOneValue(f);
        EXPECT_EQ(r.status, c.used ? 0 : 1) << r.err;
        if (!c.used) {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            const bool named = r.err.find("$XDG_CONFIG_HOME/nutrona-util/NUTRUTIL.INI") != std::string::npos;
            EXPECT_EQ(named, c.said != "is not a folder") << r.err;
            continue;
        }
        CommandRun list = RunIn(f, {"backups"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_NE(list.out.find("ANN.PRS.1991-03-15T183005"), std::string::npos) << list.out;
    }
}

// The user's own settings file names any folder, made where missing; a data folder's own
// BackupFolder wins; it may set nothing else.
TEST(BackupPlace, TheUsersOwnSettingsFileNamesAnyFolder) {
    auto userFile = [](Fixture& f, const std::string& text) {
        f.write(std::string(Fixture::UserConfig) + "/nutrona-util/NUTRUTIL.INI", text);
    };
    {
        Fixture f;
        WriteHealthyFiles(f);
        Home home(f);
        userFile(f, "BackupFolder = ~/all my copies/nutrona\n");
        CommandRun r = ImportOneValue(f);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(home / "all my copies/nutrona/ANN.PRS.1991-03-15T183005"));
        EXPECT_FALSE(f.exists("NUTRONA-BACKUP"));
    }
    {
        Fixture f;
        WriteHealthyFiles(f);
        Home home(f);
        userFile(f, "BackupFolder = ~/mine\n");
        f.write("NUTRUTIL.INI", "BackupFolder = here\n");
        EXPECT_EQ(ImportOneValue(f).status, 0);
        EXPECT_TRUE(f.exists("here/ANN.PRS.1991-03-15T183005"));
        EXPECT_FALSE(fs::exists(home / "mine"));
    }
    {
        Fixture f;
        WriteHealthyFiles(f);
        userFile(f, "BackupFolder = none\n");
        EXPECT_EQ(ImportOneValue(f).status, 0);
        EXPECT_FALSE(f.exists("NUTRONA-BACKUP"));
    }
    for (const std::string& text :
         {std::string("A: = /somewhere\n"), std::string("DefaultPersonPassword = X\n"),
          std::string("BackupFolder = a\nBackupFolder = b\n")}) {
        SCOPED_TRACE(text);
        Fixture f;
        WriteHealthyFiles(f);
        userFile(f, text);
        const auto before = Snapshot(f.dir.path());
        CommandRun r = RunIn(f, {"check"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("user-config/nutrona-util/NUTRUTIL.INI"), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
}

}  // namespace
}  // namespace nu::test
