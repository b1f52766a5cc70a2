#pragma once
// A FAT12 floppy image of 1.44 MB mounted through FUSE (fusefat) beneath a temporary folder.
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture.h"

namespace nu::test {

// Where the floppy cannot be had, the test is skipped; where NU_FAT_REQUIRED is set, or under CI
// (MustRunHere), it fails instead, so a FAT test never passes by not running.
#define FAT_SKIP_OR_FAIL(why)                                                                                \
    do {                                                                                                     \
        if (const char* required = std::getenv("NU_FAT_REQUIRED"); (required && *required) || MustRunHere()) \
            FAIL() << "no FAT12 floppy: " << (why);                                                          \
        GTEST_SKIP() << (why);                                                                               \
    } while (0)

// A fresh 1.44 MB FAT12 image mounted beneath the temporary folder, unmounted at the end.
class FatFloppy {
  public:
    FatFloppy() {
        image_ = t_.path() / "floppy.img";
        mount_ = t_.path() / "A";
        std::filesystem::create_directory(mount_);
        if (::access("/usr/bin/fusefat", X_OK) != 0 || ::access("/usr/sbin/mkfs.vfat", X_OK) != 0 ||
            ::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "fusefat, mkfs.vfat or /dev/fuse is missing (tools/install-deps installs them)";
            return;
        }
        const std::string mk = "/usr/sbin/mkfs.vfat -C " + image_.string() + " 1440 >/dev/null 2>&1";
        const std::string mount =
            "/usr/bin/fusefat -o rw+ " + image_.string() + " " + mount_.string() + " >/dev/null 2>&1";
        if (std::system(mk.c_str()) != 0 || std::system(mount.c_str()) != 0) {
            why_ = "the image could not be made or mounted";
            return;
        }
        struct statfs st {};
        mounted_ = ::statfs(mount_.c_str(), &st) == 0 && st.f_type == 0x65735546;
        if (!mounted_) why_ = "FUSE did not mount the image";
    }
    ~FatFloppy() { Unmount(); }
    // What fsck.vfat finds once the daemon has written all and let the image go: empty when clean.
    std::string Fsck() {
        Unmount();
        const std::string cmd = "/usr/sbin/fsck.vfat -n " + image_.string() + " 2>&1";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[512];
            while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
            if (::pclose(p) == 0) return "";
        }
        return out.empty() ? "fsck.vfat did not run" : out;
    }
    void Unmount() {
        if (!mounted_) return;
        // fusermount waits for the daemon to finish; a lazy unmount would not.
        const std::string cmd = "fusermount -u " + mount_.string() + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) ::umount2(mount_.c_str(), 0);
        mounted_ = false;
    }
    const std::filesystem::path& root() const { return mount_; }
    const std::filesystem::path& image() const { return image_; }
    const std::string& why() const { return why_; }
    bool ok() const { return mounted_; }

  private:
    TempDir t_;
    std::filesystem::path image_, mount_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace nu::test
