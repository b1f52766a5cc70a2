#pragma once
// The two media behind MediumOf, for the disk layer's own files and its tests.
#include "platform/disk/medium.h"

namespace nu {

// ext4, xfs, btrfs, tmpfs, network shares: a flush lands before a rename that follows it.
class OrderedMedium final : public Medium {
  public:
    const char* Name() const override { return "ordered"; }
    bool HasOwners() const override { return true; }
    bool Replace(int dirFd, const std::string& name, const struct stat& was, mode_t mode,
                 const std::string& bytes, const std::vector<std::string>& gone,
                 HostFailure& failure) const override;
    bool Create(int dirFd, const std::vector<std::string>& names, const std::string& bytes, mode_t mode,
                std::string& chosen, HostFailure& failure) const override;
    bool Remove(int dirFd, const std::string& name, bool goneIsDone, HostFailure& failure) const override;
    bool AppendLine(int dirFd, const char* file, const std::string& text, size_t limit) const override;
    bool NameKeptCopy(int dirFd, const std::string& longName, std::string& name,
                      std::string& noted) const override;
    bool FlushNewFolder(int up, int made) const override;
    bool WantsNewFolderOpen() const override { return false; }
    void MakeRoom(int, int) const override {}
    int SlotsOf(const std::string&) const override { return 1; }
    bool PutBackOld(int dirFd, const Intent& in, bool exists, const struct stat& st,
                    HostFailure& failure) const override;
    bool WriteIntent(int dirFd, const Intent& in, HostFailure& failure) const override;
};

// The kernel's vfat, msdos, exfat and ntfs3, and FUSE: no order within a flush, no links, no modes.
class UnorderedMedium final : public Medium {
  public:
    // fatSlots: the kernel's vfat and msdos, whose folders are rows of 32-byte slots.
    UnorderedMedium(bool fuse, bool fatSlots) : fuse_(fuse), fatSlots_(fatSlots) {}
    const char* Name() const override { return fuse_ ? "unordered, FUSE" : "unordered"; }
    bool HasOwners() const override { return false; }
    bool Replace(int dirFd, const std::string& name, const struct stat& was, mode_t mode,
                 const std::string& bytes, const std::vector<std::string>& gone,
                 HostFailure& failure) const override;
    bool Create(int dirFd, const std::vector<std::string>& names, const std::string& bytes, mode_t mode,
                std::string& chosen, HostFailure& failure) const override;
    bool Remove(int dirFd, const std::string& name, bool goneIsDone, HostFailure& failure) const override;
    bool AppendLine(int dirFd, const char* file, const std::string& text, size_t limit) const override;
    bool NameKeptCopy(int dirFd, const std::string& longName, std::string& name,
                      std::string& noted) const override;
    bool FlushNewFolder(int up, int made) const override;
    bool WantsNewFolderOpen() const override { return true; }
    void MakeRoom(int dirFd, int slots) const override;
    int SlotsOf(const std::string& name) const override;
    bool PutBackOld(int dirFd, const Intent& in, bool exists, const struct stat& st,
                    HostFailure& failure) const override;
    bool WriteIntent(int dirFd, const Intent& in, HostFailure& failure) const override;

  private:
    bool MakeNamed(int dirFd, const std::string& name, mode_t mode, const std::string& bytes,
                   HostFailure& failure) const;
    bool Flush(int dirFd, HostFailure& failure) const;
    bool fuse_;
    bool fatSlots_;
};

// Finishes or undoes the change an intent record in the folder describes; the caller holds the lock.
void RecoverWith(const Medium& medium, int dirFd);

}  // namespace nu
