#include "commands/data_set.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "commands/output.h"
#include "files/food.h"
#include "files/person_data.h"
#include "files/records.h"
#include "text.h"
#include "ui/waits.h"

namespace nu {

namespace {

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Quoted(const std::string& cp437) {
    return "\"" + FileText(cp437) + "\"";
}

std::string Reason(const FileResult& r) {
    return r.hostErrno != 0 ? std::string(std::strerror(r.hostErrno)) : DosErrorName(r.error);
}

std::string Incompatible(const std::string& versionText) {
    return "version " + Quoted(TrimRight(versionText)) +
           " is not compatible: its first 10 characters must be \"VERSION 2.\"";
}

bool HasDigit(const std::string& text) {
    return text.find_first_of("0123456789") != std::string::npos;
}

std::string WhoIs(const PersonnelRecord& r) {
    return FileText(TrimRight(r.firstName) + " " + TrimRight(r.lastName));
}

}  // namespace

std::string FindingLine(const Finding& f) {
    return f.file + (f.record > 0 ? " record " + std::to_string(f.record) : "") + ": " + f.text;
}

std::string DataSet::PeopleFile(const std::string& name) const {
    return FileText(peoplePath_ + name);
}

std::string DataSet::FoodFile(const std::string& name) const {
    return FileText(foodPath_ + name);
}

DataSet::Fetched DataSet::Fetch(const std::string& dosPath, std::string& bytes, FileReport& report) {
    bytes.clear();
    // The check the screens make before every opening, then one bounded read of the whole file:
    // nothing is opened for writing, so nothing can be created or changed.
    FileResult r = s_.files.TestOpen(dosPath);
    if (r.ok()) r = s_.files.ReadWhole(dosPath, bytes);
    if (r.ok()) {
        report.found = true;
        return Fetched::Read;
    }
    bytes.clear();
    if (r.error == doserr::FileNotFound) return Fetched::Missing;
    if (r.error == doserr::PathNotFound) return Fetched::FolderMissing;
    Find(report.file, 0, "cannot be read: " + Reason(r));
    return Fetched::Unreadable;
}

Place DataSet::PlaceOf(const std::string& what, const std::string& dosPath, const std::string& probe) {
    Place p{what, FileText(dosPath), HostText(s_.files.HostPath(dosPath)), true};
    // A file looked for in a folder that is not there is a missing path, not a missing file.
    const FileResult r = s_.files.TestOpen(dosPath + probe);
    p.tooLong = r.hostErrno == ENAMETOOLONG;
    p.exists = r.error != doserr::PathNotFound && !p.tooLong;
    return p;
}

bool DataSet::ReadConfiguration() {
    const std::string name = ConfigFileName;
    FileReport report;
    report.file = name;
    places.push_back(PlaceOf("configuration", "", ConfigFileName));
    std::string bytes;
    Fetched got = Fetch(name, bytes, report);
    if (got == Fetched::Missing || got == Fetched::FolderMissing)
        Find(name, 0,
             "not found in " + places.back().hostPath +
                 ": the screens offer only options 1, 4 and 9, and no other file can be found without it "
                 "(nutrona-util init writes a new configuration)");
    if (got != Fetched::Read) {
        files.push_back(report);
        return false;
    }

    config = DecodeConfigFile(s_, bytes);
    report.records = RecordsInBytes(bytes, ConfigRecordLength);
    report.version = FileText(TrimRight(config.versionText));
    report.compatible = config.compatible ? 1 : 0;
    files.push_back(report);
    if (!config.complete) {
        Find(name, 0,
             "holds " + std::to_string(bytes.size()) +
                 " bytes; records 1 to 4 need 272, so the program takes it as not of the current version");
    } else {
        if (!config.compatible) Find(name, 2, Incompatible(config.versionText));
        if (!config.masterPasswordReadable)
            Find(name, 2,
                 "the master password cannot be unscrambled (a stored byte lies below the scrambling "
                 "offset), so the program takes the file as not of the current version");
        if (!config.personPasswordReadable)
            Find(name, 1,
                 "the default person's password cannot be unscrambled (a stored byte lies below the "
                 "scrambling offset), so the program takes the file as not of the current version");
    }
    if (!config.configured)
        Find(name, 2,
             "marked NOT CONFIGURED: the screens offer only options 1, 4 and 9 until option 4 saves the "
             "settings");
    if (!config.Usable()) return false;

    const std::string stem = TrimRight(config.values.defaultDataFile);
    if (!stem.empty() && !IsUsableDataFileName(stem))
        Find(name, 1,
             "the default person's data file name " + Quoted(stem) +
                 (IsPlainFileName(stem) ? " is the personnel directory's own name"
                                        : " is not a plain file name"));
    peoplePath_ = config.values.peoplePath;
    foodPath_ = config.values.foodPath;
    places.push_back(PlaceOf("food path", foodPath_, FoodDirectoryFileName));
    places.push_back(PlaceOf("people path", peoplePath_, PersonnelFileName));
    return true;
}

bool DataSet::ReportDirectoryHeader(FileReport& report, const std::string& name,
                                    const std::string& versionText, long count, long records) {
    const bool compatible = VersionCompatible(s_, versionText);
    report.records = records;
    report.version = FileText(TrimRight(versionText));
    report.compatible = compatible ? 1 : 0;
    report.count = count;
    files.push_back(report);
    if (!compatible) Find(name, 1, Incompatible(versionText) + "; the screens refuse the directory");
    return compatible;
}

bool DataSet::ReadPersonnel() {
    const std::string name = PeopleFile(PersonnelFileName);
    const std::string folder = HostText(s_.files.HostPath(peoplePath_));
    FileReport report;
    report.file = name;
    std::string bytes;
    Fetched got = Fetch(peoplePath_ + PersonnelFileName, bytes, report);
    if (got == Fetched::Missing)
        Find(name, 0,
             "not found in " + folder + ": the screens say \"Unable to open personnel file. Aborting\"");
    if (got == Fetched::FolderMissing) Find(name, 0, "not found: the folder " + folder + " does not exist");
    if (got != Fetched::Read) {
        files.push_back(report);
        return false;
    }

    const PersonnelHeader header = DecodePersonnelHeader(PersonnelRecordOfFile(bytes, 1));
    const long records = RecordsInBytes(bytes, PersonnelRecordLength);
    if (!ReportDirectoryHeader(report, name, header.versionText, header.recordCount, records)) return false;

    const int count = header.recordCount;
    bool usable = true;
    if (count < 1) {
        usable = false;
        Find(name, 1,
             (HasDigit(header.countText)
                  ? "the count " + std::to_string(count) + " is below 1"
                  : "the count " + Quoted(TrimRight(header.countText)) + " is not a number") +
                 "; the screens list nobody");
    } else if (count > MaxPersonnelCount) {
        usable = false;
        Find(name, 1,
             "the count " + std::to_string(count) + " names " + std::to_string(count - 1) +
                 " people; at most 100 can be used, so the screens refuse the directory");
    } else if (count > records) {
        usable = false;
        Find(name, 1,
             "the count " + std::to_string(count) + " names records up to " + std::to_string(count) +
                 ", but the file holds " + std::to_string(records) +
                 (records + 1 == count ? "; record " + std::to_string(count) + " reads as a blank person"
                                       : "; records " + std::to_string(records + 1) + " to " +
                                             std::to_string(count) + " read as blank people"));
    }

    for (int k = 2; k <= count && k <= MaxPersonnelCount; ++k) {
        bool pastEnd = false;
        const std::string bytesOfRecord = PersonnelRecordOfFile(bytes, k, &pastEnd);
        if (pastEnd) break;
        const PersonnelRecord r = DecodePersonnelRecord(bytesOfRecord);
        people.push_back({k, r});
        const std::string stem = TrimRight(r.dataFileName);
        if (stem.empty())
            Find(name, k, WhoIs(r) + " has no data file name: options 1 and 2 find no data file");
        else if (!IsUsableDataFileName(stem))
            Find(name, k,
                 "the data file name " + Quoted(stem) + " of " + WhoIs(r) +
                     (IsPlainFileName(stem) ? " is the personnel directory's own name"
                                            : " is not a plain file name") +
                     "; the screens will not open or delete it");
        bool readable = false;
        UnscramblePassword(r.password, &readable);
        if (!readable)
            Find(name, k,
                 "the password of " + WhoIs(r) +
                     " cannot be unscrambled (a stored byte lies below the scrambling offset); option 8 "
                     "refuses this person");
    }
    return usable;
}

bool DataSet::ReadPersonData(const std::string& stem, std::string& bytes, const std::string& namedBy) {
    const std::string name = PeopleFile(stem + ".PRS");
    const std::string folder = HostText(s_.files.HostPath(peoplePath_));
    FileReport report;
    report.file = name;
    Fetched got = Fetch(peoplePath_ + stem + ".PRS", bytes, report);
    if (got == Fetched::Missing) Find(name, 0, "not found in " + folder + namedBy);
    if (got == Fetched::FolderMissing) Find(name, 0, "not found: the folder " + folder + " does not exist");
    if (got != Fetched::Read) {
        files.push_back(report);
        return false;
    }
    report.records = RecordsInBytes(bytes, DayRecordLength);
    if (report.records < VersionRecordNumber) {
        files.push_back(report);
        Find(name, 0,
             "holds " + std::to_string(report.records) +
                 " whole records; without record 372, the version record, the program takes it as "
                 "incompatible");
        return false;
    }
    const std::string version =
        DataFileVersionText(RecordOfFile(bytes, VersionRecordNumber, DayRecordLength));
    const bool compatible = VersionCompatible(s_, version);
    report.version = FileText(TrimRight(version));
    report.compatible = compatible ? 1 : 0;
    files.push_back(report);
    if (!compatible) {
        Find(name, VersionRecordNumber, Incompatible(version) + "; options 1.2 and 1.3 leave the file alone");
        return false;
    }
    for (long n = 1; n <= 366; ++n) {
        const DayRecord day = DecodeDayRecord(RecordOfFile(bytes, n, DayRecordLength));
        for (size_t i = 2; i <= 24; ++i)
            if (!FormKeepsDayValue(day[i - 1]))
                Find(name, n,
                     "item " + std::to_string(i) + " (" + TrimRight(s_.person.NutrientItemTable[i]) +
                         ") holds " + std::to_string(day[i - 1]) + ", which the day items form would refuse");
    }
    return true;
}

void DataSet::CheckPeopleFiles(bool directoryUsable) {
    const std::string directory = PeopleFile(PersonnelFileName);
    std::map<std::string, int> namedBy;  // data file name in upper case -> first record naming it
    for (const PersonEntry& p : people) {
        const std::string stem = TrimRight(p.record.dataFileName);
        if (stem.empty() || !IsUsableDataFileName(stem)) continue;
        // Existing names match without regard to case, so ann and ANN are the same file.
        auto [it, first] = namedBy.emplace(Upper(stem), p.number);
        if (!first) {
            Find(directory, p.number,
                 WhoIs(p.record) + " names the same data file " + FileText(stem) + ".PRS as record " +
                     std::to_string(it->second) + "; removing either person deletes the other's days");
            continue;
        }
        std::string bytes;
        ReadPersonData(stem, bytes,
                       "; record " + std::to_string(p.number) + " of " + directory + " (" + WhoIs(p.record) +
                           ") names it");
    }
    // A directory that cannot be read names nobody: every data file would look left over.
    if (!directoryUsable) return;
    const std::string defaultStem = TrimRight(config.values.defaultDataFile);
    const std::string defaultWho =
        TrimRight(config.values.defaultFirstName) + " " + TrimRight(config.values.defaultLastName);
    // A person is known by name: a data file name the entry no longer shares is another finding.
    const bool listed = std::any_of(people.begin(), people.end(), [&](const PersonEntry& p) {
        return TrimRight(p.record.firstName) + " " + TrimRight(p.record.lastName) == defaultWho;
    });
    const bool noDefault = defaultStem.empty() && defaultWho == " ";
    if (!listed && !noDefault && (defaultStem.empty() || IsUsableDataFileName(defaultStem)))
        Find(ConfigFileName, 1,
             "the default person " + FileText(TrimRight(defaultWho)) + " (data file " + Quoted(defaultStem) +
                 ") is not listed in " + directory +
                 "; the suite starts with a person nobody can choose (option 8 chooses one)");
    std::vector<DirEntry> entries;
    uint64_t freeBytes = 0;
    if (!s_.files.List(peoplePath_ + "*.PRS", entries, freeBytes).ok()) return;
    for (const DirEntry& e : entries) {
        const std::string upper = Upper(e.name);
        if (e.isDirectory || upper == PersonnelFileName || upper.size() < 4) continue;
        if (namedBy.count(upper.substr(0, upper.size() - 4))) continue;
        Find(FileText(peoplePath_) + HostText(e.name), 0,
             "no entry of the personnel directory names this data file");
    }
}

bool DataSet::ReadFood() {
    const std::string name = FoodFile(FoodDirectoryFileName);
    const std::string folder = HostText(s_.files.HostPath(foodPath_));
    FileReport report;
    report.file = name;
    std::string bytes;
    Fetched got = Fetch(foodPath_ + FoodDirectoryFileName, bytes, report);
    if (got == Fetched::Missing)
        Find(name, 0, "not found in " + folder + ": the screens say \"Unable to open food directory\"");
    if (got == Fetched::FolderMissing) Find(name, 0, "not found: the folder " + folder + " does not exist");
    if (got != Fetched::Read) {
        files.push_back(report);
        return false;
    }

    const FoodHeader header = DecodeFoodHeader(RecordOfFile(bytes, 1, FoodRecordLength));
    const long records = RecordsInBytes(bytes, FoodRecordLength);
    if (!ReportDirectoryHeader(report, name, header.versionText, header.recordCount, records)) return false;
    const long count = header.recordCount;
    if (count < 1) {
        Find(name, 1,
             (HasDigit(header.countText)
                  ? "the count " + std::to_string(count) + " is below 1"
                  : "the count " + Quoted(TrimRight(header.countText)) + " is not a number") +
                 "; the screens list no category");
        return false;
    }
    if (count > FoodTableLast) {
        Find(name, 1,
             "the count " + std::to_string(count) + " names " + std::to_string(count - 1) +
                 " categories; at most 100 can be used, so the screens refuse the directory");
        return false;
    }
    if (count > records) {
        Find(name, 1,
             "the count " + std::to_string(count) + " names records up to " + std::to_string(count) +
                 ", but the file holds " + std::to_string(records) +
                 " whole records; the screens refuse the directory");
        return false;
    }
    for (long k = 2; k <= count; ++k) {
        const FoodCategoryEntry c = DecodeFoodRecord(RecordOfFile(bytes, k, FoodRecordLength));
        food.push_back(c);
        const std::string stem = TrimRight(c.fileStem);
        const std::string who = FileText(TrimRight(c.categoryName));
        if (stem.empty())
            Find(name, k, who + " has no file name; option 3 will not remove it");
        else if (!IsUsableFoodStem(stem))
            Find(name, k,
                 "the file name " + Quoted(stem) + " of " + who +
                     (IsPlainFileName(stem) ? " is the food directory's own name"
                                            : " is not a plain file name") +
                     "; option 3 will not remove it");
    }
    return true;
}

void DataSet::CheckFoodFiles() {
    const std::string directory = FoodFile(FoodDirectoryFileName);
    const std::string folder = HostText(s_.files.HostPath(foodPath_));
    std::map<std::string, long> namedBy;
    for (size_t i = 0; i < food.size(); ++i) {
        const long k = static_cast<long>(i) + 2;
        const std::string stem = TrimRight(food[i].fileStem);
        const std::string who = FileText(TrimRight(food[i].categoryName));
        if (!IsUsableFoodStem(stem)) continue;
        auto [it, first] = namedBy.emplace(Upper(stem), k);
        if (!first) {
            Find(directory, k,
                 who + " names the same category file " + FileText(stem) + ".DAT as record " +
                     std::to_string(it->second) + "; removing either category deletes the other's foods");
            continue;
        }
        // The contents belong to the suite's other programs: only whether the file is there.
        FileReport report;
        report.file = FoodFile(stem + ".DAT");
        FileResult r = s_.files.TestOpen(foodPath_ + stem + ".DAT");
        report.found = r.ok();
        files.push_back(report);
        if (r.error == doserr::FileNotFound || r.error == doserr::PathNotFound)
            Find(report.file, 0,
                 "not found in " + folder + "; record " + std::to_string(k) + " of " + directory + " (" +
                     who + ") names it");
        else if (!r.ok())
            Find(report.file, 0, "cannot be read: " + Reason(r));
    }
}

void DataSet::CheckCaseTwins() {
    struct Folder {
        std::string dosPath;
        std::vector<std::string> endings;  // upper case; a name that is not one of these is not ours
    };
    std::vector<Folder> folders = {{"", {ConfigFileName}}};
    if (!peoplePath_.empty() || !foodPath_.empty() || config.Usable()) {
        folders.push_back({peoplePath_, {".PRS", ".ALL"}});
        folders.push_back({foodPath_, {".DAT"}});
    }
    std::map<std::string, bool> seenFolder;
    for (const Folder& folder : folders) {
        const std::string host = s_.files.HostPath(folder.dosPath);
        // The people and food paths may name one folder; its twins are told once.
        if (seenFolder[host]) continue;
        seenFolder[host] = true;
        std::vector<DirEntry> entries;
        uint64_t freeBytes = 0;
        if (!s_.files.List(folder.dosPath + "*.*", entries, freeBytes).ok()) continue;
        std::map<std::string, std::vector<std::string>> byName;
        for (const DirEntry& e : entries) {
            if (e.isDirectory) continue;
            const std::string upper = Upper(e.name);
            bool ours = false;
            for (const Folder& f : folders)
                if (s_.files.HostPath(f.dosPath) == host)
                    for (const std::string& end : f.endings) ours = ours || upper.ends_with(end);
            if (ours) byName[upper].push_back(e.name);
        }
        for (auto& [upper, names] : byName) {
            if (names.size() < 2) continue;
            std::sort(names.begin(), names.end());
            const std::string used = s_.files.HostPath(folder.dosPath + upper);
            const std::string usedName = used.substr(used.rfind('/') + 1);
            std::string list;
            for (size_t i = 0; i < names.size(); ++i)
                list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + HostText(names[i]);
            Find(FileText(folder.dosPath + upper), 0,
                 std::to_string(names.size()) + " names in " + HostText(host) +
                     " differ only in case: " + list + "; the program opens " + HostText(usedName) +
                     " and leaves the other" + (names.size() > 2 ? "s" : "") + " alone");
        }
    }
}

}  // namespace nu
