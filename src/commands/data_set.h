#pragma once
// The data set of the current directory read as the screens find it, without a screen: the
// configuration, the folders its paths name, the personnel directory, the person data files and
// the food directory. Every record goes through the readers the screens use; every finding is what
// a screen would meet, in plain words. Nothing is ever written or created.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/config.h"
#include "files/food.h"
#include "files/format.h"
#include "files/personnel.h"
#include "platform/disk/files.h"

namespace nu {

// A DOS path of the configuration and the host folder it stands for.
struct Place {
    std::string what;      // "food path", "people path", "configuration"
    std::string dosPath;   // UTF-8
    std::string hostPath;  // UTF-8, escaped
    bool exists = false;
    bool tooLong = false;  // the host refuses the path by its length: nothing can be there
};

// What was found of one file; the fields that do not apply stay at -1 or empty.
struct FileReport {
    std::string file;
    bool found = false;
    bool unread = false;          // something stands under the name, but it was refused or could not be read
    std::string version;          // trimmed, UTF-8; empty when the file has none or was not read
    int compatible = -1;          // 1 yes, 0 no, -1 not read
    long count = -1;              // a directory's record count, which counts its header record too
    const char* entry = nullptr;  // what the other records hold: "person", "category"
    const char* entries = nullptr;  // and more than one of them
    long records = -1;              // whole records in the file
};

struct PersonEntry {
    int number = 0;  // record number, as the pick list numbers people
    PersonnelRecord record;
};

class DataSet {
  public:
    explicit DataSet(Files& disk) : files_(disk) {}

    // Every read and check below, in the order the screens meet the files.
    void ReadAll();
    // Each read adds its findings and returns true when the file can be used as the screens use it.
    bool ReadConfiguration();
    // Needs a usable configuration.
    bool ReadPersonnel();
    bool ReadFood();
    // The data file stem + ".PRS" in the people path; bytes holds the whole file when it is usable.
    // namedBy is added to a not-found finding, to say who needs the file.
    bool ReadPersonData(const std::string& stem, std::string& bytes, const std::string& namedBy = "");
    // The same, with namedBy's words made only for a finding that says them.
    bool ReadPersonData(const std::string& stem, std::string& bytes,
                        const std::function<std::string()>& namedBy);
    // The cross-file checks: every person's data file, files no entry names, shared data files,
    // every category's file.
    void CheckPeopleFiles(bool directoryUsable);
    void CheckFoodFiles();
    // Names in the configuration's, the people and the food folders that differ only in case and
    // stand for one file of the data set: the program opens one of them, a copy made by hand may
    // have gone to the other.
    void CheckCaseTwins();

    // What Files::List(dosFolder + pattern) gives, taken from one listing of the folder's every
    // name that the whole check shares: a folder with many files is read once, not once a question.
    bool ListIn(const std::string& dosFolder, const std::string& pattern, std::vector<DirEntry>& entries);

    // The DOS name of a file in the people or food path (CP437), as findings name it (UTF-8).
    std::string PeopleFile(const std::string& name) const;
    std::string FoodFile(const std::string& name) const;
    // The configuration's paths (CP437), once it was read.
    const std::string& PeoplePath() const { return peoplePath_; }
    const std::string& FoodPath() const { return foodPath_; }

    ConfigContents config;
    std::vector<PersonEntry> people;
    std::vector<FoodCategoryEntry> food;  // record k at index k - 2
    Findings findings;
    std::vector<Place> places;
    std::vector<FileReport> files;

  private:
    enum class Fetched { Read, Missing, IsFolder, FolderMissing, Unreadable };
    Fetched Fetch(const std::string& dosPath, std::string& bytes, FileReport& report);
    // Fetches `name` in the folder `dosFolder` and says why it was not read; false unless it was.
    bool Fetch(const std::string& dosFolder, const std::string& name, std::string& bytes, FileReport& report,
               const std::string& missing);
    bool Fetch(const std::string& dosFolder, const std::string& name, std::string& bytes, FileReport& report,
               const std::function<std::string()>& missing);
    bool IsFolder(const std::string& dosPath);
    void Find(const std::string& file, long record, const std::string& text,
              Refusal refusal = Refusal::None) {
        findings.push_back({file, record, text, refusal});
    }
    // Adds a validator's findings; true when the screens would use the file.
    bool Found(const Findings& more);
    Place PlaceOf(const std::string& what, const std::string& dosPath, const std::string& probe);

    Files& files_;
    std::string peoplePath_, foodPath_;  // as the configuration holds them (CP437)
    struct Listing {
        bool ok = false;
        std::vector<DirEntry> entries;
    };
    std::map<std::string, Listing> listings_;  // by DOS folder: what List gave for its "*.*"
};

}  // namespace nu
