// Writes the seed corpora of the fuzz targets, fuzz/corpus/<target>/, from the record builders:
// sound files and the damage the corpus tests show, so fuzzing starts from real layouts.
//   build-fuzz/fuzz_make_seeds fuzz/corpus   (built with the fuzz targets, -DNU_FUZZ=ON)
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "builders.h"

namespace fs = std::filesystem;
using namespace nu::build;

namespace {

// Creates the target's folder when it is not there yet and replaces a seed of the same name, so a
// second run over the same corpus is harmless. The stream writes the string by its length in
// binary mode, so NULs and CR LF pairs reach the file as given.
void Seed(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before anything is written: a missing or extra argument leaves the disk alone and
    // returns 2.
    if (argc != 2) {
        std::cerr << "usage: make_seeds <corpus directory>\n";
        return 2;
    }
    const fs::path root = argv[1];

    Config healthy;
    healthy.peoplePath = "C:\\DIET\\PEOPLE\\";
    healthy.foodPath = "A:\\FOOD\\";
    const std::string config = ConfigFile(healthy);
    Seed(root / "config", "sound", config);
    // At most the first 100 bytes stay, so the file ends early while its beginning is still sound.
    Seed(root / "config", "cut-in-record-2", config.substr(0, 100));
    Seed(root / "config", "tail-kept", config + "bytes of another program\r\n");
    // A copy, so the changes below leave `healthy` as it was.
    Config old = healthy;
    old.version = "VERSION 1.9";
    old.notConfigured = true;
    Seed(root / "config", "old-not-configured", ConfigFile(old));

    const std::vector<Person> people = {{"ANN", "SMITH", "ROSE", "ANN"}, {"BO", "DE LA CRUZ", "", "BO"}};
    Seed(root / "personnel", "sound", PersonnelFile(people));
    Seed(root / "personnel", "empty-directory", PersonnelFile({}));
    // The header is built apart from the records so that the two can disagree: it says 9, and one
    // record follows.
    Seed(root / "personnel", "count-past-end", PersonnelHeader("  9") + PersonnelRecord(people[0]));
    Seed(root / "personnel", "count-too-large", PersonnelHeader("  102") + PersonnelRecord(people[1]));
    Seed(root / "personnel", "lower-case-version", PersonnelFile(people, "version 2.3a"));

    std::vector<Day> days(74);
    // Index 73 is the last of the 74 days; its -5 puts a negative value beside ordinary ones.
    days[73] = Day{9, 2100, 161, 1900, 55, -5, 12};
    // -32768 is the lowest 16-bit value and has no positive counterpart, a hard case for the
    // target's trip from value to text and back.
    days[0].fill(-32768);
    const std::string data = PersonDataFile(days);
    Seed(root / "person_data", "sound", data);
    // Records are 60 bytes and the version record is number 371, so the cut at 371 * 60 = 22260
    // bytes ends the file just before it. The target aborts if such a file opens.
    Seed(root / "person_data", "no-version-record", data.substr(0, 371 * 60));
    Seed(root / "person_data", "version-3", PersonDataFile({}, "VERSION 3.0"));

    const std::vector<Category> cats = {{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES", "\x01\x02"}};
    Seed(root / "food", "sound", FoodFile(cats));
    Seed(root / "food", "header-only", FoodFile({}));
    Seed(root / "food", "count-past-end", FoodHeader("  5") + FoodRecord(cats[0]));
    Seed(root / "food", "old-version", FoodFile(cats, "VERSION 1.0"));

    Seed(root / "settings", "sound",
         "# drives\nA = /media/floppy\nC = /home/ann/diet\nDefaultMasterPassword = OWL\n"
         "DefaultPersonPassword = ROBIN\n");
    Seed(root / "settings", "bad-line", "A = /tmp\nthis is not a setting\n");

    // Tables to import, as export days writes them and as a spreadsheet may save them.
    Seed(root / "table_read", "csv",
         "date,day,calories_eaten,data_file\r\n2026-01-01,1,1800,ANNS\r\n\r\n"
         "2026-01-02,2,\"1 2\",ANNS\r\n");
    Seed(root / "table_read", "json-bom",
         "\xEF\xBB\xBF[{\"date\": \"2026-01-01\", \"fat_g\": null, \"data_file\": \"ANNS\"},\n {\"date\": "
         "\"2026-01-02\", \"fat_g\": -5}]");

    // Key decoder input: a source byte (source, locks, trust, held Shift), a chunk size byte, then what
    // the terminal sent.
    Seed(root / "key_decoder", "legacy-arrows",
         std::string("\x00\x03", 2) + "\x1b[A\x1b[B\x1bOQ\x1b[21~a\x03");
    // The length 2 is given because the leading NUL would otherwise end the literal. Chunks are 1
    // % 16 + 1 = 2 bytes, and the lone escape at the end may wait until Expire.
    Seed(root / "key_decoder", "modifiers", std::string("\x00\x01", 2) + "\x1b[1;5A\x1b[1;2P\x1b");
    Seed(root / "key_decoder", "kitty", std::string("\x01\x07", 2) + "\x1b[57399;129u\x1b[97;1:1u\x1b[?31u");
    // Chunks of 3 bytes split the second character after its first byte, and the last byte begins
    // a character that never ends.
    Seed(root / "key_decoder", "utf8", std::string("\x00\x02", 2) + "\xc3\xa9\xe2\x82\xac\xc3");
    // 0x22 is 34: 34 % 3 picks source 1, and bit 32 turns on TrustLockBits. The input stops inside
    // a sequence.
    Seed(root / "key_decoder", "probe-replies",
         std::string("\x22\x05", 2) +
             "\x1b[?0u\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;29c\x1b[?62;c\x1b[B\x1bP");
    // 0x41 is 65: 65 % 3 picks source 2, and bit 64 sets the first held flag.
    Seed(root / "key_decoder", "console-num-lock",
         std::string("\x41\x02", 2) + "\x1bOP\x1bOx\x1b[[A\x1b[24~");

    // Renderer input: row, column, colour, text up to 0xFF.
    Seed(root / "renderer", "names-with-controls",
         std::string("\x00\x00\x07", 3) + "\x1b]0;title\x07\xff" + std::string("\x04\x10\x1f", 3) +
             "\x9b\x80\xff\xff");

    // A backup folder: its names, one a line, a NUL, then its KEPT.LOG.
    Seed(root / "kept_copies", "years",
         std::string(
             "ANNS.PRS.2026-12-20T183005\nNU00002A.PRS\nDIETPRS.PRS.2026-12-20T101010-99999999999999999999\n"
             "DIETPRS.PRS.9999-99-99T999999\nKEPT.LOG\nnotes.txt\n") +
             '\0' +
             "ANNS.PRS.2026-12-20T183005\t2\nNU00002A.PRS\t7.2\tDIETPRS.PRS.2026-12-21T101010\nno tab here\n"
             "../../etc/passwd\t2\nANNS.PRS.2026-12-20T183005\trestore\ntorn");
    // The target makes every third name irregular, here NU000001.PRS, so it must not be listed
    // although the log has a line for it. The first two names differ in case, which the prune
    // check ignores when it groups copies by file.
    Seed(root / "kept_copies", "short-names",
         std::string(
             "anns.prs.2024-02-29T235960-2\nANNS.PRS.2024-02-29T235960\nNU000001.PRS\nNU000003.PRS\n") +
             '\0' +
             "NU000001.PRS\t2\tANNS.PRS.2023-01-01T000000\nNU000003.PRS\t3\tCATTY.DAT.2023-01-01T000000\n");

    Seed(root / "dos_path", "drive", "B:\\FOOD\\CATTY.DAT");
    Seed(root / "dos_path", "climb", "..\\..\\..\\etc\\passwd");
    // Mixes both slashes, both cases and a "." step in one path.
    Seed(root / "dos_path", "mixed", "C:/diet\\People/./dietprs.prs");
    return 0;
}
